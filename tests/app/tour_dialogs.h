/*
 * Reaches each dialog by walking the app to it and hands it back as a GlassOverlay, or null when a
 * step on the way fails. The table in dialogs() joins an account and an opening function with what
 * Enter should do; the functions are built from small helpers that show a tab, wait until its
 * screen has loaded and press the button. The caller signs `root` in with the entry's account
 * before calling `open`. An opening function may replace the root, so pointers into the old one
 * must not be used after the call.
 */
#pragma once

// The dialogs and sheets the screen tour opens, each through the screens a person uses in the
// demo: which account, how it is reached and what its keys should do. The tour takes a
// picture of each; the key table presses Escape, Enter and Tab in each.
#include "catalog/kiosk_menu_screen.h"
#include "commissary/add_edit_item_dialog.h"
#include "commissary/categories_manager_modal.h"
#include "commissary/commissary_conversion_rule_modal.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_overlay.h"
#include "design_system/glass_tab_bar.h"
#include "employee/attendance_export_sheet.h"
#include "employee/employee_views_stack.h"
#include "menu/category_delete_dialogs.h"
#include "menu/menu_admin_view.h"
#include "staff/staff_card.h"
#include "staff/staff_create_dialog.h"
#include "staff/staff_detail_screen.h"
#include "staff/staff_directory_screen.h"
#include "staff/staff_edit_dialog.h"
#include "staff/staff_manual_punch_dialog.h"
#include "staff/staff_schedule_dialog.h"
#include "station/station_setup_screen.h"
#include "support/demo_walk.h"
#include "support/dialog_keys.h"

#include <QLabel>
#include <QPointer>
#include <functional>

