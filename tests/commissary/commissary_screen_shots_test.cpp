// Pictures of the commissary screen and its receipt sheet against the demo commissary, in
// both appearances, wide and narrow, written to $KAVELORA_TEST_OUTPUT/screens for a person to
// look at. Each picture also shows that the sheet's button stays inside the window.
#include "commissary/commissary_analytics_view.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary/daily_audit_tab_view.h"
#include "commissary/quantity_stepper.h"
#include "commissary/receive_manifest_modal.h"
#include "commissary_shots_support.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_page.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_motion.h"
#include "l10n/app_tr.h"
#include "platform/preferences.h"
#include "shared/async.h"
#include "support/demo_commissary_routes.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

// One pass for each combination of look and window size. Each pass builds a new page and walks the
// screen through its sheets, saving a picture at every stop. The stops depend on one another: a
// sheet left open would appear in the next picture and break the checks that count exactly one.
TEST(CommissaryScreenShots, ScreenAndReceiptSheet) {
    FakeService service;
    installCommissaryDemo(service, commissaryOfficer);
    // Set before the first widget exists, so that pictures are taken of settled positions and not
    // part way through a transition.
    KitMotion::setReducedMotion(true);
    for (const pictures::Look& look : commissaryShotLooks()) {
        setAppLanguage(QString::fromLatin1(look.language));
        // Language and theme apply to the whole application and have to be in place before the
        // page of this pass is built.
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
            // The demo answers come over the service, so the dashboard pointer used below is read
            // only after loading has ended.
            ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
            const QString suffix =
                QStringLiteral("-%1-%2x%3").arg(look.qname()).arg(size.width()).arg(size.height());
            saveCommissaryShot(&page, "commissary-screen" + suffix);

            for (const CommissaryManifest& m : screen->dashboard()->activeManifests)
                if (m.status == "in_transit") {
                    screen->showReceiveSheet(m);
                    break;
                }
            // Exactly one open sheet proves that the demo data held a manifest in transit; if it
            // had none, the loop above would open nothing and the test stops here.
            const QList<CommissaryModal*> modals = CommissaryModal::openIn(&page);
            ASSERT_EQ(modals.size(), 1);
            auto* sheet = qobject_cast<ReceiveManifestModal*>(modals.first()->content());
            ASSERT_NE(sheet, nullptr);
            saveCommissaryShot(&page, "commissary-receive" + suffix);
            // The button's corner is mapped into the page's coordinates, because its own position
            // is relative to its parent. Containing the whole rectangle means that a button cut
            // off at the bottom edge fails too.
            const QRect button(sheet->confirmButton()->mapTo(&page, QPoint()),
                               sheet->confirmButton()->size());
            EXPECT_TRUE(page.rect().contains(button)) << button.y();
            modals.first()->closeOverlay();
            // Closing is finished through posted events. They are delivered here so that the old
            // sheet is out of the way before the next step.
            deliverPostedEvents();

            // The driver's pickup question.
            for (const CommissaryManifest& m : screen->dashboard()->activeManifests)
                if (m.status == "dispatched") {
                    // The pickup waits for an answer to its question, so it is started without
                    // waiting for its end; waiting here would block the code that gives the
                    // answer.
                    fireAndForget(screen->handlePickup(m), "shots");
                    break;
                }
            ConfirmDialog* question = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                question = page.findChild<ConfirmDialog*>();
                return question != nullptr;
            }));
            ASSERT_NE(question->noticeLabel(), nullptr);
            EXPECT_TRUE(question->noticeLabel()->isVisibleTo(question));
            saveCommissaryShot(&page, "commissary-pickup" + suffix);
            // Answering no ends the pending pickup without changing the shipment, so the later
            // pictures still show the same data.
            question->answerWith(false);
            deliverPostedEvents();

            // The daily count with a surplus and a shortage, and the analytics' two pages.
            screen->selectTab(2);
            DailyAuditTabView* audit = screen->auditTab();
            ASSERT_NE(audit, nullptr);
            const QList<CommissaryItem> items = screen->dashboard()->items;
            // Two more than the value already in the stepper makes a surplus whatever the demo
            // stock is. Together with the count of 0 and the waste of 1.5 this needs at least
            // three items in the dashboard.
            audit->setCounted(items[0].id, audit->card(items[0].id)->countStepper()->value() + 2);
            audit->setCounted(items[1].id, 0);
            audit->setWaste(items[2].id, 1.5);
            saveCommissaryShot(&page, "commissary-audit" + suffix);
            screen->selectTab(3);
            CommissaryAnalyticsView* analytics = screen->analyticsView();
            ASSERT_NE(analytics, nullptr);
            saveCommissaryShot(&page, "commissary-analytics-procurement" + suffix);
            analytics->selectSubTab(1);
            saveCommissaryShot(&page, "commissary-analytics-dispatch" + suffix);
            analytics->dispatchTab()->openDriver(0);
            const QList<CommissaryModal*> driver = CommissaryModal::openIn(&page);
            // The sheet opened for the first driver must be the only one, which also shows that
            // the receipt sheet and the pickup question have gone.
            ASSERT_EQ(driver.size(), 1);
            saveCommissaryShot(&page, "commissary-driver" + suffix);
            driver.first()->closeOverlay();
            deliverPostedEvents();
            analytics->selectSubTab(0);
            screen->selectTab(0);
        }
    }
    // Theme, language and reduced motion belong to the whole process. They are set to light and
    // Arabic, and the motion override is lifted, so that the last look does not carry over into
    // tests that run later.
    applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
    setAppLanguage(QStringLiteral("ar"));
    KitMotion::setReducedMotion(std::nullopt);
}
