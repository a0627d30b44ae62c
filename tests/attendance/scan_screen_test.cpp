// The scan screen over a test camera layer and a test location layer (the platform sides),
// with painted station codes as frames and the loopback fake as the service: the state of a
// build without a camera, camera failures, ring frames gathered into one proof, proof texts,
// the live punch through its sheet and dialogs, the camera controls, and the lifecycle.
#include "app/page_navigator.h"
#include "attendance/device/device_setup_screen.h"
#include "attendance/optical_camera_feed.h"
#include "attendance/optical_frames.h"
#include "attendance/optical_scan_body.h"
#include "attendance/optical_scan_button.h"
#include "attendance/optical_scan_screen.h"
#include "attendance/standard_station_code.h"
#include "design_system/choice_chip.h"
#include "design_system/choice_sheet.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/kit_button.h"
#include "design_system/progress_overlay.h"
#include "design_system/snack_bar_host.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "camera_rig.h"
#include "optical_scene.h"
#include "scripted_location.h"
#include "shared/errors.h"
#include "station_code_test_support.h"
#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"
#include "support/workspace_home.h"

#include <QLabel>
#include <QSlider>
#include <gtest/gtest.h>

using namespace harness;

namespace {

// Comparing as UTF-8 matches the string literals below and lets a failed check print readable
// text.
std::string str(const QString& text) {
    return text.toStdString();
}

// ---- The platform sides --------------------------------------------------------------------

using TestLocation = ScriptedLocation;

LocationFix baghdad() {
    return baghdadFix();
}

const OpticalProofEnvelope kEnvelope = station_codes::workedExample();
// Shown in the same ring picture as the frames of an offline proof, so the screen has to tell the
// two apart by the text alone.
const QString kLiveToken = QStringLiteral("0123456789abcdef01234567");
const std::string kPunchPath = "/api/v1/attendance/punch";
const QString kUnsupported =
    QStringLiteral("Camera scanning currently supports Android, iPhone and iPad.");

// User 9 and cafe 5 come back in the device and overview answers of the workspace test, so they
// have to change together.
MobileSession staffSession(const QUrl& origin) {
    MobileSession s;
    s.token = QStringLiteral("scan-token");
    s.name = QStringLiteral("Lina");
    s.userId = 9;
    s.cafeId = 5;
    s.origin = origin;
    return s;
}

// ---- Fixture ---------------------------------------------------------------------------------

class ScanScreenTest : public ::testing::Test {
protected:
    FakeService service;
    Stores stores;
    // The layer handed to a screen is built around this rig. A test that wants fresh counters
    // replaces the pointer before it calls options().
    std::shared_ptr<CameraRig> rig = std::make_shared<CameraRig>();
    std::shared_ptr<TestLocation> location = std::make_shared<TestLocation>();
    // The screen's monotonic time. It moves only when a test adds to it, so frame spacing does not
    // depend on how fast the test runs.
    qint64 clockMs = 10'000;
    PageNavigator navigator;
    // Turns null when the screen is deleted, which is how the tests notice that a closed screen is
    // really gone.
    QPointer<OpticalScanScreen> screen;
    std::optional<QVariant> result; // set when the screen closed

    void SetUp() override {
        // Makes the loopback fake the default service, so a session without an origin of its own
        // still reaches it.
        useServiceOrigin(service.origin());
        setAppLanguage(QStringLiteral("en"));
        clearAnswers();
        location->fix = baghdad();
        // A plain page at the bottom, so that popping the scan screen has something to return to.
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(700, 900);
        navigator.show();
        // Comes after show() because it opens a dialog and a sheet on the navigator.
        forgetLastDialogs();
    }
    // Queued answers and the language are not part of the fixture and would carry over into the
    // next test.
    void TearDown() override {
        clearAnswers();
        setAppLanguage(QStringLiteral("ar"));
    }
    static void clearAnswers() {
        ConfirmDialog::clearNextAnswers();
        ChoiceSheet::clearNextAnswers();
    }
    // The kit keeps the options of the last dialog of each kind for the whole run; a dialog
    // answered at once with a marker title stands for "none asked yet".
    void forgetLastDialogs() {
        ConfirmDialog::setNextAnswer(false);
        ConfirmOptions confirm;
        confirm.title = kNotAsked;
        ConfirmDialog::open(&navigator, confirm);
        // An empty answer stands for a sheet dismissed without a choice.
        ChoiceSheet::setNextAnswer(std::nullopt);
        ChoiceSheetOptions sheet;
        sheet.title = kNotAsked;
        ChoiceSheet::open(&navigator, sheet);
        // Leaves no answer queued that could reply to a dialog the test itself is meant to
        // observe.
        clearAnswers();
    }
    // Gives the last dialog's options, or nothing while the marker is still the last one. Being
    // static, it can also be called at the moment a callback runs.
    static std::optional<ConfirmOptions> askedDialog() {
        auto options = ConfirmDialog::lastOptions();
        return options && options->title != kNotAsked ? options : std::nullopt;
    }
    static std::optional<ChoiceSheetOptions> askedSheet() {
        auto options = ChoiceSheet::lastOptions();
        return options && options->title != kNotAsked ? options : std::nullopt;
    }
    inline static const QString kNotAsked = QStringLiteral("(not asked)");

