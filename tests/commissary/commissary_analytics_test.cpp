// The commissary's analytics: period requests through the screen against the loopback fake,
// the derived figures and labels, and the driver drill-down.
#include "commissary/commissary_analytics_view.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary_test_support.h"
#include "design_system/choice_chip.h"
#include "design_system/date_picker.h"
#include "design_system/elided_label.h"
#include "design_system/glass_card.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_test_support.h"
#include "design_system/linear_progress.h"
#include "platform/preferences.h"
#include "platform/url_opener.h"
#include "support/fake_service.h"
#include "support/glyph_order.h"
#include "support/recording_url_opener.h"
#include "support/ui_wait.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace commissaryTest;

namespace {

// The fixture registers the fake answers under these two paths, and the request counts look them
// up by the same strings, so both uses have to stay on the same constant.
const std::string kDashboard = "/api/v1/commissary/dashboard";
const std::string kExport = "/api/v1/commissary/export-daily";

// Builds one manifest as the service would send it. A null driver leaves the "driver" key out
// altogether instead of sending an empty name. The default empty line list carries no variance or
// damage, so only the status can then mark the trip as faulty.
Json manifest(long id, const char* status, const char* driver, Json lines = Json::array(),
              const char* created = "2025-03-07T09:30:00.000000Z") {
    Json m = {{"id", id},
              {"manifest_no", "MF-" + std::to_string(id)},
              {"status", status},
              {"source_location", {{"name", "المطبخ المركزي"}}},
              {"dest_location", {{"name", "فرع المنصور"}}},
              {"created_at", created},
              {"items", std::move(lines)}};
    if (driver)
        m["driver"] = {{"name", driver}};
    return m;
}

CommissaryAnalytics analyticsOf(const Json& json) {
    return CommissaryAnalytics::fromJson(json);
}

// Collects the texts of the labels with this object name anywhere below root, in object tree
// order. Comparing the whole list also checks how many there are: a missing label gives an empty
// list, and a duplicate gives one entry too many.
QStringList labelTexts(QWidget* root, const char* name) {
    QStringList texts;
    for (QLabel* l : root->findChildren<QLabel*>(name))
        texts << l->text();
    return texts;
}

} // namespace

TEST(CommissaryAnalyticsFigures, NumbersSharesAndDispatchCounts) {
    // The sign must not count as a digit when grouping: -123456 has six digits and becomes
    // "-123,456", with no comma straight after the minus, and -999 gets no comma at all.
    const std::pair<qint64, const char*> numbers[] = {
        {0, "0"},      {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-123456, "-123,456"},
        {-999, "-999"}};
    for (const auto& [n, text] : numbers)
        EXPECT_EQ(formatNumber(n), QString::fromUtf8(text)) << n;

    struct Share {
        qint64 count, total;
        const char* text;
        double bar;
    };
    const Share shares[] = {
        {3, 4, "\u20663\u2069 فاتورة (\u206675%\u2069)", 0.75},
        {1, 3, "\u20661\u2069 فاتورة (\u206633%\u2069)", 1.0 / 3},
        {1, 8, "\u20661\u2069 فاتورة (\u206613%\u2069)", 0.125},
        {5, 0, "\u20665\u2069 فاتورة (\u20660%\u2069)", 0},
        {6, 4, "\u20666\u2069 فاتورة (\u2066150%\u2069)", 1.0},
    };
    for (const Share& s : shares) {
        SCOPED_TRACE(s.text);
        TypeProgressRow row("x", s.count, s.total, Qt::green);
        EXPECT_EQ(row.countLabel()->text(), QString::fromUtf8(s.text));
        // The bar's value is optional, so it is checked before the next line dereferences it.
        ASSERT_TRUE(row.bar()->value());
        EXPECT_DOUBLE_EQ(*row.bar()->value(), s.bar);
    }

    const Json dispatch = {
        {"dispatch",
         {{"by_status",
           {{"received_with_variance", 2}, {"received_clean", 5}, {"completed", 1}}}}}};
    // The done count joins the clean and completed statuses, 5 + 1 = 6. The variance text measures
    // against all receipts, so 2 is out of 6 + 2 = 8.
    const DispatchCounts counts = dispatchCounts(analyticsOf(dispatch));
    EXPECT_EQ(counts.variance, 2);
    EXPECT_EQ(counts.doneText(), "6");
    EXPECT_EQ(dispatchVarianceText(counts),
              "مؤشر الفوارق: مسجل \u20662\u2069 شحنة بها فوارق من أصل \u20668\u2069 استلام");
    // With no dispatch section at all the counts are zero, and zero variances select the "perfect
    // delivery" sentence instead of "0 out of 0".
    EXPECT_EQ(dispatchVarianceText(dispatchCounts(analyticsOf(Json::object()))),
              "دقة تسليم مثالية (100% مطابقة تامة بدون أي عجز)");

    // A whole amount sent as a real number is still that amount.
    for (const Json& amount : {Json(1500.5), Json(1500.0), Json(1500), Json("1500")})
        EXPECT_EQ(supplierTotalText({{"total_amount", amount}}), "\u20661,500\u2069 د.ع")
            << amount.dump();
    // A supplier without an amount is shown as zero with its currency, not as an empty text.
    EXPECT_EQ(supplierTotalText(Json::object()), "\u20660\u2069 د.ع");
}

