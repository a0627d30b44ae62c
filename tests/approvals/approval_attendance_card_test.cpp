// The attendance request card offscreen in Arabic, English and Urdu, and its reject dialog.
#include "approvals/approval_attendance_card.h"
#include "design_system/kit_button.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "platform/settings.h"
#include "platform/url_opener.h"
#include "support/recording_url_opener.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <gtest/gtest.h>
#include <limits>

namespace {

using RecordingOpener = RecordingUrlOpener;

// Items are built from JSON text, so a case can leave a key out as well as set it. A bare {"id":1}
// tests what the card shows when nothing else was sent.
ApprovalAttendanceItem itemOf(const char* json) {
    return ApprovalAttendanceItem::fromJson(Json::parse(json));
}

// Text and colour are compared together, so a badge with the right words in the wrong colour
// fails. EXPECT_EQ on two vectors of these needs the equality operator.
struct Badge {
    QString text;
    QColor color;
    bool operator==(const Badge& other) const { return text == other.text && color == other.color; }
};

// gtest finds this by argument-dependent lookup and uses it to print both lists when they differ.
// QColor::name() leaves out alpha, so two colours that differ only in alpha print alike although
// the comparison tells them apart.
std::ostream& operator<<(std::ostream& out, const Badge& badge) {
    return out << badge.text.toStdString() << " " << badge.color.name().toStdString();
}

// Keeps the order in which the card lists its badges, so comparing with an expected vector checks
// order and count as well as content.
std::vector<Badge> badgesOf(const ApprovalAttendanceCard& card) {
    std::vector<Badge> badges;
    for (const ApprovalStatusBadge* badge : card.badges())
        badges.push_back({badge->text(), badge->color()});
    return badges;
}

// Settings, URL opener, language and queued dialog answers are process-wide, so the fixture puts
// them into a known state and clears them after each test. Tests that depend on wording set the
// language themselves before they build a card.
class ApprovalCardTest : public ::testing::Test {
protected:
    Settings saved;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    void SetUp() override {
        // The copy must be taken before the host is replaced, because TearDown writes it back as a
        // whole.
        saved = appSettings();
        Settings settings = saved;
        // The expected map links below start with this host, so they do not depend on the
        // configured one.
        settings.mapServiceHost = QStringLiteral("maps.example.test");
        setAppSettings(settings);
        // A click on the map button lands in opener->opened, where a test can read the URL, and no
        // browser is started.
        setUrlOpener(opener);
    }
    void TearDown() override {
        setUrlOpener(nullptr);
        setAppSettings(saved);
        setAppLanguage(QStringLiteral("ar"));
        // An answer queued with setNextAnswer but not used by a failing test would otherwise reach
        // a dialog in the next one.
        TextInputDialog::clearNextAnswers();
    }
};

// Taken from the card itself, so the tables check which colour a state gets and not its exact
// shade.
const QColor kRed = ApprovalAttendanceCard::kRed;
const QColor kGreen = ApprovalAttendanceCard::kGreen;
const QColor kAmber = ApprovalAttendanceCard::kAmber;
const QColor kBlue = ApprovalAttendanceCard::kBlue;

} // namespace