    // The starting point for a test: no proof handler, session, identity store or preset action. A
    // screen opened with this only reads codes, and a test adds what its case needs.
    OpticalScanOptions options() {
        OpticalScanOptions o;
        // Binds the screen to the rig that is current now; replacing the rig later does not affect
        // a screen already open.
        o.camera = std::make_shared<RigLayer>(rig);
        o.location = location;
        // The stream fallback after a missing fix would otherwise wait its full 8 s.
        o.positionLimits = {std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
        o.monotonicMs = [this] { return clockMs; };
        // A fixed wall time with microseconds, so the punch test can check that the full precision
        // reaches the request.
        o.now = [] { return *parseIsoInstant(u"2025-03-01T05:15:02.123456Z"); };
        return o;
    }

    // Pushes a new screen and waits until its camera has started or failed. The callback stores
    // the value the screen is popped with, so a test sees both that it closed and with what.
    void open(OpticalScanOptions o) {
        screen = new OpticalScanScreen(std::move(o));
        navigator.push(screen, [this](const QVariant& r) { result = r; });
        settle();
    }
    // Camera starts and stops have run and no frame is being decoded.
    void settle() {
        // A screen that no longer exists counts as settled, so this also works after a frame has
        // closed it. A timeout ends only this helper and marks the test as failed; the test body
        // goes on.
        ASSERT_TRUE(
            waitUntil([&] { return !screen || (screen->isCameraSettled() && !screen->isBusy()); }));
    }
    // Hands one image to the screen as the next frame, 150 ms after the previous one.
    void deliver(const CameraImage& image) {
        // The clock moves before the frame is handed over, because the screen drops a frame that
        // comes sooner than this after the previous one.
        clockMs += OpticalScanScreen::kFrameSpacingMs;
        ASSERT_TRUE(rig->streaming()) << "the camera is not running";
        rig->stream(image);
        settle();
    }
    OpticalScanBody* body() const { return screen->body(); }
    // Shown by the screen, whether or not the window is on screen.
    bool offered(const QWidget* widget) const { return widget->isVisibleTo(screen); }
    // The read text wins over the error, and an empty string means that neither is offered.
    QString shownText() const {
        if (offered(body()->readText()))
            return body()->readText()->text();
        if (offered(body()->errorLabel()))
            return body()->errorLabel()->text();
        return {};
    }
    QString snack() const {
        SnackBarHost* host = screen->page()->snackBars();
        return host->isShowing() ? host->currentText() : QString();
    }
    // Searches the whole window, since the overlay need not sit inside the screen. One that is
    // already closing counts as gone.
    bool progressShown() const {
        for (auto* overlay : navigator.window()->findChildren<ProgressOverlay*>())
            if (!overlay->isClosing() && overlay->isVisible())
                return true;
        return false;
    }
};

// ---- Without a camera --------------------------------------------------------------------

TEST_F(ScanScreenTest, WithoutACameraEveryActivationEndsUnsupported) {
    // One row per language and mode. The mode line follows from whether a proof handler is set,
    // while the error and the button text depend on the language alone.
    struct Case {
        const char* language;
        bool savesOffline;
        const char* mode;
        const char* error;
        const char* retry;
    };
    const Case cases[] = {
        {"ar", false, "تجربة قراءة فقط. لن يتم تسجيل حضور.",
         "قراءة الكاميرا متاحة حاليًا على Android وiPhone وiPad.", "إعادة المحاولة"},
        {"ar", true, "سيتم حفظ العملية على هذا الجهاز بعد قراءة الرمز.",
         "قراءة الكاميرا متاحة حاليًا على Android وiPhone وiPad.", "إعادة المحاولة"},
        {"en", false, "Reading test only. Attendance will not be recorded.",
         "Camera scanning currently supports Android, iPhone and iPad.", "Retry"},
        // Urdu reads the offline mode line in English, the rest through the Urdu table.
        {"ur", true, "The operation will be saved on this device after scanning.",
         "کیمرہ اسکیننگ فی الحال Android، iPhone اور iPad پر دستیاب ہے۔", "دوبارہ کوشش کریں"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.savesOffline ? " offline" : " test"));
        setAppLanguage(QString::fromLatin1(c.language));
        OpticalScanOptions o = options();
        // Replaces the rig with the layer this build really has, which offers no camera.
        o.camera = platformCameraLayer();
        // An empty handler is enough: its presence, not what it does, switches the mode line from
        // a reading test to saving offline.
        if (c.savesOffline)
            o.onProof = [](const OpticalProofEnvelope&) {};
        open(std::move(o));
        EXPECT_EQ(str(screen->errorCode()), "UnsupportedPlatform");
        EXPECT_EQ(str(body()->modeLine()->text()), c.mode);
        EXPECT_EQ(str(shownText()), c.error);
        EXPECT_EQ(str(body()->retryButton()->text()), c.retry);
        EXPECT_TRUE(offered(body()->retryButton()));

        // Code and text are the same before and after Retry, so the rising generation is what
        // proves that the button started another attempt.
        const quint64 before = screen->generation();
        body()->retryButton()->click();
        settle();
        EXPECT_GT(screen->generation(), before);
        EXPECT_EQ(str(screen->errorCode()), "UnsupportedPlatform");
        EXPECT_EQ(str(shownText()), c.error);
        // The next row opens a new screen in another language on the same navigator.
        navigator.pop();
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ScanScreenTest, CameraFailuresShowTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(CameraRig&)> setUp;
        const char* code;
        const char* text;
    };
    // The first row has no camera to open; the others open one and fail while initialising it.
    // Both access codes lead to the advice about device settings. A missing camera and an unknown
    // exception share a text and differ only in their code.
    const Case cases[] = {
        {"no camera", [](CameraRig& r) { r.cameras.clear(); }, "NoCamera",
         "Could not start or read the camera."},
        {"access denied",
         [](CameraRig& r) {
             r.initializeFailure = [] {
                 throw CameraFailure(QStringLiteral("CameraAccessDenied"), QStringLiteral("No."));
             };
         },
         "CameraAccessDenied", "Allow camera access in device settings, then retry."},
        {"restricted",
         [](CameraRig& r) {
             r.initializeFailure = [] {
                 throw CameraFailure(QStringLiteral("CameraAccessRestricted"),
                                     QStringLiteral("No."));
             };
         },
         "CameraAccessRestricted", "Allow camera access in device settings, then retry."},
        {"other failure",
         [](CameraRig& r) { r.initializeFailure = [] { throw std::runtime_error("driver"); }; },
         "CameraFailure", "Could not start or read the camera."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per row drops the previous row's failure and its opened and disposed counts.
        // It has to be in place before options() binds the layer to it.
        rig = std::make_shared<CameraRig>();
        c.setUp(*rig);
        open(options());
        EXPECT_EQ(str(screen->errorCode()), c.code);
        EXPECT_EQ(str(shownText()), c.text);
        EXPECT_TRUE(offered(body()->retryButton()));
        EXPECT_FALSE(rig->streaming());
        // A camera that was opened is closed again after its failure.
        EXPECT_EQ(rig->disposed, int(rig->opened.size()));
        navigator.pop();
    }
}

// ---- Reading codes -----------------------------------------------------------------------

TEST_F(ScanScreenTest, RingFramesGiveTheProofExactlyOnce) {
    QList<OpticalProofEnvelope> proofs;
    OpticalScanOptions o = options();
    o.onProof = [&](const OpticalProofEnvelope& proof) { proofs << proof; };
    open(std::move(o));
    ASSERT_TRUE(screen->isCameraReady());
    EXPECT_NE(body()->preview(), nullptr);
    EXPECT_EQ(str(body()->hint()->text()),
              "Scan the moving code, QR, or barcode. Keep all four lights in view for the "
              "moving code.");

    const QStringList tokens = encodeOpticalFrames(kEnvelope);
    // The proof takes seven ring frames, so six of them must not produce it and the seventh must.
    ASSERT_EQ(tokens.size(), 7);
    // A frame of another proof first: the collector starts over when the digest changes.
    const QStringList other = encodeOpticalFrames(kEnvelope.withSignature(QString(32, 'f')));
    deliver(ringFrame(other[0]));
    for (int i = 0; i < 6; ++i)
        deliver(ringFrame(tokens[i]));
    // Too soon after the previous frame: dropped, not decoded.
    rig->stream(ringFrame(tokens[6]));
    // The clock did not move before this frame, so it lies 0 ms after the sixth one instead of the
    // required 150 ms.
    settle();
    EXPECT_TRUE(proofs.isEmpty());
    // All seven tokens have been shown by now. A proof here would mean that the early frame was
    // decoded after all.
    ASSERT_FALSE(screen->proof());

    // The same token again, this time with the clock moved on, completes the proof.
    deliver(ringFrame(tokens[6]));
    ASSERT_EQ(proofs.size(), 1);
    EXPECT_EQ(proofs.front(), kEnvelope);
    EXPECT_EQ(screen->proof(), kEnvelope);
    EXPECT_EQ(str(shownText()), "Read station 1");
    EXPECT_EQ(str(body()->readNote()->text()), "Authenticity must be verified during sync.");
    EXPECT_FALSE(rig->streaming()) << "the camera stops once the proof is whole";
    EXPECT_EQ(body()->preview(), nullptr);

    // Frames that were still in flight change nothing.
    for (const QString& token : tokens) {
        // A full second clears both the frame spacing and the barcode interval, so these frames
        // are ignored because a proof is held and not because they come too soon.
        clockMs += 1000;
        // The stream has already stopped, so the frames go in through the last stream callback
        // instead of stream().
        rig->lastStream(ringFrame(token));
        settle();
    }
    EXPECT_EQ(proofs.size(), 1);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(result) << "the screen stays until onProof closes it";
}

TEST_F(ScanScreenTest, ProofCallbackClosesTheScreenWithTheEnvelope) {
    OpticalScanOptions o = options();
    o.onProof = [this](const OpticalProofEnvelope& proof) {
        // Pops the screen from inside its own callback, so it is closed while it is still handling
        // the frame.
        navigator.pop(QVariant(QString(proof.toHex())));
    };
    open(std::move(o));
    // One standard code holds the whole envelope, so a single frame is enough here where the ring
    // needs seven.
    deliver(qrFrame(encodeStandardStationCode(kEnvelope)));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->toString(), kEnvelope.toHex());
    // The result can arrive before the screen is deleted and the camera stopped, so each of these
    // is awaited separately.
    EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return !rig->streaming(); }));
}