// Figures at the ends of the 64-bit range are written out exactly, sums included.
TEST(CommissaryAnalyticsFigures, FiguresAtTheEndsOfTheRangeShowTheirTrueDigits) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // The lowest value has no positive counterpart in 64 bits, so it cannot be formatted by
    // negating it first and grouping the digits. The value one above it is the lowest that can be
    // negated, which makes it the other side of that boundary.
    EXPECT_EQ(formatNumber(kMin), "-9,223,372,036,854,775,808");
    EXPECT_EQ(formatNumber(kMax), "9,223,372,036,854,775,807");
    EXPECT_EQ(formatNumber(kMin + 1), "-9,223,372,036,854,775,807");

    // The window owns the tabs created below through their parent pointer, so they are deleted
    // with it at the end of the test.
    QWidget window;
    window.resize(1000, 900);
    auto* procurement = new ProcurementAnalyticsTab(
        analyticsOf({{"procurement", {{"total_spend", kMin}, {"invoices_count", 1}}}}), false,
        &window);
    procurement->resize(1000, 900);
    // Done is clean + completed, and the total adds variance to that. One past the signed maximum
    // is 9223372036854775808, and with one variance the total ends in 809. Three times the
    // maximum, 27670116110564327421, is beyond even an unsigned 64-bit integer, so the sum needs
    // wider arithmetic than qint64 or quint64. These texts have no thousands separators, unlike
    // the spend figure.
    const struct {
        const char* name;
        qint64 clean, completed, variance;
        const char* done;
        const char* varianceText;
    } cases[] = {
        {"the largest clean count and one more", kMax, 1, 1, "9223372036854775808",
         "مؤشر الفوارق: مسجل \u20661\u2069 شحنة بها فوارق من أصل \u20669223372036854775809\u2069 "
         "استلام"},
        {"the largest of each", kMax, kMax, kMax, "18446744073709551614",
         "مؤشر الفوارق: مسجل \u20669223372036854775807\u2069 شحنة بها فوارق من أصل "
         "\u206627670116110564327421\u2069 استلام"},
        {"the lowest", kMin, kMin, kMin, "-18446744073709551616",
         "مؤشر الفوارق: مسجل \u2066-9223372036854775808\u2069 شحنة بها فوارق من أصل "
         "\u2066-27670116110564327424\u2069 استلام"},
    };
    // Kept in the order of the cases, so that the same index finds the tab and its expected texts
    // further down.
    QList<DispatchAnalyticsTab*> dispatchTabs;
    for (const auto& c : cases) {
        // total_manifests stays 3 in each case while the expected totals are sums of the statuses,
        // so the variance sentence has to come from by_status and not from this field.
        const Json dispatch = {{"dispatch",
                                {{"total_manifests", 3},
                                 {"by_status",
                                  {{"received_clean", c.clean},
                                   {"completed", c.completed},
                                   {"received_with_variance", c.variance}}}}}};
        auto* tab = new DispatchAnalyticsTab(analyticsOf(dispatch), {}, false, &window);
        tab->resize(1000, 600);
        dispatchTabs << tab;
    }
    // All tabs are in place before the window is shown, and the posted events are delivered before
    // any label is read.
    window.show();
    deliverPostedEvents();
    // Finds a card by its visible title, since several cards share one type. When no title
    // matches, the placeholder text makes the comparison fail with a readable message instead of
    // following a null pointer.
    const auto valueOf = [](QWidget* tab, const char* title) {
        for (MetricCard* card : tab->findChildren<MetricCard*>())
            if (card->titleLabel()->text() == QString::fromUtf8(title)) {
                // A figure wider than its card ends in an ellipsis; its digits are the given ones.
                auto* value = qobject_cast<ElidedLabel*>(card->valueLabel());
                return value ? value->fullText() : card->valueLabel()->text();
            }
        return QStringLiteral("<no card>");
    };
    EXPECT_EQ(valueOf(procurement, "إجمالي المشتريات والمسواك"),
              "\u2066-9,223,372,036,854,775,808\u2069 د.ع");
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueOf(dispatchTabs[i], "شحنات مكتملة بنجاح"),
                  QStringLiteral("\u2066%1\u2069 شحنة").arg(QLatin1String(c.done)));
        EXPECT_EQ(labelTexts(dispatchTabs[i], "DispatchVarianceText"),
                  QStringList{QString::fromUtf8(c.varianceText)});
    }
}