namespace tour {

using demo_walk::Account;
using demo_walk::DemoWalk;

// What Enter does in a dialog: presses its one main action (named), or, in a destructive
// confirmation, never presses the destructive button (named) from where the focus opens.
enum class EnterDoes { MainAction, NeverConfirms, Nothing };

struct Dialog {
    // Points to a string literal, as `button` does, so copies of an entry stay valid without
    // owning any text.
    const char* name;
    Account account;
    // Opens the dialog in `root` (signed in with the account, its workspace shown); none
    // when it did not open. May take a new root (the kiosk station restarts the app).
    std::function<GlassOverlay*(DemoWalk&, std::unique_ptr<KaveloraApp>&)> open;
    // Read together with `button`: for MainAction it names the button Enter presses, for
    // NeverConfirms the one it must leave alone, and for Nothing it is empty.
    EnterDoes enter;
    const char* button; // the main action or the destructive button
};

// The workspace of `root` with `tab` shown; its body, or none.
inline QWidget* showTab(KaveloraApp& root, EmployeeTab tab) {
    // Null covers two cases: there is no workspace, or this account's workspace has no such tab.
    EmployeeShell* shell = DemoWalk::workspace(root);
    if (!shell)
        return nullptr;
    // Compared by the visible label, so tabs and label have to be in the same language; indexOf
    // gives -1 when the tab is missing.
    const int index = int(shell->tabLabels().indexOf(employeeTabLabel(tab)));
    if (index < 0)
        return nullptr;
    shell->selectTab(index);
    // Lets the shell act on the selection before its body is asked for.
    deliverPostedEvents();
    return shell->views()->body(tab);
}

// Gives null when no dialog of type T is shown, so an opening function can return the result as it
// is.
template <class T> T* openOverlay(QWidget* window) {
    T* dialog = shownDialog<T>(window);
    return dialog;
}

inline StaffDirectoryScreen* staffDirectory(KaveloraApp& root) {
    QWidget* body = showTab(root, EmployeeTab::Staff);
    StaffDirectoryScreen* screen = nullptr;
    // With a null body neither search can succeed: the wait runs out and null is returned, so the
    // callers need only one check.
    waitUntil([&] {
        screen = body ? harness::shown<StaffDirectoryScreen>(body) : nullptr;
        // The tab's body may contain the screen or be the screen itself, and a search among the
        // children would miss the second case.
        if (!screen)
            screen = qobject_cast<StaffDirectoryScreen*>(body);
        return screen && !screen->isLoading();
    });
    return screen;
}

// The detail of the first employee of the directory, loaded.
inline StaffDetailScreen* staffDetail(KaveloraApp& root) {
    StaffDirectoryScreen* screen = staffDirectory(root);
    StaffCard* card = nullptr;
    // The order of the two tests matters: the wait uses `screen`, so a missing directory has to
    // end the condition first.
    if (!screen || !waitUntil([&] { return (card = harness::shown<StaffCard>(screen)); }))
        return nullptr;
    harness::tap(card);
    StaffDetailScreen* detail = nullptr;
    // A finished load without a detail does not end the wait, as the dialogs opened from here need
    // the employee's data.
    waitUntil([&] {
        detail = qobject_cast<StaffDetailScreen*>(root.navigator()->top());
        return detail && !detail->isLoading() && detail->detail().has_value();
    });
    return detail;
}

// The categories tab of the menu administration.
inline MenuAdminView* menuCategories(KaveloraApp& root) {
    QWidget* body = showTab(root, EmployeeTab::Menu);
    MenuAdminView* view = nullptr;
    // Waits for the data and for the tab bar: the bar is used just below, and emptyCategory reads
    // the data later.
    waitUntil([&] {
        view = body ? body->findChild<MenuAdminView*>() : nullptr;
        return view && view->setup().has_value() && view->tabBar();
    });
    if (!view)
        return nullptr;
    // Tab 1 holds the categories. The signal is sent directly, as a click on that tab would send
    // it, and the events let the cards appear before they are searched.
    Q_EMIT view->tabBar()->tabClicked(1);
    deliverPostedEvents();
    return view;
}

// Presses the delete button on the category card titled `name`.
inline bool deleteCategory(MenuAdminView* view, const QString& name) {
    // findChildren also returns hidden cards, so visibility is checked along with the title. The
    // first card that matches decides the result, even if its button cannot be pressed.
    for (QWidget* card : view->findChildren<QWidget*>(QStringLiteral("MenuCategoryCard"))) {
        auto* title = card->findChild<QLabel*>(QStringLiteral("MenuCategoryTitle"));
        if (card->isVisible() && title && title->text() == name)
            return harness::clickShown(card, QStringLiteral("MenuDeleteCategory"));
    }
    return false;
}

// The name of a category without products.
inline QString emptyCategory(const MenuAdminView* view) {
    // Needs the loaded setup that menuCategories waits for. The first row with a count of zero
    // wins, and a row without a count is taken as zero: 4, 0, 0 gives the second category.
    for (const Json& row : view->setup()->at("categories"))
        if (row.value("products_count", 0L) == 0)
            return QString::fromStdString(row.value("name", std::string()));
    return {};
}

// Opens the dialog for a category that still has products, found by its title in the demo's data.
// If that category is renamed there, both entries built on this one return null.
inline LinkedCategoryDeleteDialog* linkedDelete(KaveloraApp& root) {
    MenuAdminView* view = menuCategories(root);
    if (!view || !deleteCategory(view, QStringLiteral("الحلويات")))
        return nullptr;
    LinkedCategoryDeleteDialog* dialog = openOverlay<LinkedCategoryDeleteDialog>(&root);
    // The dialog is shown while it still loads, so its tiles and buttons can be relied on only
    // after this wait.
    if (dialog)
        waitUntil([&] { return !dialog->isLoading(); });
    return dialog;
}

inline CommissaryScreen* commissary(KaveloraApp& root, int tab) {
    QWidget* body = showTab(root, EmployeeTab::Commissary);
    CommissaryScreen* screen = nullptr;
    // Finds the screen inside the body or as the body, as staffDirectory does, and also waits for
    // the dashboard, since the buttons pressed next belong to loaded content.
    waitUntil([&] {
        screen = body ? body->findChild<CommissaryScreen*>() : nullptr;
        if (!screen)
            screen = qobject_cast<CommissaryScreen*>(body);
        return screen && !screen->isLoading() && screen->dashboard().has_value();
    });
    // Zero leaves the screen on the tab it is showing; any higher number is sent as a click on the
    // tab bar.
    if (screen && tab > 0) {
        Q_EMIT screen->tabBar()->tabClicked(tab);
        deliverPostedEvents();
    }
    return screen;
}

// The commissary sheet that the button `name` of the tab `tab` opens.
inline CommissaryModal* commissarySheet(KaveloraApp& root, int tab, const char* name) {
    // `name` is the object name of the button. A null screen ends the condition before anything is
    // pressed, and a press that fails returns null instead of some other sheet.
    CommissaryScreen* screen = commissary(root, tab);
    if (!screen || !harness::clickShown(screen, QString::fromLatin1(name)))
        return nullptr;
    return shownDialog<CommissaryModal>(&root);
}

// The kiosk station's menu with the sheet of the product with the most sizes, so the sheet
// shows its list; none when it did not open.
inline KioskProductSheet* kioskProductSheet(DemoWalk& walk, std::unique_ptr<KaveloraApp>& root);

// Every dialog and sheet of the tour, in the order it opens them.
inline const QList<Dialog>& dialogs() {
    // Built on the first call and shared from then on. The functions capture nothing and get the
    // walk and the root with each call, so one table serves any number of roots, looks and tests.
    static const QList<Dialog> all = {
        {"staff-create", demo_walk::kOwner,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             StaffDirectoryScreen* screen = staffDirectory(*root);
             // The directory may have no add button, so this is checked before the click.
             if (!screen || !screen->addButton())
                 return nullptr;
             screen->addButton()->click();
             return openOverlay<StaffCreateDialog>(root.get());
         },
         EnterDoes::MainAction, "StaffCreateSubmit"},
        {"staff-edit", demo_walk::kOwner,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             StaffDetailScreen* detail = staffDetail(*root);
             // Goes through the edit button on the page, so the entry also fails if that button is
             // not in view.
             if (!detail || !harness::clickShown(detail, QStringLiteral("StaffDetailEdit")))
                 return nullptr;
             return openOverlay<StaffEditDialog>(root.get());
         },
         EnterDoes::MainAction, "StaffEditSave"},
        {"staff-schedule", demo_walk::kOwner,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             StaffDetailScreen* detail = staffDetail(*root);
             if (!detail)
                 return nullptr;
             // Asks the page to open the dialog and presses no button, so this entry does not
             // depend on where the button is.
             detail->openCreateSchedule();
             return openOverlay<StaffScheduleDialog>(root.get());
         },
         EnterDoes::MainAction, "StaffScheduleSave"},
        {"staff-manual-punch", demo_walk::kOwner,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             StaffDetailScreen* detail = staffDetail(*root);
             if (!detail)
                 return nullptr;
             // Opened through the page's method, like the schedule dialog above.
             detail->openManualPunch();
             return openOverlay<StaffManualPunchDialog>(root.get());
         },
         EnterDoes::Nothing, ""},
        {"attendance-export", demo_walk::kOwner,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             QWidget* body = showTab(*root, EmployeeTab::Attendance);
             // The press is the condition itself: it is tried until the button is shown and can be
             // pressed, and the wait ends with the first press that works.
             if (!body || !waitUntil([&] {
                     return harness::clickShown(body, QStringLiteral("AttendanceExportButton"));
                 }))
                 return nullptr;
             return openOverlay<AttendanceExportSheet>(root.get());
         },
         EnterDoes::Nothing, ""},
        {"category-delete-linked", demo_walk::kOwner,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             return linkedDelete(*root);
         },
         EnterDoes::NeverConfirms, "LinkedCategoryConfirm"},
        {"category-delete-per-product", demo_walk::kOwner,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             LinkedCategoryDeleteDialog* dialog = linkedDelete(*root);
             // Without a dialog the loop runs over an empty list, so no separate check is needed
             // before it.
             for (ModeOptionTile* tile : dialog ? dialog->tiles() : QList<ModeOptionTile*>())
                 if (tile->property("mode").toString() == QStringLiteral("per_product"))
                     harness::tap(tile);
             deliverPostedEvents();
             // Confirms that the tap really changed the mode. Otherwise the entry would pass off
             // the dialog in its opening state, which the entry before it already covers.
             return dialog && dialog->mode() == QStringLiteral("per_product") ? dialog : nullptr;
         },
         EnterDoes::NeverConfirms, "LinkedCategoryConfirm"},
        {"category-delete-empty", demo_walk::kOwner,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             MenuAdminView* view = menuCategories(*root);
             // The category is picked by its count and not by a fixed title, so the demo may
             // rename its empty category without breaking this entry.
             if (!view || !deleteCategory(view, emptyCategory(view)))
                 return nullptr;
             return openOverlay<EmptyCategoryDeleteDialog>(root.get());
         },
         EnterDoes::NeverConfirms, "EmptyCategoryDelete"},
        {"commissary-item-edit", demo_walk::kCommissary,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             CommissaryScreen* screen = commissary(*root, 0);
             if (!screen || !harness::clickShown(screen, QStringLiteral("ShipmentsManageItems")))
                 return nullptr;
             // Two levels: the items manager opens first, and its edit button opens the dialog on
             // top of it. The dialog is returned, while the manager stays open beneath.
             CommissaryModal* manager = shownDialog<CommissaryModal>(root.get());
             if (!manager || !harness::clickShown(manager, QStringLiteral("ItemEditButton")))
                 return nullptr;
             return openOverlay<AddEditItemDialog>(root.get());
         },
         EnterDoes::MainAction, "AddEditItemSubmit"},
        {"commissary-item-add", demo_walk::kCommissary,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             // The same manager as for editing, reached through commissarySheet; only the button
             // pressed inside it differs.
             CommissaryModal* manager = commissarySheet(*root, 0, "ShipmentsManageItems");
             if (!manager || !harness::clickShown(manager, QStringLiteral("ItemsManagerAdd")))
                 return nullptr;
             return openOverlay<AddEditItemDialog>(root.get());
         },
         EnterDoes::MainAction, "AddEditItemSubmit"},
        {"commissary-category-add", demo_walk::kCommissary,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             CommissaryModal* manager = commissarySheet(*root, 0, "ShipmentsManageItems");
             if (!manager ||
                 !harness::clickShown(manager, QStringLiteral("ItemsManagerCategories")))
                 return nullptr;
             QWidget* categories = nullptr;
             // Three levels deep. The categories window is looked up by its object name, and the
             // press comes after the wait in the same condition, so `categories` is not null when
             // it is used.
             if (!waitUntil([&] {
                     return (categories = harness::shown<QWidget>(
                                 root.get(), QStringLiteral("CategoriesManagerModal")));
                 }) ||
                 !harness::clickShown(categories, QStringLiteral("CategoriesManagerAdd")))
                 return nullptr;
             return openOverlay<AddEditCategoryDialog>(root.get());
         },
         EnterDoes::MainAction, "AddEditCategorySubmit"},
        {"commissary-conversion-rule", demo_walk::kCommissary,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             // Rules are on the second tab, hence 1.
             CommissaryScreen* screen = commissary(*root, 1);
             if (!screen || !harness::clickShown(screen, QStringLiteral("PrepNewRule")))
                 return nullptr;
             CommissaryModal* modal = shownDialog<CommissaryModal>(root.get());
             // CommissaryModal is the frame that several sheets share, so finding one does not say
             // which sheet is open. The form inside is checked, and the frame is what is returned.
             return modal && modal->findChild<CommissaryConversionRuleModal*>() ? modal : nullptr;
         },
         EnterDoes::MainAction, "ConversionRuleSubmit"},
        {"commissary-items-manager", demo_walk::kCommissary,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             // Here the manager itself is the dialog under test, not a step on the way to another.
             return commissarySheet(*root, 0, "ShipmentsManageItems");
         },
         EnterDoes::Nothing, ""},
        {"commissary-dispatch", demo_walk::kCommissary,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             // This entry and the two after it differ only in the button they press on the first
             // tab.
             return commissarySheet(*root, 0, "ShipmentsDispatch");
         },
         EnterDoes::Nothing, ""},
        {"commissary-procurement", demo_walk::kCommissary,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             return commissarySheet(*root, 0, "ShipmentsProcure");
         },
         EnterDoes::Nothing, ""},
        {"commissary-prep-batch", demo_walk::kCommissary,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             return commissarySheet(*root, 0, "ShipmentsPrepBatch");
         },
         EnterDoes::MainAction, "PrepBatchSubmit"},
        {"commissary-prep-template", demo_walk::kCommissary,
         [](DemoWalk&, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             // The template button sits on the second tab, next to the one for a new rule.
             return commissarySheet(*root, 1, "PrepNewTemplate");
         },
         EnterDoes::MainAction, "PrepTemplateSubmit"},
        {"kiosk-product", demo_walk::kKiosk,
         [](DemoWalk& walk, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             // The function is declared above the table and defined below it, so that the entries
             // can name it.
             return kioskProductSheet(walk, root);
         },
         EnterDoes::Nothing, ""},
        {"kiosk-image", demo_walk::kKiosk,
         [](DemoWalk& walk, std::unique_ptr<KaveloraApp>& root) -> GlassOverlay* {
             KioskProductSheet* sheet = kioskProductSheet(walk, root);
             if (!sheet)
                 return nullptr;
             // The image opens over the sheet. Its view is asked for only after the posted events,
             // and a null view counts as not opened.
             sheet->openImage();
             deliverPostedEvents();
             return sheet->imageView();
         },
         EnterDoes::Nothing, ""},
    };
    return all;
}

