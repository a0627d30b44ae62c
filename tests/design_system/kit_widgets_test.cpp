/*
 * Checks the kit's widgets from the outside: each test builds a widget, acts on it through setters
 * or simulated mouse, key and enter events, then reads back geometry, signals, colours or pixels.
 * Layouts and visibility settle when a widget is shown and the event loop has turned, so
 * kittest::render usually comes before anything that depends on them. Theme and motion setting are
 * shared by the whole process, and the fixture puts both back after each of its tests. The card
 * tests near the end paint onto an opaque coloured picture and compare channels, which brings out
 * blending errors.
 */
#include "design_system/choice_chip.h"
#include "design_system/count_badge.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_list_tile.h"
#include "design_system/glass_page.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/glass_top_bar.h"
#include "design_system/inline_banner.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/shimmer_skeleton.h"
#include "design_system/sideways_row.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "kit_test_support.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Tests may switch to the dark theme or force the motion setting without tidying up, because
// TearDown runs even after a failed ASSERT. A test that needs English texts or the light look gets
// them from SetUp and not from the test before it.
class KitWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override { kittest::applyTheme(ThemeMode::Light, QStringLiteral("en")); }
    void TearDown() override {
        // True and false each force an answer; nullopt holds neither, so a value forced by one
        // test doesn't reach the next.
        KitMotion::setReducedMotion(std::nullopt);
        // The application is left light and in Arabic, not in the English that SetUp applied, so a
        // test outside this fixture can't count on English.
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
    }
};

// The edges are 0 to 1, where the text first appears, and 99 to 100, where the number gives way to
// the cap. Negative counts such as -3 behave like zero.
TEST(CountBadge, TextShowsUpToNinetyNineThenCapped) {
    const std::pair<int, QString> cases[] = {{-3, {}},
                                             {0, {}},
                                             {1, QStringLiteral("1")},
                                             {99, QStringLiteral("99")},
                                             {100, QStringLiteral("99+")},
                                             {250, QStringLiteral("99+")}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(countBadgeText(count), text) << count;
        CountBadge badge(count);
        // The test doesn't call show: a fresh top-level widget counts as hidden, so a false here,
        // as for 1 or 250, means the badge showed itself because its text isn't empty.
        EXPECT_EQ(badge.isHidden(), text.isEmpty()) << count;
    }
}

// "99+" must not turn into "+99" in a right-to-left layout.
TEST_F(KitWidgetsTest, BadgeReadsTheSameInBothDirections) {
    // The painter's direction is what a right-to-left widget would hand to its text. The plus sign
    // has no strong direction of its own, so it would move to the front if the drawing took its
    // base direction from the painter.
    auto paint = [](Qt::LayoutDirection direction) {
        QImage image(40, 20, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; without this fill the two pictures could differ
        // where nothing was painted.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setLayoutDirection(direction);
        paintCountBadge(painter, QPointF(20, 10), 250, QApplication::font());
        return image;
    };
    // QImage compares pixel by pixel with no tolerance, so even a shift of the badge by one pixel
    // fails.
    EXPECT_EQ(paint(Qt::RightToLeft), paint(Qt::LeftToRight));
}

TEST_F(KitWidgetsTest, TabBarLaysOutInReadingOrderAndPaintsBadges) {
    GlassTabBar bar;
    bar.setTabs(
        {{QStringLiteral("home"), QStringLiteral("home_filled"), QStringLiteral("Home")},
         {QStringLiteral("clock"), QStringLiteral("clock_filled"), QStringLiteral("Attendance"), 0},
         {QStringLiteral("person"), QStringLiteral("person_filled"), QStringLiteral("Account")}});
    bar.resize(300, 64);
    EXPECT_EQ(bar.currentIndex(), 0);
    // Tab 0 against tab 2 shows the order without fixing any widths; turning the direction has to
    // swap the comparison on the same bar, with no new setTabs call.
    EXPECT_LT(bar.tabRect(0).center().x(), bar.tabRect(2).center().x());
    bar.setLayoutDirection(Qt::RightToLeft);
    EXPECT_GT(bar.tabRect(0).center().x(), bar.tabRect(2).center().x())
        << "first tab must stand at the right";

    // Both spies are attached while tab 0 is current, so the first click on tab 1 counts once in
    // each. The second click raises the click count to 2 and leaves the change count at 1.
    QSignalSpy clicked(&bar, &GlassTabBar::tabClicked);
    QSignalSpy changed(&bar, &GlassTabBar::currentChanged);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(1).center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
    EXPECT_EQ(changed.count(), 1);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(1).center());
    EXPECT_EQ(clicked.count(), 2) << "a tap on the selected tab is still reported";
    EXPECT_EQ(changed.count(), 1);

    // The badge is painted only above zero; its pixels show in the amber colour.
    bar.setLayoutDirection(Qt::LeftToRight);
    // Counts pixels near one amber: red must lie in 226 to 264, green in 139 to 177 and blue below
    // 60. The margins let softened edge pixels count while the bar's other colours stay out.
    auto amberPixels = [](const QImage& image, const QRect& area) {
        int n = 0;
        // QRect's bottom and right are the last pixels inside, hence the inclusive comparisons.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - 0xF5) < 20 && qAbs(c.green() - 0x9E) < 20 && c.blue() < 60)
                    ++n;
            }
        return n;
    };
    EXPECT_EQ(amberPixels(kittest::render(&bar), bar.tabRect(1)), 0);
    bar.setBadge(1, 120);
    // The bar gives back the full 120; the cap at 99 belongs to the badge's text and not to the
    // stored count.
    EXPECT_EQ(bar.badge(1), 120);
    EXPECT_GT(amberPixels(kittest::render(&bar), bar.tabRect(1)), 40);
}