TEST_F(ScanScreenTest, ProofTextIsOnlyShownWithoutOnProof) {
    struct Case {
        const char* language;
        const char* read;
    };
    const Case cases[] = {{"en", "Read station 1"}, {"ar", "تمت قراءة رمز المحطة \u20661\u2069"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setAppLanguage(QString::fromLatin1(c.language));
        open(options());
        deliver(qrFrame(encodeStandardStationCode(kEnvelope)));
        EXPECT_EQ(screen->proof(), kEnvelope);
        EXPECT_EQ(str(shownText()), c.read);
        EXPECT_TRUE(offered(body()->retryButton()));
        EXPECT_EQ(navigator.top(), screen.data()) << "nothing closes the route";

        // Retry drops the proof that was read and starts the camera again, which makes the screen
        // ready for another code.
        body()->retryButton()->click();
        settle();
        EXPECT_FALSE(screen->proof());
        EXPECT_TRUE(screen->isCameraReady());
        navigator.pop();
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ScanScreenTest, BarcodesAreTriedAtMostEvery450Ms) {
    const CameraImage qr = qrFrame(encodeStandardStationCode(kEnvelope));
    // The first frame is decoded at once, barcodes included.
    open(options());
    // Streamed without moving the clock: with no earlier frame or barcode try to measure from,
    // neither interval holds it back.
    rig->stream(qr);
    settle();
    EXPECT_EQ(screen->proof(), kEnvelope);
    navigator.pop();

    open(options());
    // Times count from this second opening. The scene without a code uses up the barcode try at
    // 150, so the QR frames at 300 and 450 are only 150 and 300 ms past it and are searched for a
    // ring alone. At 600 the gap is exactly 450, which is already enough.
    deliver(imageOf(optical_scene::scene(QSize(1280, 720)))); // t=150, barcodes tried
    deliver(qr);                                              // t=300: ring only
    deliver(qr);                                              // t=450: ring only
    EXPECT_FALSE(screen->proof());
    deliver(qr); // t=600: 450 after the last try
    EXPECT_EQ(screen->proof(), kEnvelope);
}

TEST_F(ScanScreenTest, UnreadableFramesFailOrAreDropped) {
    open(options());
    // A side that scales down to nothing: dropped, the camera goes on.
    deliver(imageOf(optical_scene::scene(QSize(4000, 1))));
    EXPECT_TRUE(screen->errorCode().isEmpty());
    EXPECT_TRUE(rig->streaming());

    // A layout the readers do not know: the camera-format failure, camera stopped.
    deliver(imageOf(optical_scene::scene(QSize(64, 64)), QStringLiteral("nv21")));
    // The text is the same as for a camera that would not start, so the code is what tells a bad
    // frame layout apart.
    EXPECT_EQ(str(screen->errorCode()), "CameraFormatFailure");
    EXPECT_EQ(str(shownText()), "Could not start or read the camera.");
    EXPECT_FALSE(rig->streaming());
}

TEST_F(ScanScreenTest, ClosingStopsTheCameraAndDropsLateResults) {
    int proofs = 0;
    OpticalScanOptions o = options();
    o.onProof = [&](const OpticalProofEnvelope&) { ++proofs; };
    open(std::move(o));
    clockMs += 1000;
    // Uses stream() rather than deliver(), which would wait for the decoding to end. The screen
    // has to close while the worker still holds this frame.
    rig->stream(qrFrame(encodeStandardStationCode(kEnvelope))); // decoding in the worker
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return screen.isNull() && !rig->streaming(); }));
    // A callback that must not come gives nothing to wait for, so the loop runs on for a while to
    // let a late result show itself.
    spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(proofs, 0);
    // Closing in the middle of decoding must release the camera once, not a second time when the
    // worker finishes.
    EXPECT_EQ(rig->disposed, 1);
}

