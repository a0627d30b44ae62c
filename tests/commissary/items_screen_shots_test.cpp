// Pictures of the items manager, the item dialog and the categories manager over the demo
// commissary, in both appearances, wide and narrow, written to $KAVELORA_TEST_OUTPUT/screens
// for a person to look at. Each picture also shows that the sheet's main button stays inside
// the window.
#include "commissary/add_edit_item_dialog.h"
#include "commissary/categories_manager_modal.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary/items_manager_modal.h"
#include "commissary_shots_support.h"
#include "l10n/app_tr.h"
#include "design_system/glass_card.h"
#include "design_system/glass_page.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_motion.h"
#include "platform/preferences.h"
#include "support/demo_commissary_routes.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Maps the button's top left corner into the window's coordinates, so the window must be an
// ancestor of the button. The whole rectangle has to fit: a button cut by even one row at the
// bottom fails, and the message then gives its top and height.
void expectInside(QWidget* window, QWidget* button) {
    const QRect rect(button->mapTo(window, QPoint()), button->size());
    EXPECT_TRUE(window->rect().contains(rect)) << rect.y() << " " << rect.height();
}

} // namespace

TEST(ItemsScreenShots, ItemsManagerItemDialogAndCategories) {
    FakeService service;
    installCommissaryDemo(service, commissaryOfficer);
    // Motion, language and theme are settings of the whole process, not of a page. They are set
    // before the pages are built and put back after the loops.
    KitMotion::setReducedMotion(true);
    for (const pictures::Look& look : commissaryShotLooks()) {
        setAppLanguage(QString::fromLatin1(look.language));
        applyKaveloraTheme(qApp, look.mode, QString::fromLatin1(look.language));
        for (const QSize size : commissaryShotSizes(QSize(700, 900))) {
            SCOPED_TRACE(size.width());
            MobileSession session;
            session.token = "demo";
            session.cafeId = 1;
            session.userId = 14;
            GlassPage page;
            page.resize(size);
            auto* screen = new CommissaryScreen(session, service.origin(), false,
                                                Preferences::open(QString()));
            GlassPage::BodyOptions options;
            options.scrollable = false;
            options.padding = {0, 0, 0, 0};
            page.setBody(screen, options);
            page.show();
            // The items manager is opened from loaded data: further down the first current item is
            // taken by index, which needs a filled list.
            ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
            // Look, width and height all go into the file name, so that one picture does not
            // overwrite another. A window of 700 by 900 gives a name ending in -700x900.
            const QString suffix =
                QStringLiteral("-%1-%2x%3").arg(look.qname()).arg(size.width()).arg(size.height());

            screen->showItemsManagerModal();
            ASSERT_TRUE(waitUntil([&] { return CommissaryModal::openIn(&page).size() == 1; }));
            auto* manager =
                qobject_cast<ItemsManagerModal*>(CommissaryModal::openIn(&page).first()->content());
            // The cast gives null when the open modal holds some other content, and the assertion
            // then leaves the test before the pointer is used.
            ASSERT_NE(manager, nullptr);
            saveCommissaryShot(&page, "commissary-items" + suffix);
            expectInside(&page, manager->addButton());

            AddEditItemDialog* dialog = manager->openAddEditDialog(manager->currentItems()[0]);
            dialog->modeButton(ItemCountMode::CartonWithPieces)->click();
            dialog->costField()->setText("52000.5");
            // The dialog is pictured and its button measured after the submit, so the price typed
            // here has to be one that leaves the dialog open.
            dialog->submit();
            deliverPostedEvents();
            saveCommissaryShot(&page, "commissary-item-dialog" + suffix);
            expectInside(&page, dialog->submitButton());
            dialog->closeOverlay();
            deliverPostedEvents();

            manager->openCategoriesManager();
            // Two modals are expected because the items manager stays open underneath; the
            // categories manager is the last one in the list.
            ASSERT_TRUE(waitUntil([&] { return CommissaryModal::openIn(&page).size() == 2; }));
            auto* categories = qobject_cast<CategoriesManagerModal*>(
                CommissaryModal::openIn(&page).last()->content());
            ASSERT_NE(categories, nullptr);
            saveCommissaryShot(&page, "commissary-categories" + suffix);
            expectInside(&page, categories->addButton());
            for (CommissaryModal* modal : CommissaryModal::openIn(&page))
                modal->closeOverlay();
            deliverPostedEvents();
        }
    }
    // Back to light, Arabic and no motion override, since tests that run later in the same process
    // would otherwise inherit the last look of the loop.
    applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
    setAppLanguage(QStringLiteral("ar"));
    KitMotion::setReducedMotion(std::nullopt);
}
