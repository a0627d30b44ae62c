/*
 * Turns a list of stores into the rows of a choice sheet and maps the answered row back to a store
 * id. The row index is the only link between the two, so the rows keep the list's order and the
 * callback resolves the index against its own copy of that list. One predicate decides both which
 * rows are inert and whether an answer is accepted.
 */
#include "employee/store_picker_sheet.h"

#include "design_system/choice_sheet.h"
#include "design_system/kavelora_theme.h"

#include <QWidget>

namespace {

bool choosable(const EmployeeStoreItem& store, const StorePickerOptions& options) {
    return !store.is_current && !options.switching;
}

} // namespace

ChoiceSheetOptions storePickerSheetOptions(const QList<EmployeeStoreItem>& stores,
                                           StorePickerOptions options) {
    ChoiceSheetOptions sheet;
    sheet.title = options.arabic ? QStringLiteral("تبديل المتجر النشط")
                                 : QStringLiteral("Switch Active Store");
    sheet.busy = options.switching;
    // An Arabic sheet reads right to left whatever the language around it.
    if (options.arabic)
        sheet.direction = Qt::RightToLeft;
    const QColor primary = kaveloraTheme(ThemeMode::Light).primary;
    for (int i = 0; i < stores.size(); ++i) {
        const EmployeeStoreItem& store = stores[i];
        SheetChoice row;
        row.iconName =
            store.is_current ? QStringLiteral("check_circle") : QStringLiteral("storefront");
        if (store.is_current)
            row.color = primary;
        row.title = store.name;
        // Once a mark is set, a second store flagged current keeps its icon and colour but does
        // not move the mark.
        if (store.is_current && !sheet.markedChoice) {
            sheet.markedChoice = i;
            sheet.markedText = options.arabic ? QStringLiteral("الحالي") : QStringLiteral("Active");
        }
        // With three stores of which the second is current this collects 1; while switching it
        // collects 0, 1 and 2.
        if (!choosable(store, options))
            sheet.inertChoices.append(i);
        sheet.choices.append(row);
    }
    return sheet;
}

ChoiceSheet* showStorePickerSheet(QWidget* context, std::function<void(qint64)> onSelect,
                                  QList<EmployeeStoreItem> stores, StorePickerOptions options) {
    const ChoiceSheetOptions sheet = storePickerSheetOptions(stores, options);
    return ChoiceSheet::open(
        context, sheet,
        [onSelect = std::move(onSelect), stores, options](std::optional<int> answer) {
            // The sheet has closed by now. A queued answer skips the sheet's own check.
            if (!answer || *answer < 0 || *answer >= stores.size())
                return;
            const EmployeeStoreItem& store = stores.at(*answer);
            // `options` is the state at opening, so a sheet opened during a switch refuses answers
            // for as long as it lives.
            if (choosable(store, options) && onSelect)
                onSelect(store.id);
        });
}
