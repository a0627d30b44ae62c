// Pictures of the approvals center over the demo service's data, each section in Arabic,
// English and Urdu, both appearances, at the desktop's default and smallest window sizes
// (support/picture_set.h says which are drawn and where they go), for a person to look at. Each picture also shows that the
// chips and every card stand inside the window, whatever the language's text widths.
#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "approvals/approval_device_card.h"
#include "approvals/approval_profile_card.h"
#include "approvals/approvals_list_view.h"
#include "approvals/approvals_screen.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_test_support.h"
#include "l10n/app_tr.h"
#include "support/demo_approvals_routes.h"
#include "support/picture_set.h"
#include "support/ui_wait.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

using pictures::kSizes;

// Draws the approvals screen once for each look and saves what the navigator window shows. SetUp
// fixes theme and language and installs the demo answers before a test builds the screen; each
// test then waits for loading to end and lets the layout settle before it measures or grabs. The
// first test walks through the sections and window sizes, and the second replaces one demo answer
// to show a failed load.
class ApprovalsShots : public ::testing::TestWithParam<pictures::Look> {
protected:
    FakeService service;

    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once and the test body does not run. TearDown still does, so
        // its resets must also work when nothing was set.
        if (!pictures::drawn(GetParam()))
            GTEST_SKIP() << "drawn only into the full picture set (KAVELORA_PICTURES)";
        // Reduced motion keeps a picture from catching a widget halfway through an animation.
        KitMotion::setReducedMotion(true);
        const QString language = QString::fromLatin1(GetParam().language);
        kittest::applyTheme(GetParam().mode, language);
        setAppLanguage(language);
        installApprovalsDemo(service, [](const std::string&) -> std::optional<long> { return 12; });
    }
    void TearDown() override {
        // Clears the override instead of forcing a value, so later tests are not bound by it.
        KitMotion::setReducedMotion(std::nullopt);
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
        setAppLanguage(QStringLiteral("ar"));
    }
};

} // namespace

TEST_P(ApprovalsShots, EverySectionFitsTheWindow) {
    PageNavigator navigator;
    navigator.setHome(new QLabel(QStringLiteral("home")));
    MobileSession session;
    session.token = QStringLiteral("demo");
    // The QPointer turns null if the screen is deleted elsewhere, so it does not keep a stale
    // address.
    QPointer<ApprovalsScreen> screen = new ApprovalsScreen(session, service.origin());
    navigator.push(screen);
    navigator.resize(kSizes[0]);
    navigator.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    const char* names[] = {"devices", "profiles", "shifts"};
    for (int section = 0; section < 3; ++section) {
        // Chosen once per section; the sizes are then tried on the same live screen, which also
        // tests resizing.
        screen->sectionChip(section)->click();
        for (const QSize size : pictures::sizes()) {
            SCOPED_TRACE(std::string(names[section]) + " " + std::to_string(size.width()));
            navigator.resize(size);
            // One pass may not be enough, because handling a resize can post further layout
            // events.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            for (int i = 0; i < 3; ++i) {
                ChoiceChip* chip = screen->sectionChip(i);
                // The chip's corner is mapped into window coordinates, since its own position is
                // relative to its parent.
                const QRect inWindow(chip->mapTo(&navigator, QPoint()), chip->size());
                EXPECT_TRUE(navigator.rect().contains(inWindow)) << "chip " << i;
                // One pixel of rounding is allowed: with a hint of 120, a width of 119 passes and
                // 118 fails.
                EXPECT_GE(chip->width(), chip->sizeHint().width() - 1)
                    << "chip " << i << " cut short";
            }
            // The three card lists are joined, so the check needs no branch for the section being
            // shown.
            QList<QWidget*> cards;
            for (QWidget* card : screen->listView()->deviceCards())
                cards << card;
            for (QWidget* card : screen->listView()->profileCards())
                cards << card;
            for (QWidget* card : screen->listView()->attendanceCards())
                cards << card;
            // Without this, an empty section would pass the loop below untested.
            EXPECT_FALSE(cards.isEmpty());
            for (QWidget* card : cards) {
                // Only the left and right edges are checked; the vertical position is left open.
                const int left = card->mapTo(&navigator, QPoint()).x();
                EXPECT_GE(left, 0);
                EXPECT_LE(left + card->width(), navigator.width());
            }
            const QImage image = navigator.grab().toImage();
            const QString path = pictures::path(
                QStringLiteral("approvals-") + QString::fromLatin1(names[section]), GetParam(), size);
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            // A saved file of 2000 bytes or less is taken as a sign that hardly anything was
            // drawn.
            EXPECT_GT(QFileInfo(path).size(), 2000);
        }
    }
}

TEST_P(ApprovalsShots, AFailedLoadShowsItsTextUnderTheChips) {
    // Registered after SetUp, so it takes the place of the demo answer, and before the screen
    // exists, so the first load already meets it.
    service.on("GET", "/api/v1/admin/approvals",
               FakeResponse::json(403, {{"message", "This action is unauthorized."}}));
    PageNavigator navigator;
    navigator.setHome(new QLabel(QStringLiteral("home")));
    MobileSession session;
    session.token = QStringLiteral("demo");
    QPointer<ApprovalsScreen> screen = new ApprovalsScreen(session, service.origin());
    navigator.push(screen);
    navigator.resize(kSizes[1]);
    navigator.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The service's own message must reach the screen unchanged in each language.
    ASSERT_EQ(screen->errorText(), QStringLiteral("This action is unauthorized."));
    // A failed load must still leave the user a way to try again.
    EXPECT_TRUE(screen->refreshButton()->isVisible());
    const QString path = pictures::path(QStringLiteral("approvals-failed"), GetParam(), kSizes[1]);
    ASSERT_TRUE(navigator.grab().toImage().save(path)) << path.toStdString();
}

// Each look becomes its own test, and its name is used as the suffix, so the names have to be
// unique and valid in a test name.
INSTANTIATE_TEST_SUITE_P(Looks, ApprovalsShots, ::testing::ValuesIn(pictures::kLooks),
                         [](const auto& info) { return info.param.name(); });