// The forward chevron of a tile and the top bar's back control both follow the reading
// direction: placed at the other side and drawn mirrored.
TEST_F(KitWidgetsTest, RightToLeftMirrorsChevronAndBackControl) {
    // Pictures and positions are copied out because the tile and the bar they come from are gone
    // when the lambda returns.
    struct Rendered {
        QImage chevron;
        double chevronX;
        QImage back;
        double backX;
    };
    // The direction is set before the render, so the layout that settles there is already the one
    // under test.
    auto renderIn = [](Qt::LayoutDirection direction) {
        GlassListTile tile(QStringLiteral("storefront"), QStringLiteral("Manage stores"));
        tile.setLayoutDirection(direction);
        kittest::render(&tile, QSize(360, 64));
        GlassTopBar bar(QStringLiteral("Security"));
        bar.setBackVisible(true);
        bar.setLayoutDirection(direction);
        kittest::render(&bar, QSize(360, 48));
        return Rendered{
            tile.chevron()->grab().toImage(), double(tile.chevron()->geometry().center().x()),
            bar.backButton()->grab().toImage(), double(bar.backButton()->geometry().center().x())};
    };
    const Rendered ltr = renderIn(Qt::LeftToRight);
    const Rendered rtl = renderIn(Qt::RightToLeft);
    // 180 is the middle of the 360 pixel width: a chevron centre above it stands in the right
    // half, below it in the left.
    EXPECT_GT(ltr.chevronX, 180);
    EXPECT_LT(rtl.chevronX, 180);
    EXPECT_LT(ltr.backX, 180);
    EXPECT_GT(rtl.backX, 180);
    // The first argument of mirrored flips horizontally. Pictures of unequal size would count as
    // wholly different, so a result under 0.01 also proves that both chevrons have the same size.
    EXPECT_LT(kittest::differingFraction(rtl.chevron, ltr.chevron.mirrored(true, false)), 0.01);
    // A symmetric icon would pass the mirrored comparison without being mirrored at all; this
    // shows that the two pictures really differ.
    EXPECT_GT(kittest::differingFraction(rtl.chevron, ltr.chevron), 0.02);
    // The back button's glass disc is symmetric; the arrow inside is what mirrors.
    EXPECT_LT(kittest::differingFraction(rtl.back, ltr.back.mirrored(true, false)), 0.02);
    EXPECT_GT(kittest::differingFraction(rtl.back, ltr.back), 0.02);
}

TEST_F(KitWidgetsTest, TopBarBackAndActions) {
    GlassTopBar bar(QStringLiteral("Title"));
    EXPECT_FALSE(bar.isBackVisible());
    bar.setBackVisible(true);
    auto* refresh = new GlassIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"));
    bar.addAction(refresh);
    // Rendering lays the bar out, so the click below lands on a placed button and the x positions
    // compared later are the final ones.
    kittest::render(&bar, QSize(360, 48));
    QSignalSpy back(&bar, &GlassTopBar::backRequested);
    QTest::mouseClick(bar.backButton(), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("Refresh"));
    EXPECT_GT(refresh->geometry().x(), bar.titleLabel()->geometry().x())
        << "actions trail the title";
    refresh->setEnabled(false);
    QSignalSpy tapped(refresh, &QAbstractButton::clicked);
    // Qt delivers no mouse press to a disabled widget, so the button can't emit clicked.
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(tapped.count(), 0);
}