TEST(CommissaryAnalyticsFigures, NoDataTextsAndWideAndNarrowTitles) {
    // One width on each side of the 860 pixels at which the title expected below changes.
    for (const int width : {1000, 700}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 900);
        // No analytics at all is passed here, which is a different case from analytics with an
        // empty list; the latter is covered by the second tab below.
        auto* view = new CommissaryAnalyticsView(std::nullopt, "all", {}, 0, {}, &window);
        view->resize(width, 900);
        window.show();
        deliverPostedEvents();
        EXPECT_EQ(labelTexts(view->procurementTab(), "AnalyticsNoData"),
                  QStringList{"لا توجد بيانات إحصائية للتوريد حالياً."});
        EXPECT_EQ(labelTexts(view->dispatchTab(), "AnalyticsNoData"),
                  QStringList{"لا توجد بيانات إحصائية للشحن حالياً."});
        // Export stays available without figures to show, as the button does not depend on the
        // analytics having arrived.
        EXPECT_TRUE(view->exportButton()->isEnabled());
        EXPECT_TRUE(view->periodChip("all")->isChecked());

        // Here the dispatch section exists but has no recent manifests, so only the history
        // reports that it is empty. The metric cards and the variance sentence are still built.
        auto* dispatch = new DispatchAnalyticsTab(
            analyticsOf({{"dispatch", {{"total_manifests", 3}}}}), {}, false, &window);
        dispatch->resize(width, 600);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        dispatch->show();
        deliverPostedEvents();
        auto* card = dispatch->findChild<MetricCard*>("MetricInTransit");
        ASSERT_NE(card, nullptr);
        // At 1000 pixels the card carries the shorter title, at 700 the longer one that also names
        // the shipments.
        EXPECT_EQ(card->titleLabel()->text(),
                  width >= 860 ? "قيد النقل والتوصيل" : "شحنات قيد النقل والتوصيل");
        EXPECT_EQ(labelTexts(dispatch, "AnalyticsNoData"), QStringList{"لا توجد شحنات سابقة."});
        EXPECT_EQ(labelTexts(dispatch, "DispatchVarianceText"),
                  QStringList{"دقة تسليم مثالية (100% مطابقة تامة بدون أي عجز)"});
    }
}

