/*
 * Checks that the theme's colours, fonts and text direction reach what is painted. Some tests
 * compare the values returned by kaveloraTheme and kaveloraFont; others apply a theme, render a
 * widget into an image and read its pixels. Widgets take their look from application-wide state,
 * so applyTheme comes before a widget is built, except where the switch itself is under test. The
 * fixture goes back to Light and Arabic after each test, so that later tests start from a known
 * state.
 */
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_text_field.h"
#include "design_system/liquid_glass_background.h"
#include "kit_test_support.h"
#include "support/text_contrast.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Expected colours of one appearance. The opaque ones are 0xAARRGGBB values; the last three are
// translucent and carry an alpha out of 255, such as 20 for the light field border, about 8
// percent black.
struct ThemeCase {
    ThemeMode mode;
    QRgb primary, page, card, fieldFill;
    QColor fieldBorder, cardBorder, fieldLabel;
};

class KaveloraThemeTest : public ::testing::Test {
protected:
    void TearDown() override { kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar")); }
};

TEST_F(KaveloraThemeTest, PaletteCarriesTheColoursOfEachAppearance) {
    const ThemeCase cases[] = {
        {ThemeMode::Light, 0xFF5945CE, 0xFFF6F7FB, 0xFFFFFFFF, 0xFFFFFFFF, QColor(0, 0, 0, 20),
         QColor(0, 0, 0, 13), QColor(0, 0, 0, 138)},
        {ThemeMode::Dark, 0xFF8C7AFF, 0xFF090A0F, 0xFF12141C, 0xFF161924, QColor(255, 255, 255, 26),
         QColor(255, 255, 255, 20), QColor(255, 255, 255, 153)},
    };
    for (const ThemeCase& c : cases) {
        SCOPED_TRACE(c.mode == ThemeMode::Dark ? "dark" : "light");
        const KaveloraTheme& theme = kaveloraTheme(c.mode);
        const QPalette p = theme.palette();
        // Pins which palette role carries which theme colour: AlternateBase is the card and Base
        // the field fill. Moving a colour to another role fails here even if the colour itself is
        // unchanged.
        EXPECT_EQ(p.color(QPalette::Highlight).rgba(), c.primary);
        EXPECT_EQ(p.color(QPalette::Window).rgba(), c.page);
        EXPECT_EQ(p.color(QPalette::AlternateBase).rgba(), c.card);
        EXPECT_EQ(p.color(QPalette::Base).rgba(), c.fieldFill);
        // Compared as 8-bit rgba, because QColor's own comparison also looks at the colour spec
        // and the 16-bit channels.
        EXPECT_EQ(theme.fieldBorder.rgba(), c.fieldBorder.rgba());
        EXPECT_EQ(theme.cardBorder.rgba(), c.cardBorder.rgba());
        EXPECT_EQ(theme.fieldLabel.rgba(), c.fieldLabel.rgba());
        EXPECT_EQ(theme.fieldRadius, 16);
        EXPECT_EQ(theme.cardRadius, 22);
        // A widget painted in this palette is recognised as this appearance.
        EXPECT_EQ(isDarkPalette(p), c.mode == ThemeMode::Dark);
    }
}

TEST_F(KaveloraThemeTest, LanguageChoosesDirectionAndFamily) {
    struct Case {
        QString language;
        Qt::LayoutDirection direction;
        QString family;
    };
    const Case cases[] = {
        {QStringLiteral("ar"), Qt::RightToLeft, QStringLiteral("Noto Sans Arabic")},
        {QStringLiteral("ur"), Qt::RightToLeft, QStringLiteral("Noto Naskh Arabic")},
        {QStringLiteral("en"), Qt::LeftToRight, QStringLiteral("Noto Sans")},
        // Anything else counts as Arabic.
        {QStringLiteral("fr"), Qt::RightToLeft, QStringLiteral("Noto Sans Arabic")},
        {QString(), Qt::RightToLeft, QStringLiteral("Noto Sans Arabic")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        kittest::applyTheme(ThemeMode::Light, c.language);
        EXPECT_EQ(QGuiApplication::layoutDirection(), c.direction);
        EXPECT_EQ(fontFamiliesForLanguage(c.language).first(), c.family);
        QLabel label;
        EXPECT_EQ(label.layoutDirection(), c.direction);
        // QFontInfo names the font the system really matched, whereas QFont repeats the family
        // asked for. A font that is not installed therefore fails here, while the check on the
        // list of families still passes.
        EXPECT_EQ(QFontInfo(label.font()).family(), c.family)
            << "the family is not installed or not chosen";
    }
}

// The letters the screens show must come from the chosen family, not from a fall-back that
// draws boxes: every Arabic letter, and the Urdu letters DejaVu lacks.
TEST_F(KaveloraThemeTest, ChosenFamiliesCoverTheLettersShown) {
    struct Case {
        QString language;
        QString text;
    };
    const Case cases[] = {
        {QStringLiteral("ar"),
         QStringLiteral("أهلًا بك في كافلورا سجّل الدخول للوصول إلى حسابك ومتاجرك ؤئةظضغذثخ")},
        {QStringLiteral("ur"), QStringLiteral("ہےںۓٹڈڑژکگی")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const QFont font = kaveloraFont(c.language, 16);
        const QFontMetrics fm(font);
        for (const uint ucs : c.text.toUcs4()) {
            // Spaces draw nothing, and combining marks such as the shadda in the Arabic text are
            // left out, so the check is on letters.
            if (QChar::isSpace(ucs) || QChar::category(ucs) == QChar::Mark_NonSpacing)
                continue;
            EXPECT_TRUE(fm.inFontUcs4(ucs)) << "U+" << std::hex << ucs << " missing from "
                                            << QFontInfo(font).family().toStdString();
        }
    }
}

// Shaping joins the letters: letters next to each other take their joined forms, so the
// glyphs of "ببب" are not three copies of the letter alone. Boxes or unshaped text would be.
TEST_F(KaveloraThemeTest, ArabicTextIsShapedIntoJoinedForms) {
    // Lays the text out on one line and joins the glyph indexes of its runs. Without a created
    // line there would be no glyphs to return.
    auto glyphsOf = [](const QString& text, const QFont& font) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> glyphs;
        for (const QGlyphRun& run : layout.glyphRuns())
            glyphs += run.glyphIndexes();
        return glyphs;
    };
    for (const QString& language : {QStringLiteral("ar"), QStringLiteral("ur")}) {
        SCOPED_TRACE(language.toStdString());
        const QFont font = kaveloraFont(language, 18);
        const QList<quint32> alone = glyphsOf(QStringLiteral("ب"), font);
        const QList<quint32> joined = glyphsOf(QStringLiteral("ببب"), font);
        ASSERT_FALSE(alone.isEmpty());
        // Index 0 is the glyph a font uses for characters it lacks.
        for (quint32 glyph : alone + joined)
            EXPECT_NE(glyph, 0u) << "no glyph: the letter would show as a box";
        // Repeats the whole list for one letter, since a font may build a letter from more than
        // one glyph. If the letter alone gives [a, b], unshaped text would give [a, b, a, b, a,
        // b].
        EXPECT_NE(joined, alone + alone + alone) << "the letters are not in their joined forms";
    }
}

TEST_F(KaveloraThemeTest, GradientBackdropFollowsTheAppearance) {
    struct Case {
        ThemeMode mode;
        QRgb top, bottom, base;
    };
    const Case cases[] = {{ThemeMode::Light, 0xFFF8FAFC, 0xFFE8ECF2, 0xFFF6F8FA},
                          {ThemeMode::Dark, 0xFF0D1117, 0xFF06080C, 0xFF090C10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode == ThemeMode::Dark ? "dark" : "light");
        // The background below is built without a mode, so the colours it paints come from the
        // theme applied here; baseColor is told the appearance as an argument instead.
        kittest::applyTheme(c.mode, QStringLiteral("en"));
        EXPECT_EQ(LiquidGlassBackground::baseColor(c.mode == ThemeMode::Dark).rgba(), c.base);
        LiquidGlassBackground background;
        const QImage image = kittest::render(&background, QSize(40, 400));
        // Rows 0 and 399 are the first and last of the 400, where the gradient must show its end
        // colours exactly.
        EXPECT_EQ(image.pixel(20, 0), c.top);
        EXPECT_EQ(image.pixel(20, 399), c.bottom);
        // Vertical only: a row has one colour.
        EXPECT_EQ(image.pixel(0, 200), image.pixel(39, 200));
    }
}

// The error border comes from a dynamic property that only a re-polish brings into effect.
TEST_F(KaveloraThemeTest, FieldErrorShowsTheErrorBorder) {
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("en"));
    QLineEdit field;
    const QImage normal = kittest::render(&field, QSize(200, 56));
    setFieldError(&field, true);
    const QImage error = kittest::render(&field, QSize(200, 56));
    // The left edge at half of the 56 pixels, on the straight part of the border between the
    // rounded corners.
    const QRgb edge = error.pixel(0, 28);
    EXPECT_GT(qRed(edge), 200);
    EXPECT_LT(qGreen(edge), 140);
    // A neutral border has nearly equal red and green, so a difference under 30 rules out a red
    // tint.
    EXPECT_LT(qRed(normal.pixel(0, 28)) - qGreen(normal.pixel(0, 28)), 30)
        << "no red border without the error";
    setFieldError(&field, false);
    const QImage cleared = kittest::render(&field, QSize(200, 56));
    // Exact equality, because clearing the error has to take effect on screen too, or the red
    // would stay.
    EXPECT_EQ(cleared.pixel(0, 28), normal.pixel(0, 28));
}

} // namespace

