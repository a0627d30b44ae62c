/*
 * Drives CapturePositionSource through a scripted location layer, which plays the platform's
 * answers and counts what it is asked. The first half follows locate(): it checks the service and
 * the permission, asks for a current fix, and falls back to a position stream when that fix fails
 * or times out. Whatever happens, the answer is a location with a status, and a cancel or a newer
 * attempt ends the running one. The second half follows ensureLocationReady(), which may ask for
 * permission or show a dialog before it answers true or false.
 */
#include "attendance/capture/capture_position_source.h"
#include "design_system/confirm_dialog.h"
#include "design_system/kit_button.h"
#include "l10n/app_tr.h"
#include "scripted_location.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Short limits keep the fallback tests quick; one test below keeps the real ones.
const CapturePositionLimits kQuick{100ms, 200ms};

// One scripted attempt: script prepares the layer before locate() is called, and the two counts
// tell how far the attempt went. No stream means that it ended at the service, the permission or
// the current fix.
struct LocateRow {
    const char* name;
    std::function<void(ScriptedLocation&)> script;
    const char* status;
    int permissionRequests;
    int streamsOpened;
};

// The rows follow the order of an attempt: service, permission, current fix, then stream. A layer
// that a row leaves unchanged has its service on and permission granted, but no fix and a silent
// stream.
const LocateRow kLocateRows[] = {
    {"ServiceOffAsksNothing", [](ScriptedLocation& l) { l.enabled = false; }, "disabled", 0, 0},
    {"DeniedForever", [](ScriptedLocation& l) { l.permission = LocationPermission::DeniedForever; },
     "denied", 0, 0},
    {"DeniedAndRefusedAgain",
     [](ScriptedLocation& l) { l.permission = LocationPermission::Denied; }, "denied", 1, 0},
    {"DeniedThenGranted",
     [](ScriptedLocation& l) {
         // The permission is asked for once, and the attempt goes on with the answer to that
         // request instead of the state it found first.
         l.permission = LocationPermission::Denied;
         l.afterRequest = LocationPermission::WhileInUse;
         l.fix = baghdadFix();
     },
     "available", 1, 0},
    {"AlwaysCounts",
     [](ScriptedLocation& l) {
         l.permission = LocationPermission::Always;
         l.fix = baghdadFix();
     },
     "available", 0, 0},
    {"AccuracyOverFiftyKilometres",
     [](ScriptedLocation& l) {
         // The fix arrived but is too coarse: 60'000 m is above the 50 km limit. The attempt ends
         // there, and the stream is not tried for a better one.
         l.fix = baghdadFix();
         l.fix->accuracy = 60'000;
     },
     "unavailable", 0, 0},
    {"AccuracyNotReported",
     [](ScriptedLocation& l) {
         // The accuracy still holds its 12.5 m, but the flag says that the platform did not report
         // it, so the number must not be used.
         l.fix = baghdadFix();
         l.fix->accuracyReported = false;
     },
     "unavailable", 0, 0},
    {"LatitudeOutOfRange",
     [](ScriptedLocation& l) {
         // Latitudes end at 90 degrees. A fix outside the range gives no location at all; it is
         // not clamped to the pole.
         l.fix = baghdadFix();
         l.fix->latitude = 90.5;
     },
     "unavailable", 0, 0},
    {"TimedOutFixAndSilentStream", [](ScriptedLocation&) {}, "timeout", 0, 1},
    {"FailedFixThenStreamPosition",
     [](ScriptedLocation& l) {
         // A failure of the kind Other does not end the attempt. It leads to the stream, whose
         // first position then makes the location available.
         l.fixError = LocationError(LocationFailureKind::Other, QStringLiteral("busy"));
         l.onStreamOpened = [](ScriptedLocation& s) { s.streamPosition(baghdadFix()); };
     },
     "available", 0, 1},
    {"StreamPermissionError",
     [](ScriptedLocation& l) {
         // The permission check has passed by now, so this stands for a permission lost during the
         // attempt. The error's kind decides the status: denied here, disabled in the next row.
         l.onStreamOpened = [](ScriptedLocation& s) {
             s.streamError(
                 LocationError(LocationFailureKind::PermissionDenied, QStringLiteral("no")));
         };
     },
     "denied", 0, 1},
    {"StreamServiceError",
     [](ScriptedLocation& l) {
         l.onStreamOpened = [](ScriptedLocation& s) {
             s.streamError(
                 LocationError(LocationFailureKind::ServiceDisabled, QStringLiteral("off")));
         };
     },
     "disabled", 0, 1},
    {"StreamEnds",
     [](ScriptedLocation& l) { l.onStreamOpened = [](ScriptedLocation& s) { s.streamDone(); }; },
     "unavailable", 0, 1},
};