TEST(CommissaryAnalyticsDrivers, ARowWithoutANameAndEachManifestOnce) {
    // Two line lists that make a trip faulty whatever its status says: a count that came out one
    // short, and a damaged quantity below one whole unit.
    const Json variance = Json::array({{{"id", 1}, {"item_id", 5}, {"variance", -1}}});
    const Json damaged = Json::array({{{"id", 2}, {"item_id", 5}, {"quantity_damaged", 0.5}}});
    // Manifest 7 is both active and recent, and the driver entry has no name. Manifest 8 belongs
    // to a named driver and must not be picked up. The recent manifests cover a fault by status
    // (9), by variance (10), by damage (11) and none (12).
    const Json dashboard = {
        {"active_manifests",
         Json::array({manifest(7, "in_transit", "السائق"), manifest(8, "in_transit", "علي")})},
        {"analytics",
         {{"dispatch",
           {{"by_driver", Json::array({{{"delivery_count", 4}, {"variance_count", 2}}})},
            {"recent_manifests",
             Json::array({manifest(7, "in_transit", "السائق"),
                          manifest(9, "received_with_variance", "السائق", Json::array(), "short"),
                          manifest(10, "received_clean", "السائق", variance),
                          manifest(11, "completed", "السائق", damaged, ""),
                          manifest(12, "received_clean", "السائق")})}}}}}};
    const CommissaryDashboardData data = CommissaryDashboardData::fromJson(dashboard);
    // The active manifests come first in the joined list, so the repeated 7 keeps its place at the
    // front and its second copy is dropped. The nameless driver is matched to the manifests whose
    // driver is called "السائق", which leaves 7, 9, 10, 11, 12.
    const QList<CommissaryManifest> trips = driverTrips(
        data.analytics->byDriver[0], data.activeManifests + data.analytics->recentManifests);
    QList<qint64> ids;
    for (const CommissaryManifest& m : trips)
        ids << m.id;
    EXPECT_EQ(ids, (QList<qint64>{7, 9, 10, 11, 12}));

    QWidget window;
    window.resize(1000, 800);
    auto* tab = new DispatchAnalyticsTab(data.analytics, data.activeManifests, false, &window);
    tab->resize(1000, 800);
    window.show();
    deliverPostedEvents();
    EXPECT_EQ(labelTexts(tab, "AnalyticsDriverName"), QStringList{"سائق"});
    tab->openDriver(0);
    const QList<CommissaryModal*> modals = CommissaryModal::openIn(&window);
    ASSERT_EQ(modals.size(), 1);
    QWidget* sheet = modals[0]->content();
    EXPECT_EQ(labelTexts(sheet, "DriverDetailsTitle"), QStringList{"السائق"});
    // The delivery count of 4 and the variance count of 2 come from the driver entry; the two
    // figures it does not carry read as zero.
    EXPECT_EQ(labelTexts(sheet, "DriverKpiValue"), (QStringList{"4", "0", "0", "2"}));
    const QString red = "⚠️ يوجد فوارق أو تلف";
    const QString green = "✅ مطابقة تامة بدون فوارق";
    // One flag per trip, in the order 7, 9, 10, 11, 12. Trips 10 and 11 are red although their
    // statuses are clean and completed, because the lines are looked at as well.
    EXPECT_EQ(labelTexts(sheet, "DriverTripFlag"), (QStringList{green, red, red, red, green}));
    // The time is cut to its first 16 characters, which drops the seconds. A shorter text is kept
    // whole, and an empty one stays empty without the direction marks around it.
    EXPECT_EQ(labelTexts(sheet, "DriverTripTime"),
              (QStringList{"\u20662025-03-07T09:30\u2069", "\u2066short\u2069",
                           "\u20662025-03-07T09:30\u2069", "", "\u20662025-03-07T09:30\u2069"}));
    modals[0]->closeOverlay();
    deliverPostedEvents();
}

// Runs a whole screen against the loopback service. The url opener, the TMPDIR variable and the
// picker's prepared answers belong to the process and not to the screen, so TearDown has to put
// them back for the tests that follow.
struct CommissaryAnalyticsScreenTest : ::testing::Test {
    FakeService service;
    std::unique_ptr<CommissaryScreen> screen;
    QTemporaryDir folder;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    // Read while the fixture is being constructed, before SetUp overwrites the variable.
    QByteArray savedTemp = qgetenv("TMPDIR");

