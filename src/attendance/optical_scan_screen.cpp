/*
 * Runs the scan page, from starting the camera to a stored proof or a punch sent to the service.
 * Every start and stop goes through activate, which raises generation_ and queues runActivation on
 * the camera's lock; work that finishes under an older generation is ignored. Frames pass from the
 * feed to consume and then to decodeFrame, which hands a proof to keepProof and a live token to
 * promptLivePunch and executePunch. The fields proof_, errorCode_ and cameraReady_ decide what
 * render shows. Coroutines hold the page through a QPointer, because it can be closed while they
 * wait.
 */
#include "attendance/optical_scan_screen.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "attendance/capture/capture_location.h"
#include "attendance/capture/capture_position_source.h"
#include "attendance/link_payload.h"
#include "attendance/optical_camera_feed.h"
#include "attendance/optical_decoder.h"
#include "attendance/optical_scan_body.h"
#include "attendance/station/mobile_station_api.h"
#include "auth/async_lock.h"
#include "design_system/choice_sheet.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/progress_overlay.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "platform/app_lifecycle.h"
#include "platform/settings.h"
#include "shared/async.h"
#include "shared/errors.h"
#include "shared/json.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QVBoxLayout>
#include <cmath>
#include <qcoro/qcorofuture.h>

namespace {

const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kAmber(0xF5, 0x9E, 0x0B);

QString failureText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// A failure text as the punch dialogs show it: without the "Exception:" of a wrapped error.
QString punchFailureText(QString text) {
    // Removes each occurrence of the marker and trims what is left, so Exception: No signal
    // becomes No signal. A text without it is returned unchanged, spaces included.
    if (text.contains(QLatin1String("Exception:")))
        text = text.remove(QStringLiteral("Exception:")).trimmed();
    return text;
}

} // namespace

// Held by shared_ptr so that queued starts and stops can keep the feed and its lock alive after
// the page has been destroyed.
struct OpticalScanScreen::Camera {
    explicit Camera(std::shared_ptr<CameraLayer> layer)
        : feed(std::move(layer)) {}
    NativeOpticalCameraFeed feed;
    // Starts and stops run one after another, never overlapping.
    AsyncLock lock;
    // Activations queued or running. It is raised before a run is queued and lowered at the end of
    // runActivation, so zero means that nothing is left to do.
    int pending = 0;
};

