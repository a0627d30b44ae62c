// Pictures of the dispatch and procurement sheets against the demo commissary, in both
// appearances, wide and narrow, written to $KAVELORA_TEST_OUTPUT/screens for a person to look
// at. Each picture also shows that the sheet's button stays inside the window.
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary/new_dispatch_modal.h"
#include "commissary/new_procurement_modal.h"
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
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

// Takes the last modal in the page's list and casts its content. The result is null both when no
// modal is open and when the last one holds another type, so callers assert on it before use.
template <class Sheet> Sheet* openSheet(QWidget* page) {
    const QList<CommissaryModal*> modals = CommissaryModal::openIn(page);
    return modals.isEmpty() ? nullptr : qobject_cast<Sheet*>(modals.last()->content());
}

// Maps the button's corner into page coordinates, because its own position is relative to its
// parent. The whole rectangle must fit, so a button cut off by one pixel fails, and the message
// gives its top and height.
void buttonInside(QWidget* page, QWidget* button) {
    const QRect rect(button->mapTo(page, QPoint()), button->size());
    EXPECT_TRUE(page->rect().contains(rect)) << rect.y() << " " << rect.height();
}

} // namespace

TEST(CommissaryScreenShots, DispatchAndProcurementSheets) {
    FakeService service;
    installCommissaryDemo(service, commissaryOfficer);
    // The pictures are taken without waiting for an animation, so motion is reduced before a sheet
    // opens.
    KitMotion::setReducedMotion(true);
    for (const pictures::Look& look : commissaryShotLooks()) {
        // Language and theme are set before the screen is built, so it is constructed in the look
        // being photographed.
        setAppLanguage(QString::fromLatin1(look.language));
        applyKaveloraTheme(qApp, look.mode, QString::fromLatin1(look.language));
        for (const QSize size : commissaryShotSizes(QSize(800, 900))) {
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
            ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
            // Look and size go into the file name so that pictures do not overwrite one another; a
            // size of 800 by 900 ends it in "-800x900".
            const QString suffix =
                QStringLiteral("-%1-%2x%3").arg(look.qname()).arg(size.width()).arg(size.height());

            screen->showNewDispatchSheet();
            auto* dispatch = openSheet<NewDispatchModal>(&page);
            ASSERT_NE(dispatch, nullptr);
            // A prepared item with its custody panel, a packaging line, the route refused.
            dispatch->setQuantity(111, 6);
            dispatch->fromFridgeField(111)->setText("4");
            dispatch->setExtrasUnfolded(111, true);
            dispatch->setQuantity(116, 2);
            dispatch->setDestination(3);
            dispatch->submit();
            // Scrolls the prepared item's card into the picture, since the body may be taller than
            // a small window.
            if (auto* body = dispatch->findChild<QScrollArea*>("NewDispatchBody"))
                body->ensureWidgetVisible(dispatch->card(111), 0, 0);
            saveCommissaryShot(&page, "commissary-dispatch" + suffix);
            buttonInside(&page, dispatch->submitButton());
            // The dispatch sheet is closed and its posted events are run before the next sheet
            // opens, because openSheet looks at the last modal.
            CommissaryModal::of(dispatch)->closeOverlay();
            deliverPostedEvents();

            screen->showNewProcurementSheet();
            auto* procure = openSheet<NewProcurementModal>(&page);
            ASSERT_NE(procure, nullptr);
            procure->setQuantity(101, 2);
            procure->setQuantity(105, 20);
            procure->setBaseMode(105, true);
            // The quantity is entered again after the mode switch, so the picture shows 20 in base
            // mode whatever the switch did to the first entry.
            procure->setQuantity(105, 20);
            procure->supplierField()->setText("شركة الكفيل");
            procure->generateAutoInvoiceNo();
            procure->priceField(101)->setText("1500.5");
            if (auto* body = procure->findChild<QScrollArea*>("NewProcurementBody"))
                body->ensureWidgetVisible(procure->card(105), 0, 0);
            saveCommissaryShot(&page, "commissary-procurement" + suffix);
            buttonInside(&page, procure->submitButton());
            CommissaryModal::of(procure)->closeOverlay();
            deliverPostedEvents();
        }
    }
    // Theme, language and motion belong to the whole process, so they are put back for the tests
    // that run after this one; nullopt removes the motion override.
    applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
    setAppLanguage(QStringLiteral("ar"));
    KitMotion::setReducedMotion(std::nullopt);
}