    void SetUp() override {
        // Registered before the screen exists, so that the load it starts by itself already finds
        // an answer.
        service.on("GET", kDashboard, FakeResponse::json(200, dashboardJson()));
        setUrlOpener(opener);
        // Files put in the temporary directory named by TMPDIR land in this folder, which is
        // removed together with the fixture.
        qputenv("TMPDIR", folder.path().toLocal8Bit());
        FakeResponse file;
        file.status = 200;
        file.body = "a,b\n";
        file.contentType = "text/csv";
        service.on("GET", kExport, file);
        CommissaryScreenOptions options;
        // Fixes today at 20 March 2025. The picker's last and initial dates, and the days it draws
        // as disabled, are checked against this day.
        options.clock = [] { return QDateTime(QDate(2025, 3, 20), QTime(10, 0)); };
        screen = std::make_unique<CommissaryScreen>(session(), service.origin(), false,
                                                    Preferences::open(QString()), nullptr, options);
        screen->resize(1000, 800);
        screen->show();
        // The tab is selected only after the first load has ended. A failure here is fatal, so the
        // test body does not run against a half-loaded screen.
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
        screen->selectTab(3);
    }
    void TearDown() override {
        // The screen goes first, while the service it talks to and the url opener are still in
        // place.
        screen.reset();
        DatePicker::clearNextAnswers();
        setUrlOpener(nullptr);
        // A null value means the variable was not set before the test, so it is removed again
        // instead of being left behind empty.
        if (savedTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp);
    }
    size_t loads() { return service.requestsTo("GET", kDashboard).size(); }
    // Taps and waits for the reload it starts; the query it asked with.
    std::string tapAndLoad(const std::function<void()>& tap) {
        // Counting from before the tap ties the wait to this tap's own request. Checking
        // isLoading() alone could succeed before the request has reached the service. A tap that
        // sends nothing runs into the timeout and returns the placeholder.
        const size_t before = loads();
        tap();
        if (!waitUntil([&] { return loads() == before + 1 && !screen->isLoading(); },
                       std::chrono::seconds(30)))
            return "<no load>";
        return service.requestsTo("GET", kDashboard).back().query;
    }
    std::string exportQuery() {
        const size_t before = service.requestsTo("GET", kExport).size();
        bool ended = false;
        QObject::connect(screen.get(), &CommissaryScreen::exportEnded, screen.get(),
                         [&] { ended = true; });
        screen->analyticsView()->exportButton()->click();
        if (!waitUntil([&] { return ended; }, std::chrono::seconds(30)))
            return "<no export>";
        const auto sent = service.requestsTo("GET", kExport);
        // Exactly one new request must have been sent. None, or more than one, gives the
        // placeholder, which matches no expected query.
        return sent.size() == before + 1 ? sent.back().query : "<none>";
    }
};

TEST_F(CommissaryAnalyticsScreenTest, PeriodsAskTheDashboardAndTheExportCarriesThem) {
    ASSERT_NE(screen->analyticsView(), nullptr);
    EXPECT_TRUE(screen->analyticsView()->periodChip("all")->isChecked());
    EXPECT_EQ(screen->analyticsView()->dayChip()->text(), "يوم محدد 📅");

    struct Case {
        const char* chip;
        const char* query;
    };
    // "week" comes first because "all" is already chosen at the start. "all" sends no date
    // parameter, so its query is empty. "today" appears twice because tapping the chosen chip
    // again must still reload.
    const Case cases[] = {{"week", "date=week"},           {"all", ""},
                          {"today", "date=today"},         {"today", "date=today"},
                          {"yesterday", "date=yesterday"}, {"month", "date=month"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        // The view is fetched from the screen on each use instead of being kept in a pointer
        // across the reload.
        EXPECT_EQ(tapAndLoad([&] { screen->analyticsView()->periodChip(c.chip)->click(); }),
                  c.query);
        EXPECT_EQ(screen->selectedPeriod(), c.chip);
        EXPECT_TRUE(screen->analyticsView()->periodChip(c.chip)->isChecked());
    }
    // The export takes the period chosen last, "month" here. Only the date part is searched for,
    // so the query may carry other parameters too.
    EXPECT_NE(exportQuery().find("date=month"), std::string::npos);

    // Prepares the answer before the tap, so the picker returns 7 March without a user choosing
    // it.
    DatePicker::setNextAnswer(QDate(2025, 3, 7));
    EXPECT_EQ(tapAndLoad([&] { screen->analyticsView()->dayChip()->click(); }), "date=2025-03-07");
    const auto asked = DatePicker::lastOptions();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->first, QDate(2024, 1, 1));
    EXPECT_EQ(asked->last, QDate(2025, 3, 20));
    // The period before this tap was "month", which is not a day, so the picker starts at today.
    EXPECT_EQ(asked->initial, QDate(2025, 3, 20));
    EXPECT_EQ(asked->title, "اختر تاريخ الإحصائيات والتصدير");
    EXPECT_EQ(asked->cancelText, "إلغاء");
    EXPECT_EQ(asked->doneText, "عرض الإحصائيات");
    CommissaryAnalyticsView* view = screen->analyticsView();
    EXPECT_EQ(view->dayChip()->text(), "2025-03-07");
    // A chosen day replaces the named periods, so none of their chips may stay checked; the day
    // chip shows the date instead.
    for (const char* chip : {"all", "today", "yesterday", "week", "month"})
        EXPECT_FALSE(view->periodChip(chip)->isChecked()) << chip;
    EXPECT_NE(exportQuery().find("date=2025-03-07"), std::string::npos);

    // A cancelled picker changes nothing.
    DatePicker::setNextAnswer(std::nullopt);
    // No reload is expected, so there is nothing to wait for: the count is compared after the
    // posted events are delivered, and the earlier day stays selected.
    const size_t before = loads();
    view->dayChip()->click();
    deliverPostedEvents();
    EXPECT_EQ(loads(), before);
    EXPECT_EQ(screen->selectedPeriod(), "2025-03-07");
}