TEST_F(KitWidgetsTest, CardsAndTilesReactOnlyWhenTheyMay) {
    GlassListTile tile(QStringLiteral("shield"), QStringLiteral("Security Center"),
                       QStringLiteral("Alerts"));
    kittest::render(&tile, QSize(320, 72));
    QSignalSpy clicked(&tile, &GlassCard::clicked);
    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // The count stays at 1 through the busy and the disabled step. The Return key at the end must
    // bring it to 2, which shows both that the keyboard activates a tile and that neither state
    // leaves anything behind.
    tile.setBusy(true);
    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1) << "a busy tile does not react";
    tile.setBusy(false);
    tile.setEnabled(false);
    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    tile.setEnabled(true);
    tile.setFocus();
    QTest::keyClick(&tile, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 2);

    // Nothing makes this card clickable, so it also pins down the default of GlassCard, in
    // contrast to the tile above, which reacts without being told to.
    GlassCard plain;
    kittest::render(&plain, QSize(100, 60));
    QSignalSpy plainClicked(&plain, &GlassCard::clicked);
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_EQ(plainClicked.count(), 0) << "a card that is not clickable emits nothing";
}

// A tile that does nothing neither takes the focus nor looks like a link; a busy one keeps
// its look and only stops reacting.
TEST_F(KitWidgetsTest, InertTileIsNoLinkAndTakesNoFocus) {
    enum class State { Active, Busy, Inert };
    // Each row lists what can be observed for a state: focus, cursor, chevron, a visible hover and
    // a reported click. Busy and inert differ in the chevron alone, which a busy tile keeps.
    struct Case {
        const char* name;
        State state;
        Qt::FocusPolicy focus;
        Qt::CursorShape cursor;
        bool chevron;
        bool hoverShows;
        bool reacts;
    };
    const Case cases[] = {
        {"active", State::Active, Qt::StrongFocus, Qt::PointingHandCursor, true, true, true},
        {"busy", State::Busy, Qt::NoFocus, Qt::ArrowCursor, true, false, false},
        {"inert", State::Inert, Qt::NoFocus, Qt::ArrowCursor, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* tile = new GlassListTile(QStringLiteral("qr_scanner"), QStringLiteral("Offline"),
                                       QStringLiteral("Scan"), &window);
        auto* after = new KitButton(QStringLiteral("After"), ButtonVariant::Text, {}, &window);
        auto* before = new KitButton(QStringLiteral("Before"), ButtonVariant::Text, {}, &window);
        column->addWidget(before);
        column->addWidget(tile);
        column->addWidget(after);
        // Tab order follows creation by default, which here would be tile, after, before. These
        // two calls make it before, tile, after, so that Tab from the first button meets the tile
        // next.
        QWidget::setTabOrder(before, tile);
        QWidget::setTabOrder(tile, after);
        if (c.state == State::Busy)
            tile->setBusy(true);
        else if (c.state == State::Inert)
            tile->setClickable(false);
        // The window has to be shown first, since isVisible is false for a child of a hidden
        // window whatever the child's own state.
        kittest::render(&window, QSize(360, 200));
        EXPECT_EQ(tile->focusPolicy(), c.focus);
        EXPECT_EQ(tile->cursor().shape(), c.cursor);
        EXPECT_EQ(tile->chevron()->isVisible(), c.chevron);

        const QImage still = tile->grab().toImage();
        // The enter event is sent by hand because no real pointer moves over the window; the
        // pictures before and after it are then compared.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(tile, &enter);
        const QImage hovered = tile->grab().toImage();
        // The tolerance is 2 instead of the default 24, because a hover tint can be faint. A
        // single pixel beyond it counts as a visible hover.
        EXPECT_EQ(kittest::differingFraction(still, hovered, 2) > 0, c.hoverShows);

        QSignalSpy clicked(tile, &GlassCard::clicked);
        QTest::mouseClick(tile, Qt::LeftButton);
        EXPECT_EQ(clicked.count(), c.reacts ? 1 : 0);

        // Tab from the button before passes the tile by unless it can act.
        window.activateWindow();
        // QApplication::focusWidget names a widget of the active window, so checking where Tab
        // leads means nothing until this window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        // The cast gives both branches the common type QWidget*; a KitButton pointer and a
        // GlassListTile pointer don't convert to each other.
        EXPECT_EQ(QApplication::focusWidget(),
                  c.focus == Qt::NoFocus ? static_cast<QWidget*>(after) : tile);
    }
}

TEST_F(KitWidgetsTest, BodyThatDoesNotScrollTakesThePagesHeightUnlessCentred) {
    // A tab body with a scroll area of its own: its size hint is short, the page is tall.
    struct Case {
        const char* name;
        bool centred;
        bool centredLater;
    };
    // The third case starts centred and is then switched off, so it fails if centring leaves
    // spacing or a size policy behind. In the first two the later call repeats the value already
    // set and must change nothing.
    for (const Case& c : {Case{"at the top", false, false}, Case{"centred", true, true},
                          Case{"centred, then not", true, false}}) {
        SCOPED_TRACE(c.name);
        GlassPage page;
        auto* body = new QScrollArea;
        GlassPage::BodyOptions options;
        options.scrollable = false;
        options.padding = QMargins(0, 0, 0, 0);
        options.centreVertically = c.centred;
        page.setBody(body, options);
        page.setCentredVertically(c.centredLater);
        // The page is far taller than a scroll area's own hint, so the two outcomes can't be
        // confused: a centred body stays under 1000 of the 1400 pixels, a filling one exceeds
        // 1300.
        kittest::render(&page, QSize(400, 1400));
        if (c.centredLater) {
            EXPECT_LT(body->height(), 1000);
            EXPECT_GT(body->y(), 100);
        } else {
            EXPECT_GT(body->height(), 1300) << "the whole page below the bar";
            EXPECT_LT(body->y(), 60);
        }
    }
}

TEST_F(KitWidgetsTest, TileColoursFollowAThemeChange) {
    GlassListTile tile(QStringLiteral("delete"), QStringLiteral("Delete account"));
    kittest::render(&tile, QSize(320, 64));
    // WindowText is the role a QLabel draws its text with, so the palette tells the title's colour
    // without reading pixels.
    EXPECT_EQ(tile.titleLabel()->palette().color(QPalette::WindowText),
              kaveloraTheme(ThemeMode::Light).onSurface);
    kittest::applyTheme(ThemeMode::Dark, QStringLiteral("en"));
    // Gives anything the theme change has posted to the event queue a chance to arrive before the
    // colour is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(tile.titleLabel()->palette().color(QPalette::WindowText),
              kaveloraTheme(ThemeMode::Dark).onSurface);
    // A colour set by hand wins over the theme's onSurface.
    tile.setTitleColor(kaveloraTheme(ThemeMode::Dark).error);
    EXPECT_EQ(tile.titleLabel()->palette().color(QPalette::WindowText),
              kaveloraTheme(ThemeMode::Dark).error);
}

