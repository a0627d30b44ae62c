#pragma once

#include "employee/employee_overview.h"

#include <QWidget>
#include <functional>

struct KaveloraTheme;

// The stores the user manages: the figures across them (when the service sends them) and
// one row per store, of which every other than the current one switches to it, except
// while a switch runs.
class AccountMultiStoreCard : public QWidget {
    Q_OBJECT
public:
    AccountMultiStoreCard(const EmployeeOverview& overview,
                          std::function<void(qint64)> onSwitchStore, bool switching,
                          QWidget* parent = nullptr);

    // One figure above its label; the value label is named `valueName`.
    static QWidget* metric(const QString& label, qint64 value, const KaveloraTheme& theme,
                           const QString& valueName = {});
};