// A colour given in one appearance, read in the other: theme colours move to their
// counterpart (keeping their opacity), anything else stays as given.
TEST_F(KaveloraThemeTest, ColoursFollowTheAppearance) {
    const KaveloraTheme& light = kaveloraTheme(ThemeMode::Light);
    const KaveloraTheme& dark = kaveloraTheme(ThemeMode::Dark);
    struct Case {
        const char* what;
        QColor given;
        const KaveloraTheme& shownIn;
        QColor expected;
    };
    // Opacity is kept while the colour moves: the dark primary at 0.15 becomes the light primary
    // at 0.15. White stays because it names no single role; in the light palette both the card and
    // the field fill are white. Amber is no theme colour and passes through.
    const Case cases[] = {
        {"dark muted text on light", dark.onSurfaceMuted, light, light.onSurfaceMuted},
        {"light primary on dark", light.primary, dark, dark.primary},
        {"tinted primary keeps its opacity", KaveloraTheme::withOpacity(dark.primary, 0.15), light,
         KaveloraTheme::withOpacity(light.primary, 0.15)},
        {"dark card on light", dark.card, light, light.card},
        {"dark error on light", dark.error, light, light.error},
        {"own appearance stays", light.onSurface, light, light.onSurface},
        {"an accent of its own stays", QColor::fromRgba(KitColors::amber), light,
         QColor::fromRgba(KitColors::amber)},
        {"white is not told apart", QColor(Qt::white), dark, QColor(Qt::white)},
        {"invalid stays invalid", QColor(), dark, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(followTheme(c.given, c.shownIn), c.expected);
    }
}

// Widgets built in one appearance with copies of its colours (a palette, a text colour, a
// kit icon) show the other appearance's colours once the application switches.
TEST_F(KaveloraThemeTest, AnAppearanceChangeMovesTheColoursOfWidgetsOnScreen) {
    kittest::applyTheme(ThemeMode::Dark, QStringLiteral("en"));
    const KaveloraTheme& dark = kaveloraTheme(ThemeMode::Dark);
    const KaveloraTheme& light = kaveloraTheme(ThemeMode::Light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* byPalette = new QLabel(QStringLiteral("role"));
    // The palette set on the label holds a copy of the dark colour, so a new application palette
    // alone would not replace it. The switch has to recolour the widget.
    QPalette muted = byPalette->palette();
    muted.setColor(QPalette::WindowText, dark.onSurfaceMuted);
    byPalette->setPalette(muted);
    auto* byColour = new QLabel(QStringLiteral("title"));
    setTextColor(byColour, KaveloraTheme::withOpacity(dark.onSurface, 0.6));
    auto* icon = new KitIconView(QStringLiteral("person"), 24);
    icon->setColor(dark.primary);
    // The control case: amber has no counterpart in the other appearance, so the switch must leave
    // it alone.
    auto* fixed = new QLabel(QStringLiteral("amber"));
    setTextColor(fixed, QColor::fromRgba(KitColors::amber));
    // The casts give the list one element type; QLabel and KitIconView pointers could not be
    // deduced together.
    for (QWidget* w : {static_cast<QWidget*>(byPalette), static_cast<QWidget*>(byColour),
                       static_cast<QWidget*>(icon), static_cast<QWidget*>(fixed)})
        column->addWidget(w);
    kittest::render(&window);

    kittest::applyTheme(ThemeMode::Light, QStringLiteral("en"));
    // Lets events posted by the theme change arrive before the colours are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(byPalette->palette().color(QPalette::WindowText), light.onSurfaceMuted);
    // This role was not set by hand, so it must come from the new application palette even though
    // the label has a palette of its own.
    EXPECT_EQ(byPalette->palette().color(QPalette::Window), light.pageBackground);
    EXPECT_EQ(byColour->palette().color(QPalette::WindowText),
              KaveloraTheme::withOpacity(light.onSurface, 0.6));
    EXPECT_EQ(icon->color(), light.primary);
    EXPECT_EQ(fixed->palette().color(QPalette::WindowText), QColor::fromRgba(KitColors::amber));
}

// Texts on the kit's buttons as painted, in both appearances: the filled destructive button is
// the destructive red with white text (the ratio that red gives), every other variant reads
// 4.5:1 on its own ground.
TEST_F(KaveloraThemeTest, ButtonTextsReadOnTheirGroundsInBothAppearances) {
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        kittest::applyTheme(mode, QStringLiteral("ar"));
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        // Kept out of the list of others because white on this red gives about 3.8:1, below the
        // 4.5 asked of them.
        auto* danger = new KitButton(QStringLiteral("إرسال طلب حذف الحساب"), ButtonVariant::Filled,
                                     QStringLiteral("delete"));
        danger->setDanger(true);
        column->addWidget(danger);
        QList<KitButton*> others;
        for (const ButtonVariant variant : {ButtonVariant::Filled, ButtonVariant::Tonal,
                                            ButtonVariant::Outlined, ButtonVariant::Text}) {
            others << new KitButton(QStringLiteral("تأكيد الاستلام"), variant);
            column->addWidget(others.last());
        }
        auto* dangerText = new KitButton(QStringLiteral("حذف"), ButtonVariant::Text);
        dangerText->setDanger(true);
        others << dangerText;
        column->addWidget(dangerText);
        // This render lays the page out; the button positions and sizes used by readingOf are
        // valid only after it.
        const QImage picture = kittest::render(&page, QSize(360, 400));
        // Cuts 8 pixels off the left and right and 6 off the top and bottom, to keep borders and
        // corners out of the reading. A 100x40 button is read over 84x28.
        const auto readingOf = [&](KitButton* button) {
            return contrast::read(
                picture, QRect(button->mapTo(&page, QPoint(8, 6)), button->size() - QSize(16, 12)));
        };
        const std::optional<contrast::Reading> red = readingOf(danger);
        ASSERT_TRUE(red);
        EXPECT_TRUE(contrast::near(red->background, 0xFFEF4444, 2)) << std::hex << red->background;
        EXPECT_TRUE(contrast::near(red->text, 0xFFFFFFFF, 2)) << std::hex << red->text;
        EXPECT_NEAR(red->ratio, contrast::ratio(0xFFEF4444, 0xFFFFFFFF), 0.1);
        for (KitButton* button : others) {
            const std::optional<contrast::Reading> reading = readingOf(button);
            ASSERT_TRUE(reading);
            EXPECT_GE(reading->ratio, 4.5) << int(button->variant()) << " #" << std::hex
                                           << reading->text << " on #" << reading->background;
        }
    }
}
