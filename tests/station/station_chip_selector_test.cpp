// The approved-station items read from service maps, and their chips.
#include "design_system/choice_chip.h"
#include "shared/errors.h"
#include "station/station_api.h"
#include "station/station_chip_selector.h"

#include <gtest/gtest.h>

namespace {

TEST(StationItem, ReadsTheServiceMap) {
    // A fractional id is cut to its whole part, so 12.9 reads as 12. A missing or null id becomes
    // 0, and so does 1e300, which no 64-bit integer can hold. Unknown fields are ignored.
    const struct {
        const char* json;
        qint64 id;
        const char* name;
        const char* branch;
    } cases[] = {
        {R"({"id": 12, "name": "Front", "branch_name": "Main", "extra": 1})", 12, "Front", "Main"},
        {R"({"id": 12.9})", 12, "", ""},
        {R"({"id": null, "name": null, "branch_name": null})", 0, "", ""},
        {R"({"name": "x"})", 0, "x", ""},
        {R"({"id": 1e300})", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const StationItem item = StationItem::fromJson(Json::parse(c.json));
        EXPECT_EQ(item.id, c.id);
        EXPECT_EQ(item.name, QString::fromUtf8(c.name));
        EXPECT_EQ(item.branchName, QString::fromUtf8(c.branch));
    }
    // Null falls back to a default, but a value of the wrong type throws, as does a map that is
    // really an array.
    for (const char* bad : {R"({"id": "12"})", R"({"id": 1, "name": 5})", "[1]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StationItem::fromJson(Json::parse(bad)), TypeError);
    }
    // Ids of 0 and below are dropped, so an entry whose id was missing never becomes a chip.
    const auto list =
        StationItem::listFrom({Json::parse(R"({"id": 0})"), Json::parse(R"({"id": -3})"),
                               Json::parse(R"({"id": 5, "name": "B"})")});
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, 5);
}

TEST(StationChipSelector, MarksTheTypedStationAndReportsTaps) {
    const QList<StationItem> stations{{12, QStringLiteral("Front"), QStringLiteral("Main")},
                                      {13, QStringLiteral("Back"), QStringLiteral("Mall")}};
    qint64 tapped = 0;
    // The selection is the text as typed, and its surrounding spaces must not stop it from
    // matching 13. The callback writes to tapped, which is declared first and so outlives the
    // selector.
    StationChipSelector selector(stations, QStringLiteral(" 13 "), [&](qint64 id) { tapped = id; });
    auto* front = selector.findChild<ChoiceChip*>(QStringLiteral("StationChip12"));
    auto* back = selector.findChild<ChoiceChip*>(QStringLiteral("StationChip13"));
    ASSERT_TRUE(front && back);
    EXPECT_EQ(front->text(), QStringLiteral("#12 Front (Main)"));
    EXPECT_EQ(back->iconName(), QStringLiteral("tablet"));
    EXPECT_TRUE(back->isChecked());
    EXPECT_TRUE(front->iconName().isEmpty());
    front->click();
    EXPECT_EQ(tapped, 12);
    // Both chips must follow the new number: the front one gains the icon and the back one loses
    // its check.
    selector.setSelectedId(QStringLiteral("12"));
    EXPECT_EQ(front->iconName(), QStringLiteral("tablet"));
    EXPECT_FALSE(back->isChecked());
}

} // namespace
