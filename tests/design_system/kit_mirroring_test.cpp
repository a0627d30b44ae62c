// Right to left: the kit's icons, chevrons and labels take the mirrored side; text that is
// written left to right (addresses, Latin names) does not pull them back.
#include "design_system/glass_list_tile.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "kit_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

namespace {

class KitMirroringTest : public ::testing::Test {
protected:
    void TearDown() override { kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar")); }
};

bool rightToLeft(const char* language) {
    return layoutDirectionForLanguage(QString::fromLatin1(language)) == Qt::RightToLeft;
}

// The icon button QLineEdit made for an action, found by the action's tooltip.
QToolButton* iconButton(const KitTextField& field, const QString& toolTip) {
    for (auto* button : field.lineEdit()->findChildren<QToolButton*>())
        if (button->defaultAction() && button->defaultAction()->toolTip() == toolTip &&
            button->isVisible())
            return button;
    return nullptr;
}

// Where the leading icon and the eye sit: -1 on the left half of the edit, +1 on the right.
struct IconSides {
    int leading = 0;
    int eye = 0;
};

IconSides iconSides(KitTextField& field) {
    kittest::render(&field, QSize(320, 90));
    const int middle = field.lineEdit()->width() / 2;
    IconSides sides;
    const QToolButton* leading = iconButton(field, QString());
    const QToolButton* eye =
        iconButton(field, field.isTextHidden() ? QStringLiteral("show") : QStringLiteral("hide"));
    if (leading)
        sides.leading = leading->geometry().center().x() < middle ? -1 : 1;
    if (eye)
        sides.eye = eye->geometry().center().x() < middle ? -1 : 1;
    return sides;
}

TEST_F(KitMirroringTest, TextFieldIconsTakeTheSidesOfTheReadingDirection) {
    struct Case {
        const char* language;
        bool leftToRightText; // e-mail, password and codes are written left to right
    };
    const Case cases[] = {{"ar", false}, {"ar", true}, {"ur", true}, {"en", false}, {"en", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.leftToRightText ? " ltr text" : ""));
        kittest::applyTheme(ThemeMode::Light, QString::fromLatin1(c.language));
        KitTextField field(QStringLiteral("Password"));
        field.setLeadingIcon(QStringLiteral("lock"));
        field.setPasswordToggle(true, QStringLiteral("show"), QStringLiteral("hide"));
        field.setLeftToRight(c.leftToRightText);
        field.setText(QStringLiteral("secret"));
        const IconSides sides = iconSides(field);
        // Leading is the right in right to left; the eye sits at the other end.
        const int leadingSide = rightToLeft(c.language) ? 1 : -1;
        EXPECT_EQ(sides.leading, leadingSide);
        EXPECT_EQ(sides.eye, -leadingSide);
        // The text itself keeps its own direction.
        EXPECT_EQ(field.lineEdit()->layoutDirection(),
                  c.leftToRightText ? Qt::LeftToRight
                                    : layoutDirectionForLanguage(QString::fromLatin1(c.language)));
    }
}

// A language change moves the icons of a field that already shows, and the moved eye still
// shows and hides the text.
TEST_F(KitMirroringTest, TextFieldIconsFollowADirectionChange) {
    for (bool leftToRightText : {false, true}) {
        SCOPED_TRACE(leftToRightText ? "ltr text" : "text in the reading direction");
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("en"));
        KitTextField field(QStringLiteral("Password"));
        field.setLeadingIcon(QStringLiteral("lock"));
        field.setPasswordToggle(true, QStringLiteral("show"), QStringLiteral("hide"));
        field.setLeftToRight(leftToRightText);
        EXPECT_EQ(iconSides(field).leading, -1);
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
        IconSides sides = iconSides(field);
        EXPECT_EQ(sides.leading, 1);
        EXPECT_EQ(sides.eye, -1);
        QToolButton* eye = iconButton(field, QStringLiteral("show"));
        ASSERT_NE(eye, nullptr);
        eye->click();
        EXPECT_FALSE(field.isTextHidden());
        sides = iconSides(field);
        EXPECT_EQ(sides.eye, -1) << "the crossed-out eye stays where the eye was";
        QToolButton* crossed = iconButton(field, QStringLiteral("hide"));
        ASSERT_NE(crossed, nullptr);
        crossed->click();
        EXPECT_TRUE(field.isTextHidden());
    }
}

TEST_F(KitMirroringTest, ButtonIconStaysBesideItsText) {
    // The button's own direction counts, not the application's: the commissary sheets are
    // right to left in every language.
    struct Case {
        const char* language;
        const char* text;
        std::optional<Qt::LayoutDirection> own;
    };
    const Case cases[] = {{"ar", "تسجيل الدخول", {}},
                          {"ur", "لاگ ان کریں", {}},
                          {"ur", "Sign in", {}},
                          {"en", "Sign in", {}},
                          {"en", "Dispatch", Qt::RightToLeft},
                          {"en", "إرسال الشحنة", Qt::RightToLeft},
                          {"ar", "تسجيل الدخول", Qt::LeftToRight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.text + (c.own ? " own direction" : ""));
        kittest::applyTheme(ThemeMode::Light, QString::fromLatin1(c.language));
        // The text in pure green, the icon in the filled variant's white on violet, so that
        // each can be found in the picture.
        KitButton button(QString::fromUtf8(c.text), ButtonVariant::Filled, QStringLiteral("login"));
        if (c.own)
            button.setLayoutDirection(*c.own);
        const bool rtl = c.own ? *c.own == Qt::RightToLeft : rightToLeft(c.language);
        button.setStyleSheet(QStringLiteral("QPushButton { color: rgb(0, 255, 0); }"));
        const QImage image = kittest::render(&button, QSize(340, 50));
        const kittest::Extent text = kittest::extentOf(
            image, [](QRgb p) { return qGreen(p) > 160 && qRed(p) < 110 && qBlue(p) < 110; });
        const kittest::Extent icon = kittest::extentOf(
            image, [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; });
        ASSERT_FALSE(text.isEmpty());
        ASSERT_FALSE(icon.isEmpty());
        // The icon leads: on the right of the text in right to left, a few pixels away.
        const int gap = rtl ? icon.left - text.right : text.left - icon.right;
        EXPECT_GT(gap, 0) << "icon " << icon.left << ".." << icon.right << ", text " << text.left
                          << ".." << text.right;
        EXPECT_LE(gap, 10) << "icon " << icon.left << ".." << icon.right << ", text " << text.left
                           << ".." << text.right;
        // Together they sit in the middle of the button.
        const int left = std::min(text.left, icon.left);
        const int right = std::max(text.right, icon.right);
        EXPECT_LE(std::abs(left - (image.width() - 1 - right)), 6) << left << ".." << right;
    }
}