TEST_F(KitWidgetsTest, ChipGroupKeepsOneChoiceAndTheChosenChipStaysChosen) {
    QWidget holder;
    auto* row = new QVBoxLayout(&holder);
    // A QButtonGroup is exclusive by default and doesn't own its buttons. The holder owns the
    // chips, and as the group is declared after it, the group goes first.
    QButtonGroup group;
    QList<ChoiceChip*> chips;
    for (const QString& text :
         {QStringLiteral("Moving code"), QStringLiteral("QR"), QStringLiteral("Barcode")}) {
        auto* chip = new ChoiceChip(text);
        row->addWidget(chip);
        group.addButton(chip);
        chips << chip;
    }
    chips[0]->setChecked(true);
    kittest::render(&holder);
    // Clicks the chip that is already checked: the choice must survive, not be cleared to none.
    QTest::mouseClick(chips[0], Qt::LeftButton);
    EXPECT_TRUE(chips[0]->isChecked());
    QTest::mouseClick(chips[1], Qt::LeftButton);
    EXPECT_TRUE(chips[1]->isChecked());
    EXPECT_FALSE(chips[0]->isChecked());

    // Without a group the same holds: a chip is chosen, not toggled.
    ChoiceChip lone(QStringLiteral("All"));
    // A checkable button outside a group would normally be unchecked by a click, so here the chip
    // itself has to refuse, with no exclusive group to do it.
    lone.setChecked(true);
    kittest::render(&lone);
    QTest::mouseClick(&lone, Qt::LeftButton);
    EXPECT_TRUE(lone.isChecked());
}