// The day chip's picker, opened by a tap: the days after today are drawn disabled, like the
// days of the months around, whatever their weekday; the days up to today are drawn as days
// that can be chosen.
TEST_F(CommissaryAnalyticsScreenTest, TheDayPickerDrawsTheDaysAfterTodayDisabled) {
    CommissaryAnalyticsView* view = screen->analyticsView();
    ASSERT_NE(view, nullptr);
    // No answer is prepared in this test, so the tap opens the real picker.
    view->dayChip()->click();
    deliverPostedEvents();
    auto* picker = screen->window()->findChild<DatePicker*>();
    ASSERT_NE(picker, nullptr);
    QCalendarWidget* calendar = picker->calendar();
    // The day counts below hold only for March 2025 with the 20th as the last selectable day, so
    // these conditions are asserted first.
    ASSERT_EQ(calendar->maximumDate(), QDate(2025, 3, 20));
    ASSERT_EQ(calendar->yearShown(), 2025);
    ASSERT_EQ(calendar->monthShown(), 3);
    // This is the object name Qt gives to the table inside QCalendarWidget, which offers no public
    // way to reach it.
    auto* grid = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(grid, nullptr);
    const QColor disabled = grid->palette().color(QPalette::Disabled, QPalette::Text);
    // Days are told apart by colour alone below, so the check would mean nothing if both palette
    // colours were equal.
    ASSERT_NE(disabled, grid->palette().color(QPalette::Active, QPalette::Text));

    // The calendar draws its weekday names in the same table as the days, so they are left out of
    // both counts.
    QSet<QString> header;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        header.insert(calendar->locale().dayName(day, QLocale::ShortFormat));
    QStringList choosable;
    int drawnDisabled = 0;
    for (const PaintedRun& run : paintedRuns(grid->viewport())) {
        if (run.text.trimmed().isEmpty() || header.contains(run.text))
            continue;
        if (run.colour == disabled)
            ++drawnDisabled;
        else
            choosable << run.text;
    }
    // Both lists are sorted as text, so "10" comes before "2" in each and the painting order does
    // not matter. As they are lists and not sets, a day drawn twice would still show up as a
    // difference.
    choosable.sort();
    QStringList upToToday;
    for (int day = 1; day <= 20; ++day)
        upToToday << QString::number(day);
    upToToday.sort();
    EXPECT_EQ(choosable.join(u' ').toStdString(), upToToday.join(u' ').toStdString());
    // 42 cells: 21 to 31 March and the 11 days of February and April around them.
    EXPECT_EQ(drawnDisabled, 22);
    picker->cancel();
    deliverPostedEvents();
}

// The period chips carry emoji; without a colour emoji font they are drawn as empty boxes.
TEST_F(CommissaryAnalyticsScreenTest, EveryPeriodChipIsDrawnWithoutEmptyBoxes) {
    CommissaryAnalyticsView* view = screen->analyticsView();
    ASSERT_NE(view, nullptr);
    QList<QAbstractButton*> chips = {view->dayChip(), view->exportButton()};
    for (const char* period : {"all", "today", "yesterday", "week", "month"})
        chips << view->periodChip(period);
    for (QAbstractButton* chip : chips) {
        ASSERT_NE(chip, nullptr);
        SCOPED_TRACE(chip->text().toStdString());
        // Checked with the chip's own font, because which glyphs can be found depends on it.
        EXPECT_EQ(kittest::missingGlyphs(chip->text(), chip->font()), 0);
    }
}

