// A translated list entry is a link only once it has an action.
#include "app/translated_tile.h"
#include "design_system/kit_icon_view.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(TranslatedTile, WithoutAnActionItIsInert) {
    TranslatedTile tile(QStringLiteral("system_update"), QStringLiteral("إدارة الإصدارات"),
                        QStringLiteral("Release management"));
    tile.resize(320, 64);
    // isVisible() is true only when the parents are shown too. Without this call the
    // hidden-chevron check would pass for the wrong reason, and the visible one below could not
    // hold.
    tile.show();
    EXPECT_EQ(tile.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tile.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(tile.chevron()->isVisible());

    int runs = 0;
    tile.setAction([&] { ++runs; });
    EXPECT_EQ(tile.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(tile.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(tile.chevron()->isVisible());
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.rect().center());
    EXPECT_EQ(runs, 1);

    // An empty function takes the action away, so the change works in both directions on a live
    // tile.
    tile.setAction({});
    EXPECT_EQ(tile.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(tile.chevron()->isVisible());
}