TEST_F(KitWidgetsTest, BannerAccentPerKindAndAppearance) {
    // rgba() packs alpha first, as 0xAARRGGBB, so the leading FF says the accent is opaque. The u
    // suffix keeps both sides of the comparison unsigned.
    EXPECT_EQ(InlineBanner::accentFor(BannerKind::Error, false).rgba(), 0xFFDC2626u);
    EXPECT_EQ(InlineBanner::accentFor(BannerKind::Error, true).rgba(), 0xFFFF6B6Bu);
    InlineBanner banner(BannerKind::Error, QStringLiteral("Check details."));
    kittest::render(&banner, QSize(300, 48));
    EXPECT_EQ(banner.accent().rgba(), 0xFFDC2626u);
    // The banner isn't rebuilt: the same object must move from the light accent to the dark one.
    kittest::applyTheme(ThemeMode::Dark, QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(banner.accent().rgba(), 0xFFFF6B6Bu);
    // An accent set explicitly replaces the one derived from the kind and the appearance.
    banner.setAccent(QColor(Qt::blue));
    EXPECT_EQ(banner.accent(), QColor(Qt::blue));
}

TEST_F(KitWidgetsTest, TextFieldErrorCounterAndPasswordToggle) {
    KitTextField field(QStringLiteral("Password"));
    field.setPasswordToggle(true, QStringLiteral("Show"), QStringLiteral("Hide"));
    EXPECT_TRUE(field.isTextHidden());
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    // Attached after the toggle is set up, so that the initial hiding isn't counted and the single
    // signal belongs to the change below.
    QSignalSpy hidden(&field, &KitTextField::textHiddenChanged);
    field.setTextHidden(false);
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(hidden.count(), 1);

    field.setErrorText(QStringLiteral("Required"));
    EXPECT_TRUE(field.lineEdit()->property("kitError").toBool());
    field.setErrorText({});
    // A property that isn't set reads as an invalid QVariant, whose toBool is false, so this holds
    // whether the mark is removed or set to false.
    EXPECT_FALSE(field.lineEdit()->property("kitError").toBool());

    KitTextField name(QStringLiteral("Device name"));
    name.setMaxLength(100);
    name.setCounterVisible(true);
    // The text goes straight into the inner line edit, past the field's own setters, so the limit
    // must hold in the editor itself: 120 characters in, 100 left.
    name.lineEdit()->setText(QString(120, QLatin1Char('x')));
    EXPECT_EQ(name.text().size(), 100) << "the field takes no characters beyond its maximum";

    QWidget rtlHolder;
    rtlHolder.setLayoutDirection(Qt::RightToLeft);
    auto* email = new KitTextField(QStringLiteral("Email"), &rtlHolder);
    // Affects the editor alone; the label keeps the direction it inherits from the right-to-left
    // holder.
    email->setLeftToRight(true);
    EXPECT_EQ(email->lineEdit()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(email->labelWidget()->layoutDirection(), Qt::RightToLeft);
}

TEST_F(KitWidgetsTest, BodyThatDoesNotScrollFillsThePageUnlessCentred) {
    GlassPage page;
    auto* body = new QLabel(QStringLiteral("Body"));
    GlassPage::BodyOptions options;
    options.scrollable = false;
    options.padding = QMargins(0, 0, 0, 0);
    page.setBody(body, options);
    kittest::render(&page, QSize(400, 600));
    // With no padding and no visible top bar the body gets exactly the page's height, so equality
    // can be asked for here, not just a bound.
    EXPECT_EQ(body->height(), page.height()) << "a workspace body starts at the page's top";

    // Switches a page that has already been shown, and back again below. Each switch needs another
    // render, since the layout moves the body during event processing.
    page.setCentredVertically(true);
    kittest::render(&page, QSize(400, 600));
    EXPECT_LT(body->height(), page.height() / 2);
    EXPECT_GT(body->y(), page.height() / 4) << "centred";

    page.setCentredVertically(false);
    kittest::render(&page, QSize(400, 600));
    EXPECT_EQ(body->height(), page.height());

    // A centred body from the start stays in the middle.
    GlassPage centred;
    auto* middle = new QLabel(QStringLiteral("Middle"));
    // The other options carry over from the first page: still not scrollable and without padding.
    options.centreVertically = true;
    centred.setBody(middle, options);
    kittest::render(&centred, QSize(400, 600));
    EXPECT_GT(middle->y(), centred.height() / 4);
    EXPECT_LT(middle->height(), centred.height() / 2);
}

TEST_F(KitWidgetsTest, SnackBarsStayForTheirDurationAndReplaceEachOther) {
    GlassPage page;
    page.setBody(new QLabel(QStringLiteral("Body")));
    kittest::render(&page, QSize(400, 600));
    SnackBarHost* host = SnackBarHost::forWidget(page.body());
    ASSERT_EQ(host, page.snackBars()) << "the page's own host serves its children";

    const std::pair<SnackBarDuration, int> cases[] = {{SnackBarDuration::Standard, 4000},
                                                      {SnackBarDuration::Medium, 2000},
                                                      {SnackBarDuration::Short, 1000}};
    for (const auto& [duration, ms] : cases) {
        // Nothing waits between the calls, so each message has to take the place of the one before
        // at once. If they queued up, the second round would still read 4000 and not 2000.
        showSnackBar(page.body(), QStringLiteral("Copied"), duration);
        EXPECT_EQ(host->currentDuration().count(), ms);
    }
    // Called without a duration, which must mean the standard 4000 milliseconds.
    showSnackBar(page.body(), QStringLiteral("Could not open the link."));
    EXPECT_EQ(host->currentText(), QStringLiteral("Could not open the link."));
    EXPECT_EQ(host->currentDuration().count(), 4000);
    EXPECT_TRUE(host->isShowing());
    EXPECT_LE(host->geometry().bottom(), page.height());

    QSignalSpy hidden(host, &SnackBarHost::messageHidden);
    host->showMessage(QStringLiteral("Short"), std::chrono::milliseconds(30));
    // Returns as soon as the signal comes, normally soon after 30 milliseconds; the ten seconds
    // are a ceiling for slow machines. The spy is attached before the message is shown so that the
    // signal can't be missed.
    ASSERT_TRUE(hidden.wait(10000));
    EXPECT_FALSE(host->isShowing());

    showSnackBar(nullptr, QStringLiteral("nowhere")); // a screen already gone: nothing happens
}

TEST_F(KitWidgetsTest, BodyThatScrollsItselfFillsThePageHeight) {
    GlassPage page;
    // Here the body is a plain container whose layout asks for the height of one label, so filling
    // 600 pixels can't come from its size hint.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(new QLabel(QStringLiteral("A short list")));
    GlassPage::BodyOptions options;
    options.scrollable = false;
    options.padding = QMargins(0, 0, 0, 0);
    page.setBody(body, options);
    kittest::render(&page, QSize(400, 600));
    EXPECT_EQ(body->geometry().top(), 0) << "a list stands at the top";
    EXPECT_EQ(body->height(), page.height());
}

TEST_F(KitWidgetsTest, StateViewSwitchesBodies) {
    StateView view;
    auto* content = new QLabel(QStringLiteral("Loaded"));
    view.setContent(content);
    // Setting the content doesn't show it: the view stays in Loading until one of the show calls
    // is made.
    EXPECT_EQ(view.state(), StateView::State::Loading);
    view.showError(QStringLiteral("Could not load the menu."), QStringLiteral("Retry"));
    kittest::render(&view, QSize(300, 300));
    EXPECT_EQ(view.message(), QStringLiteral("Could not load the menu."));
    EXPECT_TRUE(view.retryButton()->isVisible());
    QSignalSpy retry(&view, &StateView::retryRequested);
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retry.count(), 1);
    // Without a button text there is nothing to retry with, so the button shown by the earlier
    // error must disappear again.
    view.showError(QStringLiteral("No permission"));
    EXPECT_FALSE(view.retryButton()->isVisible());
    view.showEmpty(QStringLiteral("No stores available."));
    EXPECT_EQ(view.state(), StateView::State::Empty);
    view.showContent();
    // Visible here means really on screen, which works because the view was shown by the render
    // above. Going to the content also clears the last message.
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(view.message().isEmpty());
}

TEST_F(KitWidgetsTest, ReducedMotionLeavesAnimationsOut) {
    // Forces the setting, so the outcome doesn't depend on the machine the test runs on.
    KitMotion::setReducedMotion(true);
    EXPECT_TRUE(KitMotion::reducedMotion());
    QWidget banner;
    banner.hide();
    // Even without animation the call must still show the hidden widget; leaving out the motion
    // mustn't leave out the result.
    KitMotion::fadeSlideIn(&banner);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.graphicsEffect(), nullptr);
    ShimmerSkeleton still;
    kittest::render(&still, QSize(100, 40));
    EXPECT_FALSE(still.isSweeping());

    KitMotion::setReducedMotion(false);
    QWidget entering;
    entering.hide();
    KitMotion::fadeSlideIn(&entering, std::chrono::milliseconds(40));
    EXPECT_TRUE(entering.isVisible());
    // Read before the event loop runs again, while the entrance is still at its start.
    EXPECT_NE(entering.graphicsEffect(), nullptr);
    // The effect is dropped once the widget stands in place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return entering.graphicsEffect() == nullptr; }, 10000));
    ShimmerSkeleton sweeping;
    kittest::render(&sweeping, QSize(100, 40));
    EXPECT_TRUE(sweeping.isSweeping());
    // hide delivers the hide event before it returns, so the sweep has to be over without any
    // event processing.
    sweeping.hide();
    EXPECT_FALSE(sweeping.isSweeping()) << "a hidden skeleton costs nothing";
}

