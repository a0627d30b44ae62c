/*
 * Renders the kit's icons to images and checks their pixels. Two tests walk the names from
 * kitIconNames(), so an icon added to that list is covered without a change here. The other two
 * use single icons to pin the chevron's direction, the colour, the disabled look and the result
 * for an unknown name.
 */
#include "design_system/kit_icons.h"
#include "kit_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(KitIcons, EveryIconDrawsSomething) {
    for (const QString& name : kitIconNames()) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = kitIconPixmap(name, Qt::black, 48).toImage();
        // A broken SVG body renders nothing at all.
        EXPECT_GT(kittest::opaquePixels(image), 30);
    }
}

TEST(KitIcons, DirectionalIconsMirrorInRightToLeft) {
    for (const QString& name : kitIconNames()) {
        SCOPED_TRACE(name.toStdString());
        const QImage ltr = kitIconPixmap(name, Qt::black, 48, Qt::LeftToRight).toImage();
        const QImage rtl = kitIconPixmap(name, Qt::black, 48, Qt::RightToLeft).toImage();
        if (isDirectionalKitIcon(name)) {
            EXPECT_LT(kittest::differingFraction(rtl, ltr.mirrored(true, false)), 0.002);
            // Without this lower bound, a symmetric icon marked as directional would pass the
            // mirror check above.
            EXPECT_GT(kittest::differingFraction(rtl, ltr), 0.01);
        } else {
            EXPECT_EQ(kittest::differingFraction(rtl, ltr), 0.0);
        }
    }
    // The loop would also pass if no name counted as directional, so two are pinned here.
    EXPECT_TRUE(isDirectionalKitIcon(QStringLiteral("chevron_forward")));
    EXPECT_TRUE(isDirectionalKitIcon(QStringLiteral("arrow_back")));
}

TEST(KitIcons, ForwardChevronPointsAlongTheReadingDirection) {
    // The tip of ">" is at the right in LTR and at the left in RTL.
    // Across the middle rows only the tip has ink.
    auto rightHeavy = [](const QImage& image) {
        // Rows 22 to 25 straddle the middle of a 48 pixel image, so this strip fits that size
        // only.
        return kittest::inkCentreX(image.copy(0, 22, 48, 4), QColor(0, 0, 0, 0)) >
               image.width() / 2.0;
    };
    const QImage ltr =
        kitIconPixmap(QStringLiteral("chevron_forward"), Qt::white, 48, Qt::LeftToRight).toImage();
    const QImage rtl =
        kitIconPixmap(QStringLiteral("chevron_forward"), Qt::white, 48, Qt::RightToLeft).toImage();
    EXPECT_TRUE(rightHeavy(ltr));
    EXPECT_FALSE(rightHeavy(rtl));
}

TEST(KitIcons, ColourAndStatesOfTheIcon) {
    const QImage red = kitIconPixmap(QStringLiteral("check"), QColor(255, 0, 0), 32).toImage();
    bool sawRed = false;
    for (int y = 0; y < red.height() && !sawRed; ++y)
        for (int x = 0; x < red.width(); ++x)
            if (qAlpha(red.pixel(x, y)) == 255) {
                // Only fully opaque pixels are compared, since blended edge pixels may round to
                // other values.
                EXPECT_EQ(qRed(red.pixel(x, y)), 255);
                EXPECT_EQ(qGreen(red.pixel(x, y)), 0);
                sawRed = true;
                break;
            }
    // If no pixel is fully opaque, the colour checks above never run.
    EXPECT_TRUE(sawRed);

    const QIcon icon = kitIcon(QStringLiteral("check"), Qt::black);
    ASSERT_FALSE(icon.isNull());
    auto maxAlpha = [](const QImage& image) {
        int a = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                a = qMax(a, qAlpha(image.pixel(x, y)));
        return a;
    };
    EXPECT_EQ(maxAlpha(icon.pixmap(32, QIcon::Normal).toImage()), 255);
    // Disabled must stay below 120 of 255, under half the normal peak.
    EXPECT_LT(maxAlpha(icon.pixmap(32, QIcon::Disabled).toImage()), 120);

    EXPECT_TRUE(kitIcon(QStringLiteral("no_such_icon"), Qt::black).isNull());
    EXPECT_FALSE(hasKitIcon(QStringLiteral("no_such_icon")));
}

} // namespace
