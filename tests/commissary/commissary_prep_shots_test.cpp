// Pictures of the prep tab and the prep batch sheet against the demo commissary, in both
// appearances, wide and narrow, written to $KAVELORA_TEST_OUTPUT/screens for a person to look
// at. Each also shows that the sheet's submit button stays inside the window.
#include "commissary/commissary_modal.h"
#include "commissary/commissary_prep_batch_modal.h"
#include "commissary/commissary_prep_tab_view.h"
#include "commissary/commissary_screen.h"
#include "commissary_shots_support.h"
#include "l10n/app_tr.h"
#include "design_system/glass_page.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_motion.h"
#include "platform/preferences.h"
#include "support/demo_commissary_routes.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

// Builds a fresh page and screen for each look and size and takes four pictures of it: the prep
// tab, the same tab at its end, the new batch sheet with its first template chosen, and the sheet
// at its end. The pictures are not compared with anything; the asserts cover loading, the presence
// of the widgets and the place of the button.
TEST(CommissaryPrepShots, PrepTabAndBatchSheet) {
    FakeService service;
    installCommissaryDemo(service, commissaryOfficer);
    KitMotion::setReducedMotion(true);
    for (const pictures::Look& look : commissaryShotLooks()) {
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
            screen->selectTab(1);
            // The size becomes part of the file name, so pictures of one look do not overwrite
            // each other: 800 by 900 ends the name in "-800x900".
            const QString suffix =
                QStringLiteral("-%1-%2x%3").arg(look.qname()).arg(size.width()).arg(size.height());
            saveCommissaryShot(&page, "commissary-prep-tab" + suffix);
            // The batch cards further down.
            auto* scroll = screen->prepTab()->findChild<KitListView*>("PrepScroll");
            ASSERT_NE(scroll, nullptr);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            saveCommissaryShot(&page, "commissary-prep-batches" + suffix);

            screen->showNewPrepSheet();
            CommissaryPrepBatchModal* sheet = nullptr;
            // The condition also fills in sheet: each try looks at the last open overlay, and
            // qobject_cast leaves null for content of another type, so the wait goes on until the
            // batch sheet is there.
            ASSERT_TRUE(waitUntil([&] {
                const QList<CommissaryModal*> open = CommissaryModal::openIn(&page);
                sheet = open.isEmpty()
                            ? nullptr
                            : qobject_cast<CommissaryPrepBatchModal*>(open.last()->content());
                return sheet != nullptr;
            }));
            sheet->templatePicker()->setCurrentIndex(0);
            // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the
            // signal is sent by hand to let the sheet react as if someone had picked the template.
            Q_EMIT sheet->templatePicker()->activated(0);
            sheet->inputCard(0).netKg->setText("10");
            saveCommissaryShot(&page, "commissary-prep-sheet" + suffix);
            // Its end: the notes, the yield and waste summary and the button.
            auto* lines = sheet->findChild<QScrollArea*>("PrepBatchScroll");
            ASSERT_NE(lines, nullptr);
            // Layout changes that are still posted must run first, or the maximum read next could
            // belong to the shorter content from before.
            deliverPostedEvents();
            lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum());
            saveCommissaryShot(&page, "commissary-prep-sheet-end" + suffix);
            // The button's corner is mapped into the page's coordinates, so the rectangle can be
            // held against page.rect(); contains() needs the whole button inside, not just a part.
            const QRect button(sheet->submitButton()->mapTo(&page, QPoint()),
                               sheet->submitButton()->size());
            EXPECT_TRUE(page.rect().contains(button)) << button.y();
            // The overlay closes and its posted events run while the page still exists; the page
            // is a local and goes at the end of this pass.
            CommissaryModal::of(sheet)->closeOverlay();
            deliverPostedEvents();
        }
    }
    // Look and language are set for the whole application, so they are put back for the tests that
    // run later in the same process.
    applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
    setAppLanguage(QStringLiteral("ar"));
    KitMotion::setReducedMotion(std::nullopt);
}