// ---- Live punch --------------------------------------------------------------------------

TEST_F(ScanScreenTest, LiveTokenThroughTheSheetToThePunch) {
    // Follows one live token from the ring through the sheet, the location and the request to the
    // result dialog. It keeps the default English language, while the texts of the sheet and the
    // dialog are expected in Arabic.
    FakeResponse answer =
        FakeResponse::json(200, {{"message", "تم تسجيل الانصراف"}, {"time", "08:15 ص"}});
    // Holds the request open long enough for the progress overlay to be seen.
    answer.delayMs = 300;
    service.on("POST", kPunchPath, answer);
    bool punched = false;
    // Keeps what had been asked at the moment of the callback. Looking afterwards could not tell
    // which of the two came first.
    std::optional<ConfirmOptions> dialogWhenPunched;
    OpticalScanOptions o = options();
    o.session = staffSession(service.origin());
    o.onPunched = [&] {
        punched = true;
        dialogWhenPunched = askedDialog();
    };
    open(std::move(o));
    // Index 1 is the second choice, leaving. Both answers are queued before the frame, because the
    // frame is what sets off the sheet and the dialog.
    ChoiceSheet::setNextAnswer(1);
    ConfirmDialog::setNextAnswer(true);
    clockMs += OpticalScanScreen::kFrameSpacingMs;
    // Not followed by settle(), so the overlay can be caught while the answer is still delayed.
    rig->stream(ringFrame(kLiveToken));
    // The user cannot dismiss the progress while the punch is on its way.
    ASSERT_TRUE(waitUntil([&] { return progressShown(); }));
    EXPECT_FALSE(rig->streaming()) << "the camera stops for the punch";

    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QVariant(true));

    const auto sheet = askedSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(str(sheet->title), "تم مسح رمز المحطة بنجاح");
    EXPECT_EQ(str(sheet->message), "اختر نوع العملية لتسجيل دوامك الآن:");
    ASSERT_EQ(sheet->choices.size(), 2);
    EXPECT_EQ(str(sheet->choices[0].title), "تسجيل حضور");
    // Green for arriving and, below, red for leaving; the order of the choices gives the indexes
    // used as answers.
    EXPECT_EQ(sheet->choices[0].color, QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(str(sheet->choices[1].title), "تسجيل انصراف");
    EXPECT_EQ(sheet->choices[1].color, QColor(0xEF, 0x44, 0x44));
    EXPECT_TRUE(sheet->sideBySide);
    EXPECT_EQ(sheet->direction, Qt::RightToLeft);

    const auto punches = service.requestsTo("POST", kPunchPath);
    ASSERT_EQ(punches.size(), 1u);
    const Json body = punches.front().json();
    EXPECT_EQ(punches.front().header("authorization"), "Bearer scan-token");
    EXPECT_EQ(body["token"], str(kLiveToken));
    // Follows from the queued index 1, so it checks the way from the chosen position to the action
    // sent.
    EXPECT_EQ(body["action"], "out");
    EXPECT_EQ(body["extra"], false);
    EXPECT_EQ(body["occurred_at"], "2025-03-01T05:15:02.123456Z");
    // Position and accuracy are those of the scripted fix and are sent as plain numbers.
    EXPECT_DOUBLE_EQ(body["latitude"].get<double>(), 33.3152);
    EXPECT_DOUBLE_EQ(body["longitude"].get<double>(), 44.3661);
    EXPECT_DOUBLE_EQ(body["accuracy"].get<double>(), 12.5);

    EXPECT_TRUE(punched);
    EXPECT_FALSE(dialogWhenPunched) << "onPunched runs before the result dialog";
    const auto dialog = askedDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(str(dialog->title), "نجاح العملية");
    // The time stands on its own line inside a first-strong isolate (U+2068 to U+2069), so its
    // digits and marker keep their order next to the Arabic label.
    EXPECT_EQ(str(dialog->message), "تم تسجيل الانصراف\nالوقت: \u206808:15 ص\u2069");
    EXPECT_EQ(str(dialog->confirmText), "حسناً");
    EXPECT_EQ(dialog->direction, Qt::RightToLeft);
    EXPECT_FALSE(progressShown());
}