class LocateTable : public ::testing::TestWithParam<LocateRow> {};

} // namespace

// Runs one attempt for each row and compares the status together with the calls that led to it, so
// a right answer reached by an extra permission request or stream also fails.
TEST_P(LocateTable, AnswersALocationWithTheReason) {
    const LocateRow& row = GetParam();
    const auto layer = std::make_shared<ScriptedLocation>();
    // The script has to run before locate(), because a QCoro task starts at the call and may read
    // the layer at once.
    row.script(*layer);
    CapturePositionSource source(layer, kQuick);
    const CaptureLocation location = runTask(source.locate());
    EXPECT_EQ(location.status(), QString::fromLatin1(row.status));
    EXPECT_EQ(layer->permissionRequests, row.permissionRequests);
    EXPECT_EQ(layer->streamsOpened, row.streamsOpened);
    // Every stream is closed when its attempt ends.
    EXPECT_EQ(layer->streamsCancelled, layer->streamsOpened);
    // Without a stream the layer has no recorded accuracy or interval from this attempt, so the
    // two are checked just for rows that open one.
    if (row.streamsOpened) {
        EXPECT_EQ(layer->lastStreamAccuracy, LocationAccuracy::Medium);
        // The interval asked of the layer equals the time the source waits for the stream, 200 ms
        // with the quick limits.
        EXPECT_EQ(layer->lastStreamInterval, kQuick.stream);
    }
}