TEST_F(KitWidgetsTest, ThemeChangeCrossFadesShownWindows) {
    QWidget window;
    kittest::render(&window, QSize(200, 100));
    // Counts all widgets below the window, so a picture laid over it shows up as exactly one more.
    const int childrenBefore = int(window.findChildren<QWidget*>().size());
    bool changed = false;
    KitMotion::setReducedMotion(false);
    // The callback has to run before this returns: the flag is read right afterwards with no event
    // processing between.
    KitMotion::crossFadeWindows([&] {
        changed = true;
        kittest::applyTheme(ThemeMode::Dark, QStringLiteral("en"));
    });
    EXPECT_TRUE(changed) << "the change itself happens at once";
    EXPECT_EQ(int(window.findChildren<QWidget*>().size()), childrenBefore + 1)
        << "the old picture lies over it";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return int(window.findChildren<QWidget*>().size()) == childrenBefore; }, 10000));

    // With reduced motion the callback still runs but no overlay may be added, so the count is
    // compared at once and without a wait.
    KitMotion::setReducedMotion(true);
    changed = false;
    KitMotion::crossFadeWindows([&] { changed = true; });
    EXPECT_TRUE(changed);
    EXPECT_EQ(int(window.findChildren<QWidget*>().size()), childrenBefore);
}

} // namespace