// The badges come from three independent groups of fields: device, location and accuracy. A group
// whose fields are absent adds no badge, except that a request of kind "location" with neither a
// status nor a distance is reported as unavailable.
TEST_F(ApprovalCardTest, BadgesInEveryLanguage) {
    struct Case {
        const char* what;
        const char* json;
        const char* language;
        std::vector<Badge> badges;
    };
    // Arabic and Urdu texts wrap inserted values in Unicode isolates, so that a number or a device
    // name cannot reorder the words around it: U+2066 for numbers, U+2068 for a name whose
    // direction is unknown, both closed by U+2069. English has no isolates and also leaves out the
    // device name and the permitted radius. A distance without outside_radius counts as inside.
    // Accuracy rounds halves away from zero, so 7.5 gives 8 and -2.5 gives -3. In the last case
    // the distance of 5 prevents the "Location unavailable" badge although no status was sent.
    const Case cases[] = {
        {"no device flag, no location", R"({"id":1})", "en", {}},
        {"unenrolled device",
         R"({"id":1,"device_enrolled":false})",
         "ar",
         {{QStringLiteral("جهاز غير معتمد"), kRed}}},
        {"unenrolled device",
         R"({"id":1,"device_enrolled":false})",
         "en",
         {{QStringLiteral("Unenrolled device"), kRed}}},
        {"unenrolled device",
         R"({"id":1,"device_enrolled":false})",
         "ur",
         {{QStringLiteral("غیر تصدیق شدہ ڈیوائس"), kRed}}},
        {"enrolled, named",
         R"({"id":1,"device_enrolled":true,"device_name":"Pixel 8"})",
         "ar",
         {{QStringLiteral("جهاز معتمد (\u2068Pixel 8\u2069)"), kGreen}}},
        {"enrolled, named",
         R"({"id":1,"device_enrolled":true,"device_name":"Pixel 8"})",
         "en",
         {{QStringLiteral("Enrolled device"), kGreen}}},
        {"enrolled, named",
         R"({"id":1,"device_enrolled":true,"device_name":"Pixel 8"})",
         "ur",
         {{QStringLiteral("تصدیق شدہ ڈیوائس (\u2068Pixel 8\u2069)"), kGreen}}},
        {"enrolled, unnamed",
         R"({"id":1,"device_enrolled":true})",
         "ar",
         {{QStringLiteral("جهاز معتمد"), kGreen}}},
        {"within the radius",
         R"({"id":1,"location_distance_m":40,"outside_radius":false})",
         "ar",
         {{QStringLiteral("ضمن النطاق (\u206640\u2069 م)"), kGreen}}},
        {"within the radius",
         R"({"id":1,"location_distance_m":40})",
         "en",
         {{QStringLiteral("Within radius (40 m)"), kGreen}}},
        {"within the radius",
         R"({"id":1,"location_distance_m":40})",
         "ur",
         {{QStringLiteral("حدود کے اندر (\u206640\u2069 میٹر)"), kGreen}}},
        {"outside",
         R"({"id":1,"location_distance_m":240,"outside_radius":true,"branch_radius_m":100})",
         "ar",
         {{QStringLiteral("خارج النطاق بـ \u2066240\u2069 م (المسموح \u2066100\u2069 م)"),
           kAmber}}},
        {"outside",
         R"({"id":1,"location_distance_m":240,"outside_radius":true,"branch_radius_m":100})",
         "en",
         {{QStringLiteral("Outside radius: 240 m"), kAmber}}},
        {"outside",
         R"({"id":1,"location_distance_m":240,"outside_radius":true,"branch_radius_m":100})",
         "ur",
         {{QStringLiteral("حدود سے باہر \u2066240\u2069 میٹر (اجازت \u2066100\u2069 میٹر)"),
           kAmber}}},
        {"outside, no radius",
         R"({"id":1,"location_distance_m":240,"outside_radius":true})",
         "ar",
         {{QStringLiteral("خارج النطاق بـ \u2066240\u2069 م"), kAmber}}},
        {"location review, denied",
         R"({"id":1,"kind":"location","location_status":"denied"})",
         "en",
         {{QStringLiteral("Location unavailable"), kRed}}},
        {"location review, no status",
         R"({"id":1,"kind":"location"})",
         "ar",
         {{QStringLiteral("الموقع غير متاح"), kRed}}},
        {"location review, available",
         R"({"id":1,"kind":"location","location_status":"available"})",
         "en",
         {}},
        {"another kind, denied", R"({"id":1,"kind":"leave","location_status":"denied"})", "en", {}},
        {"accuracy 7.5",
         R"({"id":1,"location_accuracy":7.5})",
         "en",
         {{QStringLiteral("GPS: 8 m"), kBlue}}},
        {"accuracy 7.5",
         R"({"id":1,"location_accuracy":7.5})",
         "ar",
         {{QStringLiteral("دقة GPS: \u20668\u2069 م"), kBlue}}},
        {"accuracy 7.5",
         R"({"id":1,"location_accuracy":7.5})",
         "ur",
         {{QStringLiteral("GPS درستگی: \u20668\u2069 میٹر"), kBlue}}},
        {"accuracy -2.5 rounds away from zero",
         R"({"id":1,"location_accuracy":-2.5})",
         "en",
         {{QStringLiteral("GPS: -3 m"), kBlue}}},
        {"accuracy beyond the 64-bit range",
         R"({"id":1,"location_accuracy":1e19})",
         "en",
         {{QStringLiteral("GPS: 10000000000000000000 m"), kBlue}}},
        {"all in order",
         R"({"id":1,"kind":"location","device_enrolled":false,"location_distance_m":5,
             "location_accuracy":3})",
         "en",
         {{QStringLiteral("Unenrolled device"), kRed},
          {QStringLiteral("Within radius (5 m)"), kGreen},
          {QStringLiteral("GPS: 3 m"), kBlue}}},
    };
    for (const Case& c : cases) {
        // Several cases share a description and differ only in language, so a failure needs both
        // to be identified.
        SCOPED_TRACE(std::string(c.what) + " / " + c.language);
        // The language has to be set before the card is built, because the badges are read
        // straight after construction.
        setAppLanguage(QString::fromLatin1(c.language));
        const ApprovalAttendanceCard card(itemOf(c.json), false, {}, {});
        EXPECT_EQ(badgesOf(card), c.badges);
    }
}