OpticalScanScreen::OpticalScanScreen(OpticalScanOptions options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , camera_(std::make_shared<Camera>(options_.camera)) {
    setObjectName(QStringLiteral("OpticalScanScreen"));
    // The default clock sits in a shared_ptr because std::function needs a copyable target, and
    // every copy must read the same timer.
    if (!options_.monotonicMs) {
        const auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        options_.monotonicMs = [timer] { return timer->elapsed(); };
    }
    // Has to follow the block above, which makes sure that the clock exists.
    startMs_ = options_.monotonicMs();

    const ScreenFrame frame = addScreenFrame(this);
    page_ = frame.page;

    body_ = new OpticalScanBody;
    GlassPage::BodyOptions bodyOptions;
    bodyOptions.maxWidth = 560;
    bodyOptions.scrollable = true;
    page_->setBody(body_, bodyOptions);
    connect(body_, &OpticalScanBody::retryRequested, this, &OpticalScanScreen::retry);

    lifecycle_ = new AppLifecycleWatcher(this);
    connect(lifecycle_, &AppLifecycleWatcher::stateChanged, this, [this](AppLifecycleState state) {
        // Any state other than Resumed stops the camera. Coming back to the app restarts it only
        // when neither a proof nor an error is on screen; those wait for Retry.
        activate(state == AppLifecycleState::Resumed && !proof_ && errorCode_.isEmpty());
    });

    retranslate();
    activate(true);
}

OpticalScanScreen::~OpticalScanScreen() {
    // Its window may be itself: the hide in QWidget's destructor must not reach it.
    if (lifecycle_)
        lifecycle_->disconnect(this);
    // The camera outlives the page until its stop has run.
    ++generation_;
    // The copy captured below keeps the camera alive until the queued run has finished. With a
    // null page that run can neither start the feed nor render; it only stops it and lowers
    // pending.
    const std::shared_ptr<Camera> camera = camera_;
    ++camera->pending;
    fireAndForget(camera->lock.run([camera] {
        return runActivation(QPointer<OpticalScanScreen>(), camera, 0, false);
    }),
                  "OpticalScanScreen", "camera stop");
}

bool OpticalScanScreen::shown(const QPointer<OpticalScanScreen>& self) {
    if (!self)
        return false;
    // A page just closed lingers until it is deleted later; it no longer counts as shown.
    const PageNavigator* navigator = PageNavigator::of(self);
    // A page that has no navigator above it counts as shown for as long as it exists.
    return !navigator || navigator->contains(self);
}

bool OpticalScanScreen::isCameraSettled() const {
    return camera_->pending == 0;
}

// Measured from the page's construction on the monotonic clock, so a change of the system time
// does not disturb the frame spacing.
qint64 OpticalScanScreen::elapsedMs() const {
    return options_.monotonicMs() - startMs_;
}

UtcInstant OpticalScanScreen::currentTime() const {
    return options_.now ? options_.now() : utcNow();
}

void OpticalScanScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void OpticalScanScreen::retranslate() {
    page_->topBar()->setTitle(
        appTr(QStringLiteral("مسح رمز الحضور"), QStringLiteral("Scan attendance code")));
}

void OpticalScanScreen::render() {
    const NativeOpticalCameraFeed& feed = camera_->feed;
    // The handlers below are stored in the body's State and run later, so they check that the page
    // still exists.
    const QPointer<OpticalScanScreen> self(this);
    OpticalScanBody::State state;
    state.cameraReady = cameraReady_;
    state.errorCode = errorCode_;
    state.proof = proof_;
    // The presence of a callback for proofs is what selects the body's mode line.
    state.savesOffline = bool(options_.onProof);
    state.controls.minZoom = feed.minZoom();
    state.controls.maxZoom = feed.maxZoom();
    state.controls.zoom = zoom_;
    state.controls.rearCameraCount = feed.rearCameraCount();
    state.controls.selectedCamera = feed.selectedIndex();
    state.controls.onZoomChanged = [self](double zoom) {
        if (self)
            self->setZoom(zoom);
    };
    state.controls.onSwitchCamera = [self] {
        if (self)
            self->switchRearCamera();
    };
    // The same condition under which the body shows its camera panel. The preview is deleted as
    // soon as it fails, which includes every call of activate, and is created once after a
    // successful start; later renders, such as those from zooming, reuse it.
    const bool showsCamera = cameraReady_ && !proof_ && errorCode_.isEmpty();
    if (!showsCamera)
        body_->setPreview(nullptr);
    else if (!body_->preview())
        body_->setPreview(feed.createPreview(nullptr));
    body_->setState(std::move(state));
}

// Returns at once; the camera work runs behind the lock. Until it is done the page shows the
// progress ring, or the proof or error that is still set.
void OpticalScanScreen::activate(bool enable) {
    // Makes earlier work stale. If run 4 is still starting the camera when run 5 is requested, run
    // 4 finds generation_ at 5 and does not report the camera as ready; run 5 then begins by
    // stopping the feed.
    const quint64 generation = ++generation_;
    cameraReady_ = false;
    // A fresh collector keeps frames from before the restart from being combined with later ones.
    collector_ = OpticalFrameCollector();
    render();
    const std::shared_ptr<Camera> camera = camera_;
    const QPointer<OpticalScanScreen> self(this);
    ++camera->pending;
    fireAndForget(camera->lock.run([self, camera, generation, enable] {
        return runActivation(self, camera, generation, enable);
    }),
                  "OpticalScanScreen", "camera");
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first suspension.
QCoro::Task<> OpticalScanScreen::runActivation(QPointer<OpticalScanScreen> self,
                                               std::shared_ptr<Camera> camera, quint64 generation,
                                               bool enable) {
    const auto current = [&] { return shown(self) && self->generation_ == generation; };
    std::optional<QString> failure;
    try {
        // Stops first even when starting, so that start does not run on top of an earlier session.
        co_await camera->feed.stop();
        if (current() && enable) {
            const QPointer<OpticalScanScreen> target = self;
            // The handler carries the generation it was made for, which lets consume reject frames
            // that arrive after a later activation.
            NativeOpticalCameraFeed::FrameHandler onFrame = [target,
                                                             generation](CameraPixels frame) {
                if (target)
                    target->consume(std::move(frame), generation);
            };
            co_await camera->feed.start(std::move(onFrame));
            // Checked again because the page may have closed or changed its mind during the start.
            // Nothing is stopped here: a newer activation or the destructor queues its own run
            // behind the same lock, and that begins with a stop.
            if (current()) {
                self->cameraReady_ = true;
                // Takes over the feed's zoom, since the value chosen before a restart or a camera
                // switch may no longer apply.
                self->zoom_ = camera->feed.zoom();
                self->render();
            }
        }
    } catch (const CameraFailure& error) {
        // The camera's own code is kept so that the body can tell a denied permission from other
        // failures.
        failure = error.code();
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("[OpticalScanScreen] camera error: ") +
                                  failureText(error);
        failure = QStringLiteral("CameraFailure");
    }
    // The clean-up waits until after the try block because C++ does not allow co_await inside a
    // catch handler.
    if (failure) {
        try {
            co_await camera->feed.stop();
        } catch (const std::exception&) {
            // Already failing; the code of the first failure is the one shown.
        }
        if (current()) {
            self->errorCode_ = *failure;
            self->render();
        }
    }
    // There is no early return above, so superseded and failed runs are counted down as well.
    --camera->pending;
}

// Lets a frame through only if it belongs to the current activation, no other frame is being
// handled and no proof has been found. Dropping frames here instead of queuing them prevents a
// backlog when decoding is slower than the camera.
void OpticalScanScreen::consume(CameraPixels frame, quint64 generation) {
    const QPointer<OpticalScanScreen> self(this);
    if (!shown(self) || generation != generation_ || busy_ || proof_)
        return;
    const qint64 t = elapsedMs();
    if (t - lastFrameMs_ < kFrameSpacingMs)
        return;
    // Updated only for accepted frames, so the spacing is counted from the last frame that was
    // decoded.
    lastFrameMs_ = t;
    busy_ = true;
    // The standard decoding has a spacing of its own, and its time moves only when it is actually
    // requested.
    const bool tryStandard = t - lastStandardMs_ >= kStandardSpacingMs;
    if (tryStandard)
        lastStandardMs_ = t;
    fireAndForget(decodeFrame(self, std::move(frame), generation, tryStandard), "OpticalScanScreen",
                  "frame");
}

// The proof is stored before the camera is stopped, so activate renders the result instead of the
// progress ring, and a return to the app does not restart scanning.
void OpticalScanScreen::keepProof(const OpticalProofEnvelope& proof) {
    proof_ = proof;
    render();
    activate(false);
    // Copied: the callback may close this page.
    if (const auto onProof = options_.onProof)
        onProof(proof);
}

QCoro::Task<> OpticalScanScreen::decodeFrame(QPointer<OpticalScanScreen> self, CameraPixels frame,
                                             quint64 generation, bool tryStandard) {
    OpticalDecodeInput input;
    input.pixels = std::move(frame);
    input.tryStandard = tryStandard;
    std::optional<OpticalDecodeResult> result;
    bool unreadable = false;
    // A FormatError ends the scan, as handled further down, while other errors cost only this one
    // frame.
    try {
        result = co_await decodeInBackground(std::move(input));
    } catch (const FormatError&) {
        unreadable = true;
    } catch (const std::exception& error) {
        // A frame too small to scale, say: dropped, the next one may do.
        qDebug().noquote() << QStringLiteral("[OpticalScanScreen] frame dropped: ") +
                                  failureText(error);
    }
    // The page may have closed or restarted its camera during the decoding, so the result is
    // dropped. The flag is still released, because consume would otherwise refuse every later
    // frame.
    if (!shown(self) || self->generation_ != generation) {
        if (self)
            self->busy_ = false;
        co_return;
    }
    if (unreadable) {
        // Set before activate, which leaves error codes alone, so the failure stays on screen
        // until Retry.
        self->errorCode_ = QStringLiteral("CameraFormatFailure");
        self->render();
        self->activate(false);
    } else if (result && result->token && isOfflineFrameToken(*result->token)) {
        // The collector is given the token of each such frame; as long as it returns none,
        // scanning simply goes on.
        if (const auto proof = self->collector_.add(encodeLinkPayload(*result->token)))
            self->keepProof(*proof);
    } else if (result && result->token) {
        // The camera is stopped before the user is asked anything. The busy flag stays set until
        // the whole punch is over, so even a camera restarted by a return to the app cannot
        // deliver a second token meanwhile.
        self->activate(false);
        co_await promptLivePunch(self, *result->token);
    } else if (result && result->proof) {
        self->keepProof(*result->proof);
    }
    if (self)
        self->busy_ = false;
}

QCoro::Task<> OpticalScanScreen::promptLivePunch(QPointer<OpticalScanScreen> self, QString token) {
    if (!self)
        co_return;
    // A session passed in the options wins; the stored identity is consulted only without one.
    std::optional<MobileSession> session = self->options_.session;
    if (!session && self->options_.identityStore) {
        if (const auto record = self->options_.identityStore->loadCurrent())
            session = record->toSession();
    }
    if (!session) {
        if (shown(self)) {
            self->page_->snackBars()->showMessage(QStringLiteral("يجب تسجيل الدخول لتسجيل الحضور"),
                                                  SnackBarDuration::Standard);
            self->retry();
        }
        co_return;
    }
    // A preset action skips the question and goes straight to the punch.
    if (const auto action = self->options_.action) {
        co_await executePunch(self, *action, *session, token, self->currentTime());
        co_return;
    }

    ChoiceSheetOptions sheet;
    sheet.title = QStringLiteral("تم مسح رمز المحطة بنجاح");
    sheet.message = QStringLiteral("اختر نوع العملية لتسجيل دوامك الآن:");
    sheet.headerIconName = QStringLiteral("check_circle");
    sheet.headerIconColor = kGreen;
    sheet.choices = {
        SheetChoice{QStringLiteral("login"), kGreen, QStringLiteral("تسجيل حضور"), {}},
        SheetChoice{QStringLiteral("logout"), kRed, QStringLiteral("تسجيل انصراف"), {}},
    };
    sheet.sideBySide = true;
    sheet.dragHandle = true;
    sheet.direction = Qt::RightToLeft;
    const std::optional<int> choice = co_await ChoiceSheet::ask(self, std::move(sheet));
    if (!shown(self))
        co_return;
    // A dismissed sheet gives no choice and returns to scanning without a punch.
    if (!choice || (*choice != 0 && *choice != 1)) {
        self->retry();
        co_return;
    }
    // The index follows the order of the choices above: 0 is in, 1 is out. Reordering them means
    // changing this line too.
    const QString action = *choice == 0 ? QStringLiteral("in") : QStringLiteral("out");
    // The time is read here, after the choice and before the location lookup, so a slow position
    // fix does not shift the recorded time.
    co_await executePunch(self, action, *session, token, self->currentTime());
}

QCoro::Task<> OpticalScanScreen::executePunch(QPointer<OpticalScanScreen> self, QString action,
                                              MobileSession session, QString token,
                                              UtcInstant recordedAt) {
    if (!shown(self))
        co_return;
    QPointer<ProgressOverlay> progress = ProgressOverlay::showFor(self);
    // Can be called twice: if reading the answer throws after the overlay was closed, the failure
    // path calls it again and finds a null pointer.
    const auto closeProgress = [&progress] {
        if (progress)
            progress->closeOverlay();
        progress = nullptr;
    };
    const std::shared_ptr<LocationLayer> location = self->options_.location;
    const std::function<void()> onPunched = self->options_.onPunched;

    QString failure;
    try {
        // Thrown instead of shown directly, so that location, network and answer errors all end in
        // the one failure dialog below.
        if (!co_await CapturePositionSource::ensureLocationReady(self, location))
            throw AppError(
                QStringLiteral("فعّل خدمة الموقع واسمح للتطبيق باستخدامها ثم أعد المسح."));
        CapturePositionSource source(location, self->options_.positionLimits);
        const CaptureLocation fix = co_await source.locate();
        if (!fix.isAvailable())
            throw AppError(QStringLiteral("تعذر تحديد موقعك الحالي. أعد المحاولة قرب الفرع."));
        const QUrl origin = session.origin.value_or(appSettings().serviceOrigin);
        const MobileStationApi api(origin, session);
        // Converts the stored integers to degrees and metres: a latitudeE7 of 123456789 becomes
        // 12.3456789, and an accuracy of 12500 mm becomes 12.5.
        const Json answer = co_await api.punchToken(
            token, action, recordedAt, double(fix.latitudeE7()) / 10'000'000.0,
            double(fix.longitudeE7()) / 10'000'000.0, double(fix.accuracyMm()) / 1000.0);
        if (!shown(self))
            co_return;
        closeProgress();

        QString message = QStringLiteral("تم تسجيل العملية بنجاح");
        std::optional<QString> time;
        // A missing or null message keeps the default text, and a missing or null time leaves out
        // the time line.
        if (const auto it = answer.find("message"); it != answer.end() && !it->is_null()) {
            if (!it->is_string())
                throw TypeError(QStringLiteral("Invalid punch message."));
            message = QString::fromStdString(it->get<std::string>());
        }
        if (const auto it = answer.find("time"); it != answer.end() && !it->is_null()) {
            if (!it->is_string())
                throw TypeError(QStringLiteral("Invalid punch time."));
            time = QString::fromStdString(it->get<std::string>());
        }
        // An unscheduled punch still counts as a success and calls onPunched; only the title, icon
        // and colour change.
        const bool unscheduled = json::isTrue(answer, "unscheduled");
        if (onPunched)
            onPunched();

        ConfirmOptions result;
        result.title = unscheduled ? QStringLiteral("تم الحضور (تنبيه وردية)")
                                   : QStringLiteral("نجاح العملية");
        result.iconName = unscheduled ? QStringLiteral("warning") : QStringLiteral("check_circle");
        result.iconColor = unscheduled ? kAmber : kGreen;
        result.message =
            time ? message + QStringLiteral("\nالوقت: ") + isolatedRun(*time, Qt::RightToLeft)
                 : message;
        result.confirmText = QStringLiteral("حسناً");
        result.direction = Qt::RightToLeft;
        co_await ConfirmDialog::ask(self, std::move(result));
        // Leaves only after the dialog has been answered, and passes true to the navigator as the
        // page's result.
        if (shown(self))
            if (PageNavigator* navigator = PageNavigator::of(self))
                navigator->pop(QVariant(true));
        co_return;
    } catch (const std::exception& error) {
        // Only the text is kept here, because the dialog needs co_await, which a catch handler
        // cannot contain.
        failure = punchFailureText(failureText(error));
    }

    if (!shown(self))
        co_return;
    closeProgress();
    qDebug().noquote() << QStringLiteral("[OpticalScanScreen] punch error: ") + failure;
    ConfirmOptions dialog;
    dialog.title = QStringLiteral("تعذر تسجيل الحضور");
    dialog.iconName = QStringLiteral("error");
    dialog.iconColor = kRed;
    dialog.message = failure;
    dialog.confirmText = QStringLiteral("حسناً");
    dialog.direction = Qt::RightToLeft;
    co_await ConfirmDialog::ask(self, std::move(dialog));
    if (shown(self))
        self->retry();
}

// Both results must be cleared before activate: a remaining proof would make consume reject the
// new frames, and a remaining error would keep the camera panel hidden.
void OpticalScanScreen::retry() {
    proof_.reset();
    errorCode_.clear();
    render();
    activate(true);
}

// Limits the request to the feed's range, so 9 becomes 6 when the feed ends at 6. The controls are
// redrawn before the feed is asked, and a refusal is only logged, leaving the shown zoom as it is.
void OpticalScanScreen::setZoom(double zoom) {
    NativeOpticalCameraFeed& feed = camera_->feed;
    zoom_ = std::clamp(zoom, feed.minZoom(), feed.maxZoom());
    render();
    try {
        feed.setZoom(zoom_);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("[OpticalScanScreen] zoom error: ") +
                                  failureText(error);
    }
}

void OpticalScanScreen::switchRearCamera() {
    if (camera_->feed.rearCameraCount() <= 1)
        return;
    // Selected before activate, whose render then shows the new camera's number and whose queued
    // run stops and restarts the feed.
    camera_->feed.selectNextRearCamera();
    activate(true);
}
