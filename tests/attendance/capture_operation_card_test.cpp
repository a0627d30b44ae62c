// The capture operation card over stored operations as the outbox hands them out: the sync
// states, the evidence read from the signed payload, the map link, the actions and the time.
#include "attendance/capture/capture_operation_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"
#include "outbox_test_support.h"
#include "platform/settings.h"
#include "platform/url_opener.h"
#include "scoped_time_zone.h"
#include "support/app_harness.h"
#include "support/recording_url_opener.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace outboxTest;

namespace {

// gtest compares and prints std::string as readable text, and toStdString() gives UTF-8, so the
// result can be compared directly with the Arabic literals in the tables.
std::string str(const QString& text) {
    return text.toStdString();
}

using RecordingOpener = RecordingUrlOpener;

// An operation whose signed payload carries `location` (none: the payload as the fixtures
// make it).
AttendanceOperation withLocation(AttendanceOperation op, const Json& location) {
    // devicePayload must be set, since it is dereferenced here without a check. An existing
    // location is replaced and the other keys are kept. The signature stays as it was although the
    // payload changes, and the evidence cases below still expect the badges.
    Json payload = Json::parse(op.devicePayload->toStdString());
    payload["location"] = location;
    op.devicePayload = json::dump(payload);
    return op;
}

// Coordinates are degrees times ten million and accuracy is in millimetres: 333'152'000 means
// 33.3152 degrees and 12'500 means 12.5 m. Going through CaptureLocation gives the JSON the same
// form that production code writes.
Json available(qint64 latitudeE7, qint64 longitudeE7, qint64 accuracyMm) {
    return CaptureLocation::available(latitudeE7, longitudeE7, accuracyMm, at(kT0), false).toJson();
}

// Language, URL opener and settings are process-wide, so the fixture sets them before each test
// and puts them back afterwards. Otherwise one test's language or map host would leak into the
// next.
class CaptureCardTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    // Initialised when the fixture is constructed, before SetUp() changes the map host, so it
    // holds the settings that TearDown() has to restore.
    Settings saved = appSettings();

    void SetUp() override {
        setAppLanguage(QStringLiteral("en"));
        setUrlOpener(opener);
        // Starts from a copy of the saved settings, so that nothing but the map host differs. The
        // links expected in the map test begin with this host.
        Settings settings = saved;
        settings.mapServiceHost = QStringLiteral("maps.mivoro.test");
        setAppSettings(settings);
    }
    void TearDown() override {
        setUrlOpener(nullptr);
        setAppSettings(saved);
        // The tests leave English, Arabic or Urdu behind, depending on their last case. Arabic is
        // set again whatever they chose.
        setAppLanguage(QStringLiteral("ar"));
    }
    // Keeps the order of badges(), so comparing with an expected list checks the number and the
    // order of the badges as well as their texts.
    static QStringList badgeTexts(const CaptureOperationCard& card) {
        QStringList texts;
        for (const StatusPill* pill : card.badges())
            texts << pill->text();
        return texts;
    }
};