TEST_F(KitWidgetsTest, ASidewaysRowLetsTheBackdropShowBehindItsChips) {
    // The page's own colour must show around the chips, not a band of the window colour.
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette red = page.palette();
    // Window is the role that automatic background filling paints with, so red appears wherever
    // nothing covers the page.
    red.setColor(QPalette::Window, Qt::red);
    page.setPalette(red);
    auto* column = new QVBoxLayout(&page);
    auto* row = new QWidget;
    auto* chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->addWidget(new ChoiceChip(QStringLiteral("All"), {}, row));
    chips->addStretch(1);
    QScrollArea* area = sidewaysRow(row, &page, 14);
    column->addWidget(area);
    column->addStretch(1);
    page.resize(600, 200);
    page.show();
    QApplication::processEvents();
    // QScrollArea switches automatic filling on for the widget it is given, so it has to be
    // switched off again afterwards or the row paints its own band.
    EXPECT_FALSE(row->autoFillBackground());
    // The third argument of sidewaysRow is extra height below or around the row: a row of 36
    // pixels would give an area of 50.
    EXPECT_EQ(area->height(), row->sizeHint().height() + 14);
    const QImage shot = page.grab().toImage();
    // Ten pixels in from the right end lies in the stretch after the one chip, well clear of it in
    // a left-to-right row.
    const QPoint besideTheChip = area->mapTo(&page, QPoint(area->width() - 10, 6));
    // The point is in logical pixels and the picture in device pixels; at a ratio of 2 the point
    // (590, 20) is read at (1180, 40).
    EXPECT_EQ(shot.pixelColor(besideTheChip * shot.devicePixelRatio()), QColor(Qt::red));
}

namespace {

// The largest difference of any channel between two pictures of one size.
int largestChannelDifference(const QImage& a, const QImage& b) {
    // Both are brought to the same format without premultiplied alpha, so the channels compare
    // like for like. The loops take their bounds from the first picture, so the second must not be
    // smaller.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            // Keeps the worst channel seen so far: (40, 140, 90) against (41, 138, 90) gives 2,
            // not the sum of 3.
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// Makes a picture of the given logical size: 180 by 64 at a scale of 1.5 becomes 270 by 96 pixels.
// The device pixel ratio lets painters go on using logical coordinates.
QImage backdrop(QSize size, qreal scale) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A coloured backdrop: a translucent surface copied with the wrong blending shows on it.
    image.fill(QColor(40, 140, 90));
    return image;
}

} // namespace