TEST_F(KitMirroringTest, DropDownChevronSitsAtTheTrailingEdge) {
    for (const char* language : {"ar", "ur", "en"}) {
        SCOPED_TRACE(language);
        kittest::applyTheme(ThemeMode::Light, QString::fromLatin1(language));
        QComboBox box;
        box.addItem(QString());
        const QImage image = kittest::render(&box, QSize(300, 56));
        QStyleOptionComboBox option;
        option.initFrom(&box);
        const QRect arrow = box.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxArrow, &box);
        const bool rtl = rightToLeft(language);
        EXPECT_EQ(arrow.center().x() < box.width() / 2, rtl)
            << "arrow " << arrow.left() << ".." << arrow.right();
        // Without text the chevron is the only ink besides the symmetric border.
        const double ink = kittest::inkCentreX(image, image.pixel(150, 28));
        ASSERT_GE(ink, 0);
        EXPECT_EQ(ink < box.width() / 2.0, rtl) << "ink centre " << ink;
    }
}

// Left and right ends of a label's text in its own coordinates.
// How far the text of `label` stays from the edge it should keep to: the leading edge of the
// reading direction, or the trailing one.
int distanceFromEdge(QLabel* label, bool trailing = false) {
    const kittest::Extent text = kittest::textExtentOf(label);
    if (text.isEmpty())
        return 1000;
    const bool right = (label->layoutDirection() == Qt::RightToLeft) != trailing;
    return right ? label->width() - 1 - text.right : text.left;
}

// Qt aligns a plain label by its text's own direction, so without an explicit side a Latin
// name in a right-to-left card would sit at the left, away from the Arabic around it.
TEST_F(KitMirroringTest, LatinTextKeepsToTheReadingEdgeOfItsCard) {
    for (const char* language : {"ar", "ur", "en"}) {
        SCOPED_TRACE(language);
        kittest::applyTheme(ThemeMode::Light, QString::fromLatin1(language));

        GlassTopBar bar(QStringLiteral("Kavlora"));
        kittest::render(&bar, QSize(380, 64));
        EXPECT_LE(distanceFromEdge(bar.titleLabel()), 3) << "top bar title";

        KitTextField field(QStringLiteral("Email address"));
        field.setLeftToRight(true);
        field.setErrorText(QStringLiteral("Required"));
        kittest::render(&field, QSize(380, 110));
        EXPECT_LE(distanceFromEdge(field.labelWidget()), 3) << "field label";
        QLabel* footer = field.findChildren<QLabel*>().last();
        EXPECT_LE(distanceFromEdge(footer), 3) << "error line";
        // The counter keeps to the trailing edge, digits and all.
        field.setErrorText({});
        field.setMaxLength(40);
        field.setCounterVisible(true);
        kittest::render(&field, QSize(380, 110));
        EXPECT_EQ(footer->text(), QStringLiteral("0/40"));
        EXPECT_LE(distanceFromEdge(footer, true), 3) << "counter";

        for (const auto& [title, subtitle] :
             {std::pair{"Mivoro Café", "المدير العام"}, {"سارة أحمد", "Platform Admin"}}) {
            SCOPED_TRACE(std::string(title) + " / " + subtitle);
            GlassListTile tile(QStringLiteral("storefront"), QString::fromUtf8(title),
                               QString::fromUtf8(subtitle));
            kittest::render(&tile, QSize(380, 84));
            EXPECT_LE(distanceFromEdge(tile.titleLabel()), 3) << "tile title";
            EXPECT_LE(distanceFromEdge(tile.subtitleLabel()), 3) << "tile subtitle";
        }
    }
}

// The side is taken again when the language changes under a bar that is already shown.
TEST_F(KitMirroringTest, LabelSideFollowsADirectionChange) {
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("en"));
    GlassTopBar bar(QStringLiteral("Kavlora"));
    kittest::render(&bar, QSize(380, 64));
    const kittest::Extent before = kittest::textExtentOf(bar.titleLabel());
    EXPECT_LE(distanceFromEdge(bar.titleLabel()), 3);
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
    kittest::render(&bar, QSize(380, 64));
    EXPECT_EQ(bar.titleLabel()->layoutDirection(), Qt::RightToLeft);
    EXPECT_LE(distanceFromEdge(bar.titleLabel()), 3);
    EXPECT_GT(kittest::textExtentOf(bar.titleLabel()).left, before.right)
        << "the title did not move";
}

} // namespace