// One live punch with its surroundings and the expected end. Rows without a title expect no dialog
// at all.
struct PunchRow {
    const char* name;
    std::optional<QString> action; // preset
    // Used only when no action is preset: an index picks a choice, and empty dismisses the sheet.
    std::optional<int> sheetAnswer;
    // Changes the scripted location before the screen opens. Left empty, the good fix from SetUp
    // stays.
    std::function<void(TestLocation&)> location;
    std::optional<FakeResponse> answer; // none: the punch must not be sent
    // True expects the screen to close with true and report one punch. False expects it to stay
    // open and scan again.
    bool closes;
    const char* title;
    const char* message;
    // The location-service dialog comes first and is cancelled.
    bool serviceDialog = false;
};

// A success without a message gets the default sentence, and a time adds a second line. Only the
// boolean true for "unscheduled" changes the title; the text "true" does not. A refusal shows the
// server's message without a leading "Exception: ", or the failure's own text when there is none.
// A message that is not text fails even with status 200, after the request was sent. The location
// rows and the dismissed sheet end before a request.
const PunchRow kPunchRows[] = {
    {"PresetActionSkipsTheSheet",
     QStringLiteral("in"),
     std::nullopt,
     {},
     FakeResponse::json(200, {{"message", "OK"}}),
     true,
     "نجاح العملية",
     "OK"},
    {"UnscheduledWithTimeAndNoMessage",
     QStringLiteral("in"),
     std::nullopt,
     {},
     FakeResponse::json(200, {{"unscheduled", true}, {"time", "09:02"}, {"message", nullptr}}),
     true,
     "تم الحضور (تنبيه وردية)",
     "تم تسجيل العملية بنجاح\nالوقت: \u206809:02\u2069"},
    {"UnscheduledOnlyWhenExactlyTrue",
     QStringLiteral("in"),
     std::nullopt,
     {},
     FakeResponse::json(200, {{"unscheduled", "true"}}),
     true,
     "نجاح العملية",
     "تم تسجيل العملية بنجاح"},
    {"LocationServiceOff", QStringLiteral("in"), std::nullopt,
     [](TestLocation& l) { l.enabled = false; }, std::nullopt, false, "تعذر تسجيل الحضور",
     "فعّل خدمة الموقع واسمح للتطبيق باستخدامها ثم أعد المسح.", true},
    {"PermissionRefused", QStringLiteral("in"), std::nullopt,
     [](TestLocation& l) { l.permission = LocationPermission::Denied; }, std::nullopt, false,
     "تعذر تسجيل الحضور", "فعّل خدمة الموقع واسمح للتطبيق باستخدامها ثم أعد المسح."},
    {"NoFix", QStringLiteral("in"), std::nullopt, [](TestLocation& l) { l.fix.reset(); },
     std::nullopt, false, "تعذر تسجيل الحضور", "تعذر تحديد موقعك الحالي. أعد المحاولة قرب الفرع."},
    {"FixWithoutAccuracy", QStringLiteral("in"), std::nullopt,
     [](TestLocation& l) { l.fix->accuracyReported = false; }, std::nullopt, false,
     "تعذر تسجيل الحضور", "تعذر تحديد موقعك الحالي. أعد المحاولة قرب الفرع."},
    {"ServerMessageWithoutExceptionWord",
     QStringLiteral("out"),
     std::nullopt,
     {},
     FakeResponse::json(422, {{"message", "Exception: Shift closed"}}),
     false,
     "تعذر تسجيل الحضور",
     "Shift closed"},
    {"RefusalWithoutMessage",
     QStringLiteral("out"),
     std::nullopt,
     {},
     FakeResponse::json(500, Json::object()),
     false,
     "تعذر تسجيل الحضور",
     "MobileAuthFailure(500)"},
    {"MessageThatIsNotText",
     QStringLiteral("in"),
     std::nullopt,
     {},
     FakeResponse::json(200, {{"message", 5}}),
     false,
     "تعذر تسجيل الحضور",
     "Invalid punch message."},
    {"SheetDismissed", std::nullopt, std::nullopt, {}, std::nullopt, false, nullptr, nullptr},
    {"SheetChoosesIn",
     std::nullopt,
     0,
     {},
     FakeResponse::json(200, Json::object()),
     true,
     "نجاح العملية",
     "تم تسجيل العملية بنجاح"},
};

class LivePunch : public ScanScreenTest, public ::testing::WithParamInterface<PunchRow> {};