TEST_F(KitWidgetsTest, ACardsSurfaceCopiedFromItsDrawingIsTheSurfaceDrawnInPlace) {
    // Cards of one size share one drawing of their surface; whatever the look, the scale or
    // the order the cards are painted in, a card shows its own surface and no other's.
    struct Case {
        ThemeMode mode;
        GlassSurface surface;
        QColor tint;
        qreal scale;
    };
    const Case cases[] = {
        {ThemeMode::Light, GlassSurface::Regular, {}, 1},
        {ThemeMode::Light, GlassSurface::Thin, {}, 1},
        {ThemeMode::Light, GlassSurface::Thick, {}, 1},
        {ThemeMode::Light, GlassSurface::Tinted, QColor(200, 30, 30), 1},
        {ThemeMode::Light, GlassSurface::Tinted, QColor(30, 30, 200), 1},
        {ThemeMode::Light, GlassSurface::Clear, {}, 1},
        {ThemeMode::Dark, GlassSurface::Regular, {}, 1},
        {ThemeMode::Dark, GlassSurface::Tinted, QColor(200, 30, 30), 1},
        {ThemeMode::Light, GlassSurface::Regular, {}, 2},
        {ThemeMode::Dark, GlassSurface::Thin, {}, 1.5},
    };
    // One size for all cases is deliberate to the check: a shared drawing looked up by size alone
    // would show the red tint on the blue card.
    const QSize size(180, 64);
    for (const Case& c : cases) {
        kittest::applyTheme(c.mode, QStringLiteral("en"));
        GlassCard card(nullptr, c.surface);
        // A default QColor is invalid and stands for no tint, so those cards keep the tint they
        // were built with.
        if (c.tint.isValid())
            card.setTint(c.tint);
        card.resize(size);
        QImage expected = backdrop(size, c.scale);
        {
            // The inner block ends the painter before the picture is compared; a painter still
            // active on it would be in the way of reading it.
            QPainter painter(&expected);
            GlassCard::paintSurface(painter, QRectF(QPointF(0, 0), size), themeFor(&card),
                                    c.surface, c.tint, card.radius());
        }
        // The second pass paints a surface that has been drawn before, so a drawing kept from the
        // first pass has to look the same when it is used again.
        for (int pass = 0; pass < 2; ++pass) {
            QImage shown = backdrop(size, c.scale);
            // Naming DrawChildren alone leaves out DrawWindowBackground, which render would
            // otherwise include and which would cover the coloured backdrop.
            card.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
            // Blending the drawing as one picture rounds differently from blending each path.
            EXPECT_LE(largestChannelDifference(shown, expected), 2)
                << int(c.mode) << " " << int(c.surface) << " " << c.scale << " pass " << pass;
        }
    }
}

TEST_F(KitWidgetsTest, ASegmentsCopiedSurfaceLeavesItsOpenEdgesOpen) {
    const QSize size(160, 48);
    // Must stay equal to the fill in backdrop, or the last check of this test loses its meaning.
    const QColor green(40, 140, 90);
    for (const GlassSegment segment :
         {GlassSegment::Top, GlassSegment::Middle, GlassSegment::Bottom, GlassSegment::Whole}) {
        GlassCard card;
        card.setSegment(segment);
        card.resize(size);
        for (int pass = 0; pass < 2; ++pass) {
            QImage shown = backdrop(size, 1);
            card.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
            // Samples the middle column, away from the corners: row 0 against row 3 at the top,
            // and row 47 against row 44 at the bottom of the 48 rows.
            const QColor top = shown.pixelColor(size.width() / 2, 0);
            const QColor bottom = shown.pixelColor(size.width() / 2, size.height() - 1);
            const QColor side = shown.pixelColor(0, size.height() / 2);
            const bool topClosed = segment == GlassSegment::Top || segment == GlassSegment::Whole;
            const bool bottomClosed =
                segment == GlassSegment::Bottom || segment == GlassSegment::Whole;
            // An open edge shows the card's fill up to its last row, a closed one its border.
            const QColor belowTop = shown.pixelColor(size.width() / 2, 3);
            const QColor aboveBottom = shown.pixelColor(size.width() / 2, size.height() - 4);
            // Equal colours mean the fill runs on to the edge, different ones that a border lies
            // there. Middle must match at both ends, Whole at neither, and Top and Bottom at one
            // each.
            EXPECT_EQ(top == belowTop, !topClosed) << int(segment) << " pass " << pass;
            EXPECT_EQ(bottom == aboveBottom, !bottomClosed) << int(segment) << " pass " << pass;
            // The left edge keeps its border in every segment, so its pixel differs from the fill.
            EXPECT_NE(side, aboveBottom) << int(segment) << " pass " << pass;
            // A pixel still in the backdrop's colour would mean that the copied surface doesn't
            // reach the card's left edge.
            EXPECT_NE(side, green) << int(segment) << " pass " << pass;
        }
    }
}
