// The demo commissary's analytics per period and its daily counts, driven through the real
// screen.
#include "commissary/commissary_screen.h"
#include "platform/preferences.h"
#include "shared/async.h"
#include "support/demo_commissary_routes.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QDate>
#include <QSet>
#include <gtest/gtest.h>

// Opens the real commissary screen on a fake service that has the demo routes installed, walks it
// through the periods and then submits a daily count. Each step waits for the screen to finish
// loading before its dashboard is read, as the data arrives asynchronously. The spend of each
// period is kept in a map and compared once the walk is over. The count is then checked through a
// fresh load, so it has to have reached the demo's stored stock.
TEST(CommissaryDemoRoutes, AnalyticsFollowThePeriodAndACountBecomesTheBookStock) {
    FakeService service;
    installCommissaryDemo(service, demoOnlyAccount("demo-officer-token", 14, "كرار مسؤول العهدة",
                                                   "commissary_officer"));
    MobileSession session;
    session.token = QStringLiteral("demo-officer-token");
    session.userId = 14;
    session.cafeId = 1;
    CommissaryScreen screen(session, service.origin(), false, Preferences::open(QString()));
    screen.resize(1000, 800);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }, std::chrono::seconds(30)));

    // Each period has figures of its own, with every list filled for "all".
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    QMap<QString, qint64> spends;
    // The last entry is yesterday written as a date, which must give the same figures as the word.
    for (const QString& period : {QString("all"), QString("today"), QString("yesterday"),
                                  QString("week"), QString("month"), yesterday}) {
        SCOPED_TRACE(period.toStdString());
        screen.changePeriod(period);
        ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(screen.dashboard()->analytics);
        // A reference into the current dashboard, used only before the next period change loads
        // another one.
        const CommissaryAnalytics& a = *screen.dashboard()->analytics;
        if (period == "all") {
            EXPECT_FALSE(a.byType.isEmpty());
            EXPECT_FALSE(a.topSuppliers.isEmpty());
            EXPECT_FALSE(a.topItems.isEmpty());
            EXPECT_FALSE(a.recentProcurements.isEmpty());
            EXPECT_FALSE(a.byBranch.isEmpty());
            EXPECT_FALSE(a.byDriver.isEmpty());
            EXPECT_FALSE(a.recentManifests.isEmpty());
        }
        spends[period] = a.totalSpend;
    }
    const QSet<qint64> distinct = {spends["all"], spends["today"], spends["yesterday"],
                                   spends["week"]};
    // A set drops equal values, so a size of 4 means that no two of these periods share a total.
    EXPECT_EQ(distinct.size(), 4);
    EXPECT_EQ(spends[yesterday], spends["yesterday"]);
    // The month is only bounded, between today's spend and the total, because its figure may
    // coincide with another period's.
    EXPECT_GE(spends["month"], spends["today"]);
    EXPECT_LE(spends["month"], spends["all"]);

    // A count of the first item at the central kitchen is its book stock from then on.
    const CommissaryItem item = screen.dashboard()->items.first();
    Json form = {{"location_id", 1},
                 {"audit_date", "2025-03-07"},
                 {"shift", "full_day"},
                 {"items", Json::array({{{"item_id", item.id},
                                         {"actual_closing_base", item.baseStockAt(1) - 3},
                                         {"waste_recorded_base", 1.0},
                                         {"variance_reason", "تلف"}}})}};
    bool ended = false;
    // Connected before the count is submitted, so that the signal can't be missed.
    QObject::connect(&screen, &CommissaryScreen::writeEnded, &screen, [&] { ended = true; });
    fireAndForget(screen.submitDailyAudit(form), "test");
    ASSERT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(30)));
    screen.changePeriod("all");
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }, std::chrono::seconds(30)));
    // The counted figure, three below the old one, replaces the stock at location 1, and the
    // recorded waste of 1 is not taken off again. Location 2 must stay as it was.
    EXPECT_DOUBLE_EQ(screen.dashboard()->items.first().baseStockAt(1), item.baseStockAt(1) - 3);
    EXPECT_DOUBLE_EQ(screen.dashboard()->items.first().baseStockAt(2), item.baseStockAt(2));
}