// The state depends on the status and, for a confirmed operation, on the receipt's prefix:
// "rejected:r-1" is rejected and "review:r-1" needs review, while a plain "r-1" or no receipt at
// all counts as received. Each row is checked in both languages, and the colour must not change
// with the language.
TEST_F(CaptureCardTest, DisplayStatesWithLabelsAndColours) {
    struct Case {
        AttendanceSyncStatus status;
        std::optional<QString> receipt;
        CaptureDisplayState state;
        const char* english;
        const char* arabic;
        QRgb colour;
    };
    const Case cases[] = {
        {AttendanceSyncStatus::confirmed, QStringLiteral("rejected:r-1"),
         CaptureDisplayState::rejected, "Rejected", "مرفوض", 0xFFEF4444},
        {AttendanceSyncStatus::confirmed, QStringLiteral("review:r-1"),
         CaptureDisplayState::needsReview, "Needs review", "تحتاج مراجعة", 0xFFF59E0B},
        {AttendanceSyncStatus::confirmed, QStringLiteral("r-1"), CaptureDisplayState::received,
         "Received by server", "تم الاستلام في السيرفر", 0xFF10B981},
        {AttendanceSyncStatus::confirmed, std::nullopt, CaptureDisplayState::received,
         "Received by server", "تم الاستلام في السيرفر", 0xFF10B981},
        {AttendanceSyncStatus::failed, std::nullopt, CaptureDisplayState::awaitingRetry,
         "Awaiting retry", "بانتظار إعادة المحاولة", 0xFFEF4444},
        // The prefixes count only for confirmed operations.
        {AttendanceSyncStatus::failed, QStringLiteral("review:r-1"),
         CaptureDisplayState::awaitingRetry, "Awaiting retry", "بانتظار إعادة المحاولة",
         0xFFEF4444},
        {AttendanceSyncStatus::sending, std::nullopt, CaptureDisplayState::uploading, "Uploading",
         "جارٍ الرفع", 0xFF60A5FA},
        {AttendanceSyncStatus::pending, std::nullopt, CaptureDisplayState::awaitingUpload,
         "Awaiting upload", "بانتظار الرفع", 0xFF60A5FA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        AttendanceOperation op = signedOperation();
        op.status = c.status;
        op.receiptId = c.receipt;
        for (const char* language : {"en", "ar"}) {
            setAppLanguage(QString::fromLatin1(language));
            // The card is built anew after the language is set, so its texts are made in that
            // language. The test does not rely on an existing card translating itself.
            CaptureOperationCard card(op, false);
            EXPECT_EQ(card.displayState(), c.state);
            // The language is wrapped in std::string because comparing two const char pointers
            // would compare addresses instead of text.
            EXPECT_EQ(str(card.statusPill()->text()),
                      std::string(language) == "en" ? c.english : c.arabic);
            EXPECT_EQ(card.statusPill()->color(), QColor::fromRgba(c.colour));
            EXPECT_EQ(card.statusColor(), QColor::fromRgba(c.colour));
        }
    }
}

// Badges and coordinates need a payload that parses together with a signature of the right form.
// If either is lacking, the card shows no evidence at all, not even a notice about the location. A
// parsed payload without a usable position still shows the device badge.
TEST_F(CaptureCardTest, EvidenceComesOnlyFromAParsedPayload) {
    struct Case {
        const char* name;
        // A function instead of a finished operation, so each operation is made inside the loop,
        // under the SCOPED_TRACE that names its row.
        std::function<AttendanceOperation()> operation;
        QStringList badges;
        const char* coordinates; // empty: no row
    };
    // The flags say what to keep: lacking(true, false) leaves the payload and removes the
    // signature, which must be enough to hide the evidence.
    const auto lacking = [](bool payload, bool signature) {
        AttendanceOperation op = signedOperation();
        if (!payload)
            op.devicePayload.reset();
        if (!signature)
            op.deviceSignature.reset();
        return op;
    };
    const Case cases[] = {
        {"accuracy rounds half up",
         [] {
             // 12'500 mm is 12.5 m, exactly on the half, and is shown as 13 m. The coordinates get
             // five decimals, so 33.3152 becomes 33.31520.
             return withLocation(signedOperation(), available(333'152'000, 443'661'000, 12'500));
         },
         {"Enrolled device", "GPS: 13 m"},
         "33.31520, 44.36610"},
        {"accuracy rounds down below the half",
         [] {
             // One millimetre less, 12.499 m, falls below the half and is shown as 12 m. Together
             // with the row above this pins the rounding point.
             return withLocation(signedOperation(), available(333'152'000, 443'661'000, 12'499));
         },
         {"Enrolled device", "GPS: 12 m"},
         "33.31520, 44.36610"},
        {"southern and western",
         [] { return withLocation(signedOperation(), available(-339'000'001, -1'800'000'000, 0)); },
         {"Enrolled device", "GPS: 0 m"},
         "-33.90000, -180.00000"},
        {"missing location",
         [] {
             // The payload still parses, so the enrolled badge stays. The location has a status
             // but no position, which gives the unavailable badge and neither a coordinates row
             // nor a map button.
             return withLocation(signedOperation(), Json{{"status", "timeout"}});
         },
         {"Enrolled device", "Location unavailable"},
         ""},
        {"no device fields", [=] { return lacking(false, false); }, {}, ""},
        {"payload without a signature", [=] { return lacking(true, false); }, {}, ""},
        {"signature of the wrong form",
         [] {
             // The signature is present but not in the accepted form, and is treated like a
             // missing one although the payload itself is untouched.
             AttendanceOperation op = signedOperation();
             op.deviceSignature = QString(64, QLatin1Char('D'));
             return op;
         },
         {},
         ""},
        {"payload that does not parse",
         [] {
             // This is valid JSON, but it lacks the rest of the fields. Being readable as JSON is
             // therefore not enough to count as a payload.
             AttendanceOperation op = signedOperation();
             op.devicePayload = QStringLiteral("{\"v\":1}");
             return op;
         },
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureOperationCard card(c.operation(), false);
        EXPECT_EQ(badgeTexts(card), c.badges);
        // Tests the first character, so an empty string means that the label, the map button and
        // the link must all be absent.
        if (*c.coordinates) {
            ASSERT_NE(card.coordinatesLabel(), nullptr);
            EXPECT_EQ(str(card.coordinatesLabel()->text()), c.coordinates);
            EXPECT_NE(card.mapButton(), nullptr);
        } else {
            EXPECT_EQ(card.coordinatesLabel(), nullptr);
            EXPECT_EQ(card.mapButton(), nullptr);
            EXPECT_TRUE(card.mapLink().isEmpty());
        }
    }

    setAppLanguage(QStringLiteral("ar"));
    // The same 12.5 m as in the first row. In Arabic the number stands between the left-to-right
    // isolate U+2066 and its end mark U+2069, so the surrounding right-to-left text cannot reorder
    // it.
    CaptureOperationCard arabic(
        withLocation(signedOperation(), available(333'152'000, 443'661'000, 12'500)), false);
    EXPECT_EQ(badgeTexts(arabic), QStringList({QStringLiteral("جهاز معتمد"),
                                               QStringLiteral("دقة GPS: \u206613\u2069 م")}));
}

// The link takes its host from the settings, its coordinates from the payload and its place name
// from the action and the language. Coordinates lose their trailing zeros here: the label shows
// 33.31520, the link 33.3152.
TEST_F(CaptureCardTest, MapLinkIsHandedToTheOpener) {
    struct Case {
        const char* language;
        const char* action;
        const char* link;
    };
    const Case cases[] = {
        {"en", "in",
         "https://maps.mivoro.test/location?lat=33.3152&lng=44.3661&name=Clock-in+Location"},
        {"en", "out",
         "https://maps.mivoro.test/location?lat=33.3152&lng=44.3661&name=Clock-out+Location"},
        {"ar", "in",
         "https://maps.mivoro.test/location?lat=33.3152&lng=44.3661&name=%D9%85%D9%88%D9%82%D8%B9+"
         "%D8%A7%D9%84%D8%AD%D8%B6%D9%88%D8%B1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.action);
        setAppLanguage(QString::fromLatin1(c.language));
        Punch punch;
        punch.action = QString::fromLatin1(c.action);
        // The recorder is shared by the cases. Without clearing it, the wait below would end at
        // once on the previous case's link and the count would be wrong.
        opener->opened.clear();
        CaptureOperationCard card(
            withLocation(signedOperation(punch), available(333'152'000, 443'661'000, 12'500)),
            false);
        ASSERT_NE(card.mapButton(), nullptr);
        card.mapButton()->click();
        // The link may reach the opener only after the event loop has run, so the test waits for
        // it instead of reading right after the click.
        ASSERT_TRUE(waitUntil([&] { return !opener->opened.isEmpty(); }));
        ASSERT_EQ(opener->opened.size(), 1);
        // FullyEncoded keeps the percent escapes. A decoded form would show the Arabic name as
        // letters and not match the expected bytes.
        EXPECT_EQ(str(opener->opened.front().toString(QUrl::FullyEncoded)), c.link);
        EXPECT_EQ(opener->opened.front(), card.mapLink());
    }
}

// Cancel is offered for every status here but confirmed. Retry needs both a failed status and a
// given action; then the mark appears and a tap on the card runs it.
TEST_F(CaptureCardTest, ActionsFollowTheStatus) {
    struct Case {
        AttendanceSyncStatus status;
        bool retryGiven;
        bool cancelShown;
        bool retryMark;
        int retriesOnTap;
    };
    const Case cases[] = {
        {AttendanceSyncStatus::pending, true, true, false, 0},
        {AttendanceSyncStatus::failed, true, true, true, 1},
        {AttendanceSyncStatus::failed, false, true, false, 0},
        {AttendanceSyncStatus::sending, true, true, false, 0},
        // Whatever action is given, a confirmed operation cannot be cancelled.
        {AttendanceSyncStatus::confirmed, true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(syncStatusName(c.status)) + (c.retryGiven ? " with retry" : ""));
        AttendanceOperation op = signedOperation();
        op.status = c.status;
        int retries = 0;
        int cancels = 0;
        // Left empty when no retry is given. For a failed operation the card must then hide the
        // mark and ignore the tap.
        std::function<void()> retry;
        if (c.retryGiven)
            retry = [&] { ++retries; };
        // The empty third argument is the clock-out action, followed by retry and cancel. The
        // three have the same type, so swapping them would still compile.
        CaptureOperationCard card(op, false, {}, retry, [&] { ++cancels; });
        card.resize(480, 200);
        card.show();
        EXPECT_EQ(card.cancelButton() != nullptr, c.cancelShown);
        EXPECT_EQ(card.retryMark() != nullptr, c.retryMark);
        // The tap goes to the card itself and not to the retry mark. In the rows without a retry
        // it must leave the count at 0.
        harness::tap(&card);
        EXPECT_EQ(retries, c.retriesOnTap);
        if (card.cancelButton()) {
            EXPECT_EQ(str(card.cancelButton()->toolTip()), "Cancel operation");
            card.cancelButton()->click();
            EXPECT_EQ(cancels, 1);
        }
        EXPECT_EQ(card.openSessionStrip(), nullptr);
    }

    // The open-session strip, with its clock-out only when the action is given.
    int clockOuts = 0;
    CaptureOperationCard open(signedOperation(), true, [&] { ++clockOuts; });
    ASSERT_NE(open.openSessionStrip(), nullptr);
    ASSERT_NE(open.clockOutButton(), nullptr);
    EXPECT_EQ(str(open.clockOutButton()->text()), "Clock out");
    open.clockOutButton()->click();
    EXPECT_EQ(clockOuts, 1);
    // Without an action the strip still tells that the session is open, but has no button that
    // would do nothing.
    CaptureOperationCard withoutAction(signedOperation(), true);
    EXPECT_NE(withoutAction.openSessionStrip(), nullptr);
    EXPECT_EQ(withoutAction.clockOutButton(), nullptr);
}

// Stored times are UTC and the card shows them in the device's zone with a 12-hour clock. 22:15
// UTC plus three hours is 01:15 AM on the next day, so the date must move too.
TEST_F(CaptureCardTest, TimeIsTheDevicesLocalTime) {
    // POSIX zone strings count hours west of Greenwich, so "-3" means three hours ahead of UTC.
    // The fixed zone makes the expected texts independent of the machine.
    const ScopedTimeZone zone("<+03>-3");
    struct Case {
        const char* language;
        const char* occurredAt;
        const char* text;
        const char* action;
    };
    const Case cases[] = {
        {"en", "2025-03-06T22:15:00.000Z", "2025/03/07 01:15 AM", "Clock in"},
        {"ar", "2025-03-06T22:15:00.000Z", "2025/03/07 01:15 ص", "حضور"},
        {"en", "2025-03-07T09:05:00.123456Z", "2025/03/07 12:05 PM", "Clock in"},
        // Urdu keeps the English marks.
        {"ur", "2025-03-07T15:30:00.000Z", "2025/03/07 06:30 PM", "حاضری"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.occurredAt);
        setAppLanguage(QString::fromLatin1(c.language));
        Punch punch;
        punch.occurredAt = QString::fromLatin1(c.occurredAt);
        CaptureOperationCard card(signedOperation(punch), false);
        // Isolated left to right in Arabic, so the Arabic mark cannot reorder it.
        EXPECT_EQ(card.timeLabel()->text(), leftToRightRun(QString::fromUtf8(c.text)));
        // The label's own direction is checked as well as its text, because it must stay left to
        // right even in Arabic.
        EXPECT_EQ(card.timeLabel()->layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(str(card.actionLabel()->text()), c.action);
    }
}

} // namespace