// Metres arrive as doubles, and converting one outside the 64-bit range to an integer is undefined
// behaviour in C++. The expected text is therefore formatted from the rounded double itself.
TEST_F(ApprovalCardTest, RoundingNeverConvertsOutOfRange) {
    // 9.3e18 lies just above the largest signed 64-bit value, about 9.22e18, so it catches a limit
    // that is slightly too generous. The other two are far outside on either side.
    const double cases[] = {std::numeric_limits<double>::max(), -1e300, 9.3e18};
    for (double metres : cases) {
        const std::optional<QString> text = ApprovalAttendanceCard::roundedMetres(metres);
        // Stops here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, QString::number(std::round(metres), 'f', 0));
    }
    // Infinity and NaN have no digits to show, so the result is empty and not a text such as
    // "inf".
    EXPECT_FALSE(ApprovalAttendanceCard::roundedMetres(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(ApprovalAttendanceCard::roundedMetres(std::nan("")));
    // std::round(-0.4) is negative zero, and the text must not carry its minus sign. The 0.5 below
    // must give 1, while formatting it directly with no decimals could round the half to even and
    // give 0.
    EXPECT_EQ(ApprovalAttendanceCard::roundedMetres(-0.4), QStringLiteral("0"));
    EXPECT_EQ(ApprovalAttendanceCard::roundedMetres(0.5), QStringLiteral("1"));
}

TEST_F(ApprovalCardTest, HeaderReasonAndPunchLines) {
    struct Case {
        const char* json;
        const char* language;
        QString header;
        QString reason;
        QString punch;
    };
    // Each header starts with a direction mark, U+200E in English and U+200F in Arabic and Urdu,
    // which fixes the line's direction even when the kind is missing and the text would start with
    // the separator. A work date takes the place of the shift number; with neither, the number
    // falls back to 0. An absent reason shows a dash, while an absent punch gives an empty line.
    // Times go from 24-hour to 12-hour form, so 18:30 becomes 06:30, and an action without a known
    // label, such as "break", leaves just the time.
    const Case cases[] = {
        {R"({"id":1})", "en", QStringLiteral("\u200E · Shift #0"), QStringLiteral("—"), {}},
        {R"({"id":1})",
         "ar",
         QStringLiteral("\u200F · وردية \u2066#0\u2069"),
         QStringLiteral("—"),
         {}},
        // In Urdu the word and its number make one left-to-right run.
        {R"({"id":1})",
         "ur",
         QStringLiteral("\u200F · \u2066Shift #0\u2069"),
         QStringLiteral("—"),
         {}},
        {R"({"id":1,"kind":"location","shift_id":7,"branch_name":"Mansour"})",
         "en",
         QStringLiteral("\u200EAttendance review · Shift #7 · Mansour"),
         QStringLiteral("—"),
         {}},
        {R"({"id":1,"kind":"location","work_date":"2026-12-18"})",
         "ar",
         QStringLiteral("\u200Fمراجعة حضور · \u20662026-12-18\u2069"),
         QStringLiteral("—"),
         {}},
        {R"({"id":1,"kind":"location","work_date":"2026-12-18"})",
         "ur",
         QStringLiteral("\u200Fحاضری کا جائزہ · \u20662026-12-18\u2069"),
         QStringLiteral("—"),
         {}},
        {R"({"id":1,"kind":"leave","kind_label":"Leave","work_date":"2026-12-18","reason":"Sick",
             "action":"in","occurred_at":"07:05"})",
         "en", QStringLiteral("\u200ELeave · 2026-12-18"), QStringLiteral("Sick"),
         QStringLiteral("\u200EClock in · 07:05 AM")},
        {R"({"id":1,"action":"out","occurred_at":"18:30"})", "ar",
         QStringLiteral("\u200F · وردية \u2066#0\u2069"), QStringLiteral("—"),
         QStringLiteral("\u200Fانصراف · \u206806:30 م\u2069")},
        {R"({"id":1,"action":"out","occurred_at":"18:30"})", "ur",
         QStringLiteral("\u200F · \u2066Shift #0\u2069"), QStringLiteral("—"),
         QStringLiteral("\u200Fرخصت · \u206806:30 PM\u2069")},
        {R"({"id":1,"action":"break","occurred_at":"18:30"})", "en",
         QStringLiteral("\u200E · Shift #0"), QStringLiteral("—"),
         QStringLiteral("\u200E06:30 PM")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " / " + c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        const ApprovalAttendanceCard card(itemOf(c.json), false, {}, {});
        EXPECT_EQ(card.headerLine(), c.header);
        EXPECT_EQ(card.reasonText(), c.reason);
        // An expected {} is a null QString, which compares equal to an empty one, so either
        // passes.
        EXPECT_EQ(card.punchLine(), c.punch);
    }
}

TEST_F(ApprovalCardTest, PositionAndMapLink) {
    setAppLanguage(QStringLiteral("en"));
    struct Case {
        const char* json;
        QString position;
        QByteArray link;
    };
    // The position is shown with five decimals, while the link carries the shortest form with at
    // least one: 33 becomes 33.00000 on the card and 33.0 in the URL. In the name, spaces become
    // plus signs, brackets and Arabic letters are percent-encoded as UTF-8, and the branch follows
    // in brackets if there is one. With one coordinate missing there is neither position nor link.
    const Case cases[] = {
        {R"({"id":1,"user_name":"Sara Ali","branch_name":"Al Mansour","latitude":33.3,"longitude":44.4})",
         QStringLiteral("33.30000, 44.40000"),
         "https://maps.example.test/location?lat=33.3&lng=44.4&name=Sara+Ali+%28Al+Mansour%29"},
        {R"({"id":1,"user_name":"سارة","latitude":33,"longitude":-44.125})",
         QStringLiteral("33.00000, -44.12500"),
         "https://maps.example.test/location?lat=33.0&lng=-44.125&name=%D8%B3%D8%A7%D8%B1%D8%A9"},
        {R"({"id":1,"latitude":33.3})", {}, {}},
        {R"({"id":1,"longitude":44.4})", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The opener is shared by the whole loop. A URL left from the previous case would end the
        // wait below at once and be compared with the wrong link.
        opener->opened.clear();
        ApprovalAttendanceCard card(itemOf(c.json), true, {}, {});
        EXPECT_EQ(card.positionText(), c.position);
        EXPECT_EQ(ApprovalAttendanceCard::mapLink(card.item()).toEncoded(), c.link);
        if (c.link.isEmpty()) {
            // The card itself is not shown, so isVisible() would be false for the button in any
            // case. isVisibleTo() asks whether it would appear once the card does.
            EXPECT_FALSE(card.mapButton()->isVisibleTo(&card));
            continue;
        }
        // Busy: the decisions wait, the map does not.
        EXPECT_FALSE(card.approveButton()->isEnabled());
        EXPECT_FALSE(card.rejectButton()->isEnabled());
        ASSERT_TRUE(card.mapButton()->isEnabled());
        EXPECT_EQ(card.mapButton()->text(), QStringLiteral("View on Mivoro"));
        card.mapButton()->click();
        // Waiting runs the event loop, so the check also holds if the URL is opened after click()
        // has returned.
        ASSERT_TRUE(waitUntil([&] { return !opener->opened.isEmpty(); }));
        EXPECT_EQ(opener->opened.front().toEncoded(), c.link);
    }
}

TEST_F(ApprovalCardTest, ApproveAndTheRejectDialog) {
    setAppLanguage(QStringLiteral("en"));
    QWidget window;
    window.resize(480, 640);
    int approvals = 0;
    std::vector<std::optional<QString>> rejections;
    // The window owns the card and deletes it. It is also where the test looks for the reject
    // dialog.
    auto* card = new ApprovalAttendanceCard(
        itemOf(R"({"id":3,"user_name":"Sara"})"), false, [&](qint64) { ++approvals; },
        [&](qint64, std::optional<QString> note) { rejections.push_back(note); }, &window);
    window.show();
    EXPECT_EQ(card->approveButton()->text(), QStringLiteral("Approve"));
    EXPECT_EQ(card->rejectButton()->text(), QStringLiteral("Reject"));
    card->approveButton()->click();
    EXPECT_EQ(approvals, 1);
    card->setBusy(true);
    // click() on a disabled button does nothing, so the count stays at 1.
    card->approveButton()->click();
    EXPECT_EQ(approvals, 1) << "no approval while busy";
    card->setBusy(false);

    // A real dialog: at most 1,000 characters with a counter, spaces only reject without a
    // note, Cancel does nothing.
    card->rejectButton()->click();
    auto* dialog = window.findChild<TextInputDialog*>();
    ASSERT_TRUE(dialog);
    const TextInputOptions options = *TextInputDialog::lastOptions();
    EXPECT_EQ(options.title, QStringLiteral("Reject Attendance Request"));
    EXPECT_EQ(options.label, QStringLiteral("Rejection Reason (optional)"));
    EXPECT_EQ(options.submitText, QStringLiteral("Confirm Reject"));
    EXPECT_EQ(options.cancelText, QStringLiteral("Cancel"));
    EXPECT_TRUE(dialog->submitButton()->isDanger());
    EXPECT_EQ(dialog->counterText(), QStringLiteral("0/1000"));
    // The limit applies to text set from code too: of 1200 characters 1000 are kept, and the
    // counter shows the shortened length.
    dialog->setText(QString(1200, QLatin1Char('x')));
    EXPECT_EQ(dialog->text().size(), 1000);
    EXPECT_EQ(dialog->counterText(), QStringLiteral("1000/1000"));
    // The counter counts the spaces as typed, 3 of them. They are dropped only on submitting,
    // which leaves no note.
    dialog->setText(QStringLiteral("   "));
    EXPECT_EQ(dialog->counterText(), QStringLiteral("3/1000"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rejections.size() == 1; }));
    // No note is nullopt, which is different from an optional that holds an empty string.
    EXPECT_EQ(rejections[0], std::nullopt);

    // The first dialog has gone (it deletes itself once closed).
    ASSERT_TRUE(waitUntil([&] { return window.findChildren<TextInputDialog*>().isEmpty(); }));
    card->rejectButton()->click();
    // findChild returns the first match, so without the wait above this could be the old dialog,
    // about to be deleted.
    dialog = window.findChild<TextInputDialog*>();
    ASSERT_TRUE(dialog);
    dialog->setText(QStringLiteral("  late again  "));
    dialog->cancelButton()->click();
    // Nothing can be waited for when nothing should happen. One pass of the event loop gives a
    // wrongly queued callback the chance to arrive before the count is checked.
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_EQ(rejections.size(), 1u) << "Cancel passes nothing on";

    // With an answer queued beforehand the note arrives without the test finding or clicking a
    // dialog.
    TextInputDialog::setNextAnswer(QStringLiteral("late again"));
    card->rejectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rejections.size() == 2; }));
    EXPECT_EQ(rejections[1], QStringLiteral("late again"));
}