// The row names become test names, so they must be unique and consist of letters, digits or
// underscores; gtest rejects a space.
INSTANTIATE_TEST_SUITE_P(Rows, LocateTable, ::testing::ValuesIn(kLocateRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Evidence holds integers: 33.3152 degrees becomes 333'152'000 and 12.5 m becomes 12'500 mm. The
// capture time is the fix's own time, not the moment of the call.
TEST(CapturePositionSourceTest, ConvertsAFixToEvidenceUnits) {
    const auto layer = std::make_shared<ScriptedLocation>();
    layer->fix = baghdadFix();
    CapturePositionSource source(layer, kQuick);
    const CaptureLocation location = runTask(source.locate());
    ASSERT_TRUE(location.isAvailable());
    EXPECT_EQ(location.latitudeE7(), 333'152'000);
    EXPECT_EQ(location.longitudeE7(), 443'661'000);
    EXPECT_EQ(location.accuracyMm(), 12'500);
    EXPECT_EQ(canonicalUtc(location.capturedAt()), QStringLiteral("2025-03-01T05:15:00.000Z"));
    EXPECT_FALSE(location.mocked());
    EXPECT_EQ(layer->lastFixLimit, kQuick.currentFix);

    // Halves round away from zero, on both sides of the equator.
    LocationFix south = baghdadFix();
    // Times ten million this is -0.5, which must become -1. Rounding halves upwards would give 0.
    // The accuracy of 0.0005 m is half a millimetre and becomes 1.
    south.latitude = -0.00000005;
    south.longitude = 0.00000005;
    south.accuracy = 0.0005;
    const CaptureLocation rounded = CapturePositionSource::fromFix(south);
    EXPECT_EQ(rounded.latitudeE7(), -1);
    EXPECT_EQ(rounded.longitudeE7(), 1);
    EXPECT_EQ(rounded.accuracyMm(), 1);

    LocationFix simulated = baghdadFix();
    simulated.mocked = true;
    EXPECT_TRUE(CapturePositionSource::fromFix(simulated).mocked());
}

// Without a layer there is nothing to wait for, so the task is finished as soon as locate()
// returns, even with the default limits.
TEST(CapturePositionSourceTest, WithoutALayerAnswersUnavailableAtOnce) {
    CapturePositionSource source(nullptr);
    QCoro::Task<CaptureLocation> task = source.locate();
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(runTask(std::move(task)).status(), QStringLiteral("unavailable"));
}

TEST(CapturePositionSourceTest, CancelDuringTheStreamAnswersUnavailableAtOnce) {
    const auto layer = std::make_shared<ScriptedLocation>();
    // A long stream limit: the answer must come from the cancel, not from the time-out.
    CapturePositionSource source(layer, {50ms, 60s});
    // The attempt is already running after this call. The test waits for the stream, so that the
    // cancel meets it there and not during the current fix.
    QCoro::Task<CaptureLocation> attempt = source.locate();
    ASSERT_TRUE(waitUntil([&] { return layer->streaming(); }));
    QElapsedTimer elapsed;
    elapsed.start();
    source.cancel();
    // Five seconds is far below the 60 s stream limit, so an answer within it can only come from
    // the cancel.
    EXPECT_EQ(runTask(std::move(attempt), 5s).status(), QStringLiteral("unavailable"));
    EXPECT_LT(elapsed.elapsed(), 5'000);
    EXPECT_EQ(layer->streamsCancelled, 1);
    EXPECT_FALSE(layer->streaming());
    // A position that arrives late changes nothing.
    layer->streamPosition(baghdadFix());
}

TEST(CapturePositionSourceTest, ASecondLocateEndsTheFirst) {
    // First attempt waiting on the stream: answers at once, and only the second may succeed.
    {
        const auto layer = std::make_shared<ScriptedLocation>();
        CapturePositionSource source(layer, {50ms, 60s});
        QCoro::Task<CaptureLocation> first = source.locate();
        ASSERT_TRUE(waitUntil([&] { return layer->streaming(); }));
        // Set only once the first attempt is past its current fix and waiting on the stream. The
        // second can then take the fix, while the first has no position to succeed with.
        layer->fix = baghdadFix();
        QCoro::Task<CaptureLocation> second = source.locate();
        EXPECT_EQ(runTask(std::move(first), 5s).status(), QStringLiteral("unavailable"));
        EXPECT_TRUE(runTask(std::move(second), 5s).isAvailable());
    }
    // First attempt waiting for its current fix: it notices when the fix returns.
    {
        // The layer holds back the first attempt's fix, so the second can start and finish while
        // the first is still waiting.
        const auto layer = std::make_shared<ScriptedLocation>();
        layer->fix = baghdadFix();
        layer->holdFix = true;
        CapturePositionSource source(layer, kQuick);
        QCoro::Task<CaptureLocation> first = source.locate();
        ASSERT_TRUE(waitUntil([&] { return layer->fixHeld(); }));
        // Affects later requests; the first one stays held until releaseFix(). Without this the
        // second attempt would be held as well.
        layer->holdFix = false;
        QCoro::Task<CaptureLocation> second = source.locate();
        EXPECT_TRUE(runTask(std::move(second), 5s).isAvailable());
        // The first attempt is not answered early here, unlike one waiting on a stream. It can see
        // that it was replaced only when its request returns.
        EXPECT_FALSE(first.isReady());
        layer->releaseFix();
        // The released fix is a good one, yet the first attempt must not report it. It also must
        // not go on to the stream, as the count below shows.
        EXPECT_EQ(runTask(std::move(first), 5s).status(), QStringLiteral("unavailable"));
        EXPECT_EQ(layer->streamsOpened, 0);
    }
}

TEST(CapturePositionSourceTest, RealLimitsGiveTimeoutAfterTheEightSecondWait) {
    const auto layer = std::make_shared<ScriptedLocation>();
    // Without given limits the source uses its defaults, 6 s for the current fix and 8 s for the
    // stream. The layer has no fix and a silent stream, so the attempt ends in the time-out.
    CapturePositionSource source(layer);
    QElapsedTimer elapsed;
    elapsed.start();
    // Both limits together are 14 s, so 60 s leaves room for a slow machine before runTask()
    // itself gives up.
    const CaptureLocation location = runTask(source.locate(), 60s);
    EXPECT_EQ(location.status(), QStringLiteral("timeout"));
    EXPECT_EQ(layer->lastFixLimit, 6s);
    EXPECT_EQ(layer->lastStreamInterval, 8s);
    // Timers never fire early; a loaded machine can only make it later.
    EXPECT_GE(elapsed.elapsed(), 8'000);
}

namespace {

// Needs a window that is really shown, because ensureLocationReady() shows no dialog over a hidden
// one. Arabic is set because most expected texts are in it.
class LocationReadyTest : public ::testing::Test {
protected:
    void SetUp() override {
        setAppLanguage(QStringLiteral("ar"));
        // Prepared answers belong to the dialog class and not to one dialog. One left over from
        // another test would answer a dialog here that should stay open.
        ConfirmDialog::clearNextAnswers();
        window.resize(900, 620);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        ConfirmDialog::clearNextAnswers();
        setAppLanguage(QStringLiteral("ar"));
    }

    // Waits until the question is answered. A test that expects a dialog must prepare an answer
    // first, or hold the task itself as the service dialog test does.
    bool ready() { return runTask(CapturePositionSource::ensureLocationReady(&window, layer)); }
    // Looks through all widgets because the dialog is made inside the call and no pointer to it is
    // handed out. A closing dialog can exist for a while longer, so it is not counted.
    QList<ConfirmDialog*> dialogs() const {
        QList<ConfirmDialog*> out;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ConfirmDialog*>(w); d && !d->isClosing())
                out.append(d);
        return out;
    }

    QWidget window;
    std::shared_ptr<ScriptedLocation> layer = std::make_shared<ScriptedLocation>();
};

} // namespace

TEST_F(LocationReadyTest, GrantedOrGrantableIsTrueWithoutADialog) {
    EXPECT_TRUE(ready());
    layer->permission = LocationPermission::Denied;
    layer->afterRequest = LocationPermission::Always;
    EXPECT_TRUE(ready());
    // The count covers both calls so far: the first found the permission granted and did not ask,
    // the second asked once.
    EXPECT_EQ(layer->permissionRequests, 1);
    // Refused again, but not for good: false, still no dialog.
    layer->permission = LocationPermission::Denied;
    // With no answer set, the request leaves the permission denied, which differs from
    // DeniedForever: the user can be asked again, so no settings dialog is needed.
    layer->afterRequest.reset();
    EXPECT_FALSE(ready());
    EXPECT_TRUE(dialogs().isEmpty());
    // No layer answers true here, whereas locate() without one answers unavailable. Missing
    // location support therefore does not stop the caller at this step.
    EXPECT_TRUE(runTask(CapturePositionSource::ensureLocationReady(&window, nullptr)));
    EXPECT_TRUE(dialogs().isEmpty());
}

TEST_F(LocationReadyTest, ServiceOffShowsTheServiceDialogThatOnlyItsButtonsClose) {
    layer->enabled = false;
    // Held instead of awaited, because the test has to click in the dialog while the question is
    // still open.
    QCoro::Task<bool> asked = CapturePositionSource::ensureLocationReady(&window, layer);
    ASSERT_TRUE(waitUntil([&] { return dialogs().size() == 1; }));
    // A QPointer turns null if the dialog is deleted, so the check after the outside click and
    // Escape cannot touch a dead object.
    QPointer<ConfirmDialog> dialog = dialogs().front();
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("خدمة الموقع (GPS) مغلقة"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("تفعيل الموقع الآن"));
    EXPECT_EQ(dialog->confirmButton()->iconName(), QStringLiteral("settings"));
    ASSERT_TRUE(dialog->cancelButton());
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("إلغاء"));
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    // A tap outside and Escape leave it open.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Lets a close that was only queued take effect, so that the next check would notice it.
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog && !dialog->isClosing());
    EXPECT_FALSE(asked.isReady());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // The answer is false even after the settings were opened: confirming the dialog does not mean
    // that the service is on now.
    EXPECT_FALSE(runTask(std::move(asked)));
    EXPECT_EQ(layer->locationSettingsOpened, 1);
    EXPECT_EQ(layer->permissionRequests, 0);

    // Cancelled: nothing opened, still false.
    ConfirmDialog::setNextAnswer(false);
    EXPECT_FALSE(ready());
    EXPECT_EQ(layer->locationSettingsOpened, 1);
}

TEST_F(LocationReadyTest, DeniedForeverIsFalseWhateverIsChosen) {
    layer->permission = LocationPermission::DeniedForever;
    for (bool choice : {true, false}) {
        ConfirmDialog::setNextAnswer(choice);
        EXPECT_FALSE(ready());
        const auto asked = ConfirmDialog::lastOptions();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->title, QStringLiteral("إذن الموقع مطلوب"));
        EXPECT_EQ(asked->confirmText, QStringLiteral("فتح إعدادات التطبيق"));
        EXPECT_FALSE(asked->dismissible);
    }
    // One for two rounds: only the round that confirmed opened the app's settings, and the
    // location settings were left alone.
    EXPECT_EQ(layer->appSettingsOpened, 1);
    EXPECT_EQ(layer->locationSettingsOpened, 0);
}

// Urdu is also written from right to left, but its dialogs stay left to right. Its title is null
// in the table, which skips the text check.
TEST_F(LocationReadyTest, OnlyArabicLaysTheDialogsOutRightToLeft) {
    layer->enabled = false;
    const struct {
        const char* language;
        Qt::LayoutDirection direction;
        const char* title;
    } cases[] = {
        {"ar", Qt::RightToLeft, "خدمة الموقع (GPS) مغلقة"},
        {"en", Qt::LeftToRight, "Location Services Disabled"},
        {"ur", Qt::LeftToRight, nullptr},
    };
    for (const auto& c : cases) {
        setAppLanguage(QString::fromLatin1(c.language));
        ConfirmDialog::setNextAnswer(false);
        EXPECT_FALSE(ready());
        const auto asked = ConfirmDialog::lastOptions();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->direction, c.direction) << c.language;
        if (c.title)
            EXPECT_EQ(asked->title, QString::fromUtf8(c.title));
    }
}

TEST_F(LocationReadyTest, ASettingsPageThisDesktopLacksIsSaidPlainly) {
    layer->enabled = false;
    layer->settingsOpen = false;
    // Two answers for two dialogs: the first confirms the service dialog, and the second closes
    // the notice that follows when the settings cannot be opened. The options read below belong to
    // that notice.
    ConfirmDialog::setNextAnswer(true);
    ConfirmDialog::setNextAnswer(true);
    EXPECT_FALSE(ready());
    const auto asked = ConfirmDialog::lastOptions();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, QStringLiteral("الإعدادات غير متاحة"));
}

// The window can be hidden while the check runs, and a dialog over it would make no sense. No
// answer is prepared, so a dialog shown here would leave ready() waiting.
TEST_F(LocationReadyTest, AScreenNoLongerShownGetsNoDialog) {
    layer->enabled = false;
    window.hide();
    EXPECT_FALSE(ready());
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_EQ(layer->locationSettingsOpened, 0);
}