TEST_P(LivePunch, EndsInTheResultOrTheFailureDialog) {
    const PunchRow& row = GetParam();
    // Calling an empty std::function would throw, and rows that need nothing special leave it
    // empty.
    if (row.location)
        row.location(*location);
    if (row.answer)
        service.on("POST", kPunchPath, *row.answer);
    OpticalScanOptions o = options();
    o.session = staffSession(service.origin());
    o.action = row.action;
    int punched = 0;
    o.onPunched = [&] { ++punched; };
    open(std::move(o));
    if (!row.action)
        ChoiceSheet::setNextAnswer(row.sheetAnswer);
    // Queued first because the answers are used in order: false cancels the dialog about the
    // location service, and the true below closes the failure dialog after it.
    if (row.serviceDialog)
        ConfirmDialog::setNextAnswer(false);
    ConfirmDialog::setNextAnswer(true);
    deliver(ringFrame(kLiveToken));

    if (row.closes) {
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, QVariant(true));
        EXPECT_EQ(punched, 1);
    } else {
        // The failure dialog (or the dismissed sheet) hands back to scanning.
        ASSERT_TRUE(waitUntil([&] { return screen && screen->isCameraReady(); }));
        EXPECT_FALSE(result);
        EXPECT_EQ(punched, 0);
        EXPECT_TRUE(rig->streaming());
        // Opened once at the start and once more after the failure, because the camera is closed
        // while a punch is handled.
        EXPECT_EQ(rig->opened.size(), 2);
    }
    // The sheet appears exactly when no action was preset.
    EXPECT_EQ(askedSheet().has_value(), !row.action);
    // The kit remembers just the last dialog, so in the row with two dialogs this is the failure
    // and not the one about the location service.
    const auto dialog = askedDialog();
    if (row.title) {
        ASSERT_TRUE(dialog);
        EXPECT_EQ(str(dialog->title), row.title);
        EXPECT_EQ(str(dialog->message), row.message);
        EXPECT_EQ(dialog->direction, Qt::RightToLeft);
    } else {
        EXPECT_FALSE(dialog);
    }
    const auto punches = service.requestsTo("POST", kPunchPath);
    // A row without an answer has to end before anything is sent, and the others must send one
    // request, not repeat it.
    EXPECT_EQ(punches.size(), row.answer ? 1u : 0u);
    if (!punches.empty())
        EXPECT_EQ(punches.front().json()["action"],
                  row.action ? str(*row.action) : std::string(row.sheetAnswer == 0 ? "in" : "out"));
    EXPECT_FALSE(progressShown());
}

// The row's name becomes part of the test's name, so it has to be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Outcomes, LivePunch, ::testing::ValuesIn(kPunchRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanScreenTest, LiveTokenNeedsASessionOrAStoredIdentity) {
    // No session and no identity: the snack bar, and scanning goes on.
    open(options());
    deliver(ringFrame(kLiveToken));
    EXPECT_EQ(str(snack()), "يجب تسجيل الدخول لتسجيل الحضور");
    EXPECT_TRUE(screen->isCameraReady());
    EXPECT_TRUE(service.requests().empty());
    navigator.pop();

    // The stored identity stands in for a missing session.
    LocalIdentityRecord record;
    // Differs from the session token used elsewhere, so the header checked at the end shows where
    // the identity came from.
    record.token = QStringLiteral("stored-token");
    record.name = QStringLiteral("Lina");
    record.userId = 9;
    record.cafeId = 5;
    record.origin = service.origin().toString();
    stores.identityStore().saveCurrent(record);
    service.on("POST", kPunchPath, FakeResponse::json(200, Json::object()));
    OpticalScanOptions o = options();
    o.identityStore = stores.identityStore();
    // A preset action leaves the sheet out, so one queued answer for the result dialog is enough.
    o.action = QStringLiteral("in");
    open(std::move(o));
    ConfirmDialog::setNextAnswer(true);
    deliver(ringFrame(kLiveToken));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    const auto punches = service.requestsTo("POST", kPunchPath);
    ASSERT_EQ(punches.size(), 1u);
    EXPECT_EQ(punches.front().header("authorization"), "Bearer stored-token");
}

TEST_F(ScanScreenTest, PunchWithoutAStoreOriginGoesToTheDefaultService) {
    service.on("POST", kPunchPath, FakeResponse::json(200, Json::object()));
    OpticalScanOptions o = options();
    o.session = staffSession(service.origin());
    // The other session fields stay. The request can now reach the fake only through the default
    // origin set in SetUp.
    o.session->origin.reset();
    o.action = QStringLiteral("in");
    open(std::move(o));
    ConfirmDialog::setNextAnswer(true);
    deliver(ringFrame(kLiveToken));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(service.requestsTo("POST", kPunchPath).size(), 1u);
}

// ---- Camera controls ---------------------------------------------------------------------