// Starts the app again as the kiosk, gets the station to its display, pairing it if needed, then
// opens the menu and a product. `root` is a reference to the caller's pointer, so the caller holds
// the new root afterwards, even when this returns null half way.
inline KioskProductSheet* kioskProductSheet(DemoWalk& walk, std::unique_ptr<KaveloraApp>& root) {
    // A kiosk identity opens station setup from the next start on.
    const QSize size = root->size();
    // The old root goes first, which is why its size was read before. Assigning the new one
    // directly would build it while the old one still worked on the same stores.
    root.reset();
    root = walk.makeRoot(size);
    // The home page is read only after this, because the identity decides which page it is.
    if (!waitUntil([&] { return root->identityChecked(); }))
        return nullptr;
    auto* station = qobject_cast<StationSetupScreen*>(root->navigator()->home());
    // Paired on the first walk; shows the display at once from then on.
    if (!station || !waitUntil([&] {
            // Two states end the wait: the display of a paired station, or the register button of
            // one that is not paired. Waiting for the button alone would run out on the second
            // walk.
            return station->stationDisplay() ||
                   (!station->isInitializing() && !station->isLoading() &&
                    harness::shown<QAbstractButton>(station, "StationRegister"));
        }))
        return nullptr;
    if (!station->stationDisplay()) {
        harness::clickShown(station, "StationRegister");
        // The refresh below asks about a registration, so the code has to be there first.
        waitUntil([&] {
            return !station->isBusy() && harness::shown<QLabel>(station, "StationPairCode");
        });
        harness::clickShown(station, "StationRefreshStatus");
        if (!waitUntil([&] { return station->stationDisplay() != nullptr; }))
            return nullptr;
    }
    QWidget* display = station->stationDisplay();
    // Presses whichever of the two buttons the display shows, once. The result is not looked at
    // here; the cast below gives null if the menu did not open.
    waitUntil([&] {
        return harness::clickShown(display, "StationMenuButton") ||
               harness::clickShown(display, "StationMenuIconButton");
    });
    auto* menu = qobject_cast<KioskMenuScreen*>(root->navigator()->top());
    // The order protects the later parts: the catalog is read only once it is known to have
    // loaded, and an empty one ends here, before first() is called on it.
    if (!menu || !waitUntil([&] { return !menu->isLoading() && menu->catalog().has_value(); }) ||
        menu->catalog()->items.isEmpty())
        return nullptr;
    // The product with the most sizes, so the sheet shows its list.
    CatalogProduct product = menu->catalog()->items.first();
    // The first of several equals is kept: 1, 4, 4 gives the second product. The product is a
    // copy, so picking another one does not change the catalog.
    for (const CatalogProduct& p : menu->catalog()->items)
        if (p.variants.size() > product.variants.size())
            product = p;
    return menu->openDetails(product);
}

} // namespace tour