// The request id is fixed when Reject is clicked, not read from the card when the dialog is
// submitted. Otherwise a card reused for another row would reject the wrong person's request.
TEST_F(ApprovalCardTest, ARejectionGoesToTheRequestItsDialogWasOpenedForWhateverTheCardShowsThen) {
    setAppLanguage(QStringLiteral("en"));
    QWidget window;
    window.resize(480, 640);
    std::vector<std::pair<qint64, std::optional<QString>>> rejected;
    std::vector<qint64> approved;
    auto* card = new ApprovalAttendanceCard(
        itemOf(R"({"id":3,"user_name":"Sara"})"), false, [&](qint64 id) { approved.push_back(id); },
        [&](qint64 id, std::optional<QString> note) { rejected.emplace_back(id, note); }, &window);
    window.show();
    card->rejectButton()->click();
    auto* dialog = window.findChild<TextInputDialog*>();
    ASSERT_TRUE(dialog);
    // A list gives the card another request while the dialog is open.
    card->setItem(itemOf(R"({"id":4,"user_name":"Omar"})"));
    // The dialog pointer from before setItem is still in use here, so changing the item must leave
    // an open dialog alone.
    dialog->setText(QStringLiteral("wrong day"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rejected.size() == 1; }));
    EXPECT_EQ(rejected[0].first, 3) << "Sara's request was the one asked about";
    EXPECT_EQ(rejected[0].second, QStringLiteral("wrong day"));

    ASSERT_TRUE(waitUntil([&] { return window.findChildren<TextInputDialog*>().isEmpty(); }));
    card->rejectButton()->click();
    dialog = window.findChild<TextInputDialog*>();
    ASSERT_TRUE(dialog);
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rejected.size() == 2; }));
    // A dialog opened after the change belongs to the new request, which shows that the first id
    // was not simply kept for good.
    EXPECT_EQ(rejected[1].first, 4);
    card->approveButton()->click();
    // Approving has no dialog in between, so it takes the item the card holds now. Comparing the
    // whole vector also shows that it was reported once.
    EXPECT_EQ(approved, (std::vector<qint64>{4}));
}