TEST(CameraControlsBar, ZoomAndSwitchFollowTheCamera) {
    // This test has no fixture behind it, so it sets the language itself and puts Arabic back at
    // the end.
    setAppLanguage(QStringLiteral("en"));
    struct Case {
        const char* name;
        double minZoom, maxZoom, zoom;
        int cameras;
        bool zoomShown;
        double sliderMin, sliderMax;
        QStringList chips;
        QString selected;
        bool switchShown;
    };
    // The slider stops at 6 even when the camera reaches 10. A range of 0.04 is too small to show
    // zoom at all, while 0.4 gets a slider. Presets outside the range are left out: 1 to 1.6 keeps
    // 1 and 1.5, and 1 to 1.4 would keep just 1, so no chips appear. A minimum of 0.5 becomes a
    // preset of its own, 0.8 does not. The selected chip need not match exactly: 1.52 selects
    // 1.5x. The switch depends on the number of cameras alone.
    const Case cases[] = {
        {"wide range",
         0.5,
         10,
         1.0,
         1,
         true,
         0.5,
         6.0,
         {"0.5x", "1x", "1.5x", "2.0x", "3.0x"},
         "1x",
         false},
        {"no range", 1, 1, 1, 1, false, 0, 0, {}, {}, false},
        {"barely a range", 1, 1.04, 1, 2, false, 0, 0, {}, {}, true},
        {"narrow range", 1, 1.4, 1.2, 1, true, 1, 1.4, {}, {}, false},
        {"two presets", 1, 1.6, 1.52, 3, true, 1, 1.6, {"1x", "1.5x"}, "1.5x", true},
        {"min above 0.6 is no preset",
         0.8,
         2.5,
         2.0,
         1,
         true,
         0.8,
         2.5,
         {"1x", "1.5x", "2.0x"},
         "2.0x",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraControlsBar bar;
        QList<double> zooms;
        int switches = 0;
        bar.setState({c.minZoom, c.maxZoom, c.zoom, c.cameras, 0, [&](double z) { zooms << z; },
                      [&] { ++switches; }});
        EXPECT_EQ(bar.zoomShown(), c.zoomShown);
        EXPECT_EQ(bar.switchShown(), c.switchShown);
        // The bar itself is never shown, so visibility is asked relative to it; isVisible() would
        // be false for its children in each case.
        EXPECT_EQ(bar.slider()->isVisibleTo(&bar), c.zoomShown);
        EXPECT_EQ(bar.switchButton()->isVisibleTo(&bar), c.switchShown);
        QStringList chips;
        QString selected;
        for (ChoiceChip* chip : bar.chips()) {
            chips << chip->text();
            if (chip->isChecked())
                selected = chip->text();
        }
        EXPECT_EQ(chips, c.chips);
        EXPECT_EQ(selected, c.selected);
        if (c.zoomShown) {
            EXPECT_DOUBLE_EQ(bar.sliderMinimum(), c.sliderMin);
            EXPECT_DOUBLE_EQ(bar.sliderMaximum(), c.sliderMax);
            EXPECT_EQ(bar.zoomLabel()->text(), CameraControlsBar::zoomText(c.zoom));
            // QSlider counts in whole steps, so this checks that the last step maps back to the
            // exact upper zoom. Each row with a slider starts below that end, so the value really
            // changes and reports a zoom.
            bar.slider()->setValue(bar.slider()->maximum());
            ASSERT_FALSE(zooms.isEmpty());
            EXPECT_DOUBLE_EQ(zooms.last(), c.sliderMax);
            for (int i = 0; i < bar.chips().size(); ++i) {
                bar.chips()[i]->click();
                // Chips and presets share their order, and the presets are computed with the same
                // cap of 6 as the slider. The chip that was already selected has to report its
                // zoom as well.
                EXPECT_DOUBLE_EQ(zooms.last(), CameraControlsBar::presets(
                                                   c.minZoom, std::min(c.maxZoom, 6.0))[i]);
            }
        }
        if (c.switchShown) {
            // The state holds index 0, which the button shows counted from one.
            EXPECT_EQ(bar.switchButton()->text(),
                      QStringLiteral("Switch rear camera (1/%1)").arg(c.cameras));
            bar.switchButton()->click();
            EXPECT_EQ(switches, 1);
        }
    }

    // Without handlers there is nothing to show.
    CameraControlsBar bare;
    // The range and the three cameras would show both controls if the handlers were set, so their
    // absence alone hides them.
    bare.setState({0.5, 10, 1, 3, 0, {}, {}});
    EXPECT_FALSE(bare.zoomShown());
    EXPECT_FALSE(bare.switchShown());
    EXPECT_FALSE(bare.slider()->isVisibleTo(&bare));
    EXPECT_FALSE(bare.switchButton()->isVisibleTo(&bare));
    setAppLanguage(QStringLiteral("ar"));
}

TEST_F(ScanScreenTest, ZoomAndRearCameraSwitch) {
    // The front camera is listed first, so a screen that simply took the first entry would fail
    // the next checks.
    rig->cameras = {{QStringLiteral("front"), CameraFacing::Front},
                    {QStringLiteral("back-wide"), CameraFacing::Back},
                    {QStringLiteral("back-tele"), CameraFacing::Back}};
    rig->minZoom = 0.5;
    rig->maxZoom = 10;
    open(options());
    EXPECT_EQ(rig->opened, QStringList{"back-wide"});
    // The camera starts at 1.0 even though its range begins at 0.5.
    EXPECT_EQ(rig->zooms, QList<double>{1.0});
    CameraControlsBar* bar = body()->controls();
    EXPECT_TRUE(bar->zoomShown());
    // Counts rear cameras only: two of the three listed here.
    EXPECT_EQ(bar->switchButton()->text(), QStringLiteral("Switch rear camera (1/2)"));

    screen->setZoom(2.0);
    EXPECT_DOUBLE_EQ(screen->zoom(), 2.0);
    EXPECT_DOUBLE_EQ(rig->zooms.last(), 2.0);
    // The screen limits the zoom to the camera's own maximum of 10, not to the 6 where the bar's
    // slider ends.
    screen->setZoom(40);
    EXPECT_DOUBLE_EQ(screen->zoom(), 10.0) << "clamped to the camera's range";
    EXPECT_DOUBLE_EQ(rig->zooms.last(), 10.0);

    bar->switchButton()->click();
    settle();
    EXPECT_EQ(rig->opened, (QStringList{"back-wide", "back-tele"}));
    EXPECT_EQ(rig->disposed, 1) << "the old camera closes before the next one opens";
    EXPECT_EQ(body()->controls()->switchButton()->text(),
              QStringLiteral("Switch rear camera (2/2)"));
    // From the last rear camera the switch wraps around to the first.
    screen->switchRearCamera();
    settle();
    EXPECT_EQ(rig->opened.last(), QStringLiteral("back-wide"));

    // A single camera offers no switch; one that faces front only is used all the same.
    navigator.pop();
    rig = std::make_shared<CameraRig>();
    rig->cameras = {{QStringLiteral("front"), CameraFacing::Front}};
    open(options());
    EXPECT_TRUE(screen->isCameraReady());
    EXPECT_EQ(rig->opened, QStringList{"front"});
    EXPECT_FALSE(body()->controls()->switchShown());
    // Called directly, since the button is hidden. With no second rear camera it must not even
    // reopen the current one.
    screen->switchRearCamera();
    settle();
    EXPECT_EQ(rig->opened.size(), 1);
}

// ---- Lifecycle ---------------------------------------------------------------------------

TEST_F(ScanScreenTest, HiddenWindowStopsTheCameraAndShowingRestartsIt) {
    open(options());
    ASSERT_TRUE(rig->streaming());

    // Another window taking the focus is no pause.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&navigator, &deactivate);
    settle();
    EXPECT_TRUE(rig->streaming());
    EXPECT_EQ(rig->opened.size(), 1);

    // Hiding the window closes the camera and showing it opens a new one, so the opened count
    // rises to 2 instead of the old stream resuming.
    navigator.hide();
    settle();
    EXPECT_FALSE(rig->streaming());
    EXPECT_FALSE(screen->isCameraReady());
    navigator.show();
    settle();
    EXPECT_TRUE(rig->streaming());
    EXPECT_EQ(rig->opened.size(), 2);

    // With a proof held the camera stays off after a return.
    deliver(qrFrame(encodeStandardStationCode(kEnvelope)));
    ASSERT_TRUE(screen->proof());
    // Hidden and shown without settling in between, so the return comes right after the pause. The
    // proof that is held has to keep the camera off whatever the timing.
    navigator.hide();
    navigator.show();
    settle();
    EXPECT_FALSE(rig->streaming());
    EXPECT_EQ(rig->opened.size(), 2);
    EXPECT_EQ(str(shownText()), "Read station 1");
}

// ---- The workspace's card ----------------------------------------------------------------

TEST(OpticalScanButton, CardAndArrowBothOpenTheScan) {
    setAppLanguage(QStringLiteral("en"));
    int taps = 0;
    OpticalScanButton button([&] { ++taps; });
    button.resize(400, 90);
    button.show();
    EXPECT_EQ(button.titleLabel()->text(), QStringLiteral("Offline Attendance"));
    EXPECT_EQ(button.subtitleLabel()->text(), QStringLiteral("Scan station code instantly"));
    // Presses the card itself; the arrow has its own click below. Each must count exactly once, so
    // a click on the arrow may not also count as one on the card.
    tap(&button);
    EXPECT_EQ(taps, 1);
    button.arrow()->click();
    EXPECT_EQ(taps, 2);
    setAppLanguage(QStringLiteral("ar"));
}

} // namespace