TEST_F(CommissaryAnalyticsScreenTest, TheChosenPageStaysAcrossAReload) {
    screen->analyticsView()->selectSubTab(1);
    EXPECT_EQ(tapAndLoad([&] { screen->analyticsView()->periodChip("week")->click(); }),
              "date=week");
    ASSERT_NE(screen->analyticsView(), nullptr);
    // Both are checked, because the view could keep its page while the tab bar went back to
    // marking the first one.
    EXPECT_EQ(screen->analyticsView()->subTab(), 1);
    EXPECT_EQ(screen->analyticsView()->subTabBar()->currentIndex(), 1);
}

TEST(CommissaryAnalyticsFigures, StatusBadges) {
    struct Case {
        const char* status;
        const char* label;
        QRgb text;
        QRgb fill;
    };
    // "completed" shares the text and colours of "received_clean". A status without an entry of
    // its own, such as "cancelled", shows its raw name in grey. The colours are alpha first, and
    // 0xFF means fully opaque.
    const Case cases[] = {
        {"dispatched", "مجهزة للشحن", 0xFF1565C0, 0xFF2196F3},
        {"in_transit", "قيد التوصيل", 0xFFFF6F00, 0xFFFFC107},
        {"received_clean", "مستلمة بنجاح", 0xFF2E7D32, 0xFF4CAF50},
        {"completed", "مستلمة بنجاح", 0xFF2E7D32, 0xFF4CAF50},
        {"received_with_variance", "مستلمة بفوارق", 0xFFC62828, 0xFFF44336},
        {"cancelled", "cancelled", 0xFF424242, 0xFF9E9E9E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ManifestStatusBadge badge(QString::fromUtf8(c.status));
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.label));
        EXPECT_EQ(badge.textColor(), QColor::fromRgba(c.text));
        EXPECT_EQ(badge.fillColor(), QColor::fromRgba(c.fill));
    }
}

// Many drivers and manifests: only the rows on screen have cards, and a driver row reused as
// the list scrolls opens the drill-down of the driver it shows.
TEST(CommissaryAnalyticsDrivers, AReusedRowOpensTheDriverItShows) {
    Json drivers = Json::array();
    Json recent = Json::array();
    // Each driver's name and count carry its index, so a row that shows or opens the wrong driver
    // can be recognised by its text.
    for (int i = 0; i < 200; ++i) {
        drivers.push_back({{"driver_name", "سائق " + std::to_string(i)}, {"delivery_count", i}});
        recent.push_back(manifest(1000 + i, "completed", "علي"));
    }
    const CommissaryDashboardData data = CommissaryDashboardData::fromJson(
        {{"analytics", {{"dispatch", {{"by_driver", drivers}, {"recent_manifests", recent}}}}}});
    QWidget window;
    window.resize(1000, 800);
    auto* tab = new DispatchAnalyticsTab(data.analytics, {}, false, &window);
    tab->resize(1000, 800);
    window.show();
    deliverPostedEvents();
    auto* list = tab->findChild<KitListView*>();
    ASSERT_NE(list, nullptr);
    // The list has 402 rows in all; fewer than 40 cards shows that they are made for the visible
    // part and not for each row.
    EXPECT_LT(list->cards().size(), 40);
    // Heading, 200 drivers, heading, 200 manifests: the last driver row is row 200.
    list->scrollToRow(200);
    // Lays the list out at once, so that the card for the new position can be asked for on the
    // next line.
    list->relayoutNow();
    auto* row = qobject_cast<GlassCard*>(list->cardForRow(200));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(labelTexts(row, "AnalyticsDriverName"), QStringList{"سائق 199"});
    // Emits the signal directly instead of sending a mouse event. A reused card that kept the
    // handler of its earlier driver would open a sheet with a title other than "سائق 199".
    Q_EMIT row->clicked();
    const QList<CommissaryModal*> modals = CommissaryModal::openIn(&window);
    ASSERT_EQ(modals.size(), 1);
    EXPECT_EQ(labelTexts(modals[0]->content(), "DriverDetailsTitle"), QStringList{"سائق 199"});
    modals[0]->closeOverlay();
    deliverPostedEvents();
}
