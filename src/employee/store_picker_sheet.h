#pragma once

#include "employee/employee_overview.h"

#include <QList>
#include <functional>

class ChoiceSheet;
class QWidget;
struct ChoiceSheetOptions;

struct StorePickerOptions {
    // Arabic texts; false: English.
    bool arabic = true;
    // A switch is running: the header shows a spinner and no row can be chosen.
    bool switching = false;
};

// The rows and header of the store sheet, as the kit's bottom sheet shows them.
ChoiceSheetOptions storePickerSheetOptions(const QList<EmployeeStoreItem>& stores,
                                           StorePickerOptions options);

// Opens the sheet in which a member of several stores picks the active one. The current
// store's row, and every row while `switching`, cannot be chosen. A choice closes the sheet,
// then hands the store's "id" to `onSelect`. Returns the sheet (none when a test answered).
ChoiceSheet* showStorePickerSheet(QWidget* context, std::function<void(qint64)> onSelect,
                                  QList<EmployeeStoreItem> stores, StorePickerOptions options = {});