namespace {

// ---- Where the workspace opens the attendance pages -----------------------------------------

TEST_F(ScanScreenTest, WorkspaceOpensTheScanAndTheDeviceSetup) {
    service.on("GET", "/api/v1/attendance/device",
               FakeResponse::json(200, {{"enrolled", true},
                                        {"id", 4},
                                        {"cafe_id", 5},
                                        {"user_id", 9},
                                        {"name", "Till"},
                                        {"status", "approved"}}));
    service.on("GET", harness::kOverviewPath,
               FakeResponse::json(200, harness::workspaceOverview(5, 9)));
    auto* shell = new EmployeeShell(
        staffSession(service.origin()), [] {}, std::nullopt,
        std::make_shared<SecureEmployeeLocalStore>(stores.options()));
    // Takes the place of the plain home label from SetUp, so the actions are tapped in the real
    // workspace.
    navigator.setHome(shell);

    ASSERT_TRUE(harness::tapHomeAction(shell, QStringLiteral("QuickActionScanLink")));
    auto* scan = qobject_cast<OpticalScanScreen*>(navigator.top());
    ASSERT_NE(scan, nullptr);
    // The shell opened this screen, not open(), so it is stored here for settle() to wait on the
    // right one.
    screen = scan;
    settle();
    // This build registers no camera.
    EXPECT_EQ(str(scan->errorCode()), "UnsupportedPlatform");
    EXPECT_EQ(scan->body()->errorLabel()->text(), kUnsupported);
    // The workspace action therefore opens the scan without a proof handler.
    EXPECT_EQ(str(scan->body()->modeLine()->text()),
              "Reading test only. Attendance will not be recorded.");
    navigator.pop();

    ASSERT_TRUE(harness::tapHomeAction(shell, QStringLiteral("QuickActionDevice")));
    auto* device = qobject_cast<DeviceSetupScreen*>(navigator.top());
    ASSERT_NE(device, nullptr);
    // The setup page has to talk to the store of the signed-in session.
    EXPECT_EQ(device->api().origin(), service.origin());
    // The status comes from a request that is still running when the page appears.
    ASSERT_TRUE(waitUntil([&] { return device->status().has_value(); }));
    EXPECT_EQ(str(device->status()->status), "approved");
    // The overview cache keeps its own secrets beside it.
    EXPECT_EQ(stores.secure->keys().filter("kavelora.attendance.device.v1.").size(), 1)
        << "the record of this store and user";
}

} // namespace
