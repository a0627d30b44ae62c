/*
 * Runs the offline attendance page: it opens the workspace on first show, lists the stored
 * operations, records punches through the scan page and uploads them. Each action changes the
 * fields and calls render, which packs them into a LocalCaptureView whose callbacks lead back to
 * the actions. The long steps are static coroutines that hold the screen by QPointer and check it
 * again with shown after a wait, because the page may have closed meanwhile. busy_ keeps loading
 * and capturing apart, syncing_ keeps uploads to one run, and both work only once workspace_ is
 * set.
 */
#include "attendance/capture/local_capture_screen.h"

#include "app/screen_frame.h"
#include "attendance/attendance_notification_service.h"
#include "attendance/capture/local_capture_actions.h"
#include "attendance/device/device_setup_screen.h"
#include "attendance/optical_scan_screen.h"
#include "auth/store_origin.h"
#include "design_system/choice_sheet.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QDateTime>
#include <QEvent>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>

namespace {

const QColor kSuccess(0x10, 0xB9, 0x81);
constexpr qint64 kServiceDayOffsetMs = 3 * 3600 * 1000; // the service's days run at UTC+03:00

bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

// Picks between two plain UTF-16 literals, which lets callers keep pairs of texts in a table. No
// length is passed, so both must end in a null character.
QString byLanguage(const char16_t* arabicText, const char16_t* englishText) {
    return arabic() ? QString::fromUtf16(arabicText) : QString::fromUtf16(englishText);
}

// Shifts the instant by the service's offset and then reads the date as UTC, which makes the
// result independent of the device's time zone. An instant at 22:30 UTC becomes 01:30 and so
// belongs to the next service day.
QDate serviceDate(UtcInstant instant) {
    return QDateTime::fromMSecsSinceEpoch(unixMillis(instant) + kServiceDayOffsetMs,
                                          QTimeZone::utc())
        .date();
}

// Failed operations count as unconfirmed too, so they keep the retry timer running.
bool unconfirmed(const AttendanceOperation& op) {
    return op.status != AttendanceSyncStatus::confirmed;
}

// Takes the pointer by value, so the coroutine keeps the workspace alive until close has finished,
// even when the screen that owned it is gone.
QCoro::Task<> closeWorkspace(std::shared_ptr<CaptureWorkspace> workspace) {
    co_await workspace->close();
}

} // namespace

// Only builds the widgets; the workspace is opened at the first show. page_, actions_ and body_
// must all be set before retranslate and render, which use them without a check.
LocalCaptureScreen::LocalCaptureScreen(AttendanceOutboxScope scope, MobileSession session,
                                       StorageOptions storage, LocalCaptureOptions options,
                                       QWidget* parent)
    : QWidget(parent)
    , scope_(std::move(scope))
    , session_(std::move(session))
    , storage_(std::move(storage))
    , options_(std::move(options)) {
    setObjectName(QStringLiteral("LocalCaptureScreen"));
    const ScreenFrame frame = addScreenFrame(this);
    page_ = frame.page;
#ifdef Q_OS_MACOS
    frame.bar->setBarHeight(56);
    frame.bar->setLeadingInset(88);
#else
    frame.bar->setBarHeight(48);
    frame.bar->setLeadingInset(16);
#endif
    const QPointer<LocalCaptureScreen> self(this);
    actions_ = new LocalCaptureAppBarActions(
        [self] {
            if (self)
                self->upload(true);
        },
        [self] {
            if (self)
                self->refreshAndUpload();
        });
    frame.bar->addAction(actions_);

    body_ = new LocalCaptureBody;
    GlassPage::BodyOptions bodyOptions;
    bodyOptions.maxWidth = 680;
    bodyOptions.scrollable = true;
    page_->setBody(body_, bodyOptions);
    retranslate();
    render();
}

LocalCaptureScreen::~LocalCaptureScreen() {
    // Its window may be itself: the hide in QWidget's destructor must not reach it.
    if (lifecycle_)
        lifecycle_->disconnect(this);
    if (retryTimer_)
        retryTimer_->stop();
    // The destructor cannot wait, so the workspace is handed to a detached coroutine that finishes
    // closing it.
    if (workspace_)
        fireAndForget(closeWorkspace(std::move(workspace_)), "LocalCaptureScreen", "close");
}

bool LocalCaptureScreen::shown(const QPointer<LocalCaptureScreen>& self) {
    if (!self)
        return false;
    // A page just closed lingers until it is deleted later; it no longer counts as shown.
    const PageNavigator* navigator = PageNavigator::of(self);
    // A screen used without a navigator counts as shown for as long as it exists.
    return !navigator || navigator->contains(self);
}

UtcInstant LocalCaptureScreen::now() const {
    return options_.now ? options_.now() : utcNow();
}

AttendanceNotificationService& LocalCaptureScreen::notifications() const {
    return options_.notifications ? *options_.notifications
                                  : AttendanceNotificationService::instance();
}

// The draft lives in the recorder, so there can be none before a workspace is open.
bool LocalCaptureScreen::hasDraft() const {
    return workspace_ && workspace_->recorder()->draft().has_value();
}

// True when the newest operation is a clock-in from an earlier service day. A clock-in at 20:30
// UTC falls at 23:30 of the service's day; an hour later it is 00:30 of the next one, and the
// shift counts as left open. A time that cannot be parsed gives false, and isClockedIn then treats
// the shift as today's.
bool LocalCaptureScreen::isPreviousDayOpen() const {
    if (operations_.isEmpty() || operations_.front().action != QLatin1String("in"))
        return false;
    const std::optional<UtcInstant> occurred = parseIsoInstant(operations_.front().occurredAt);
    return occurred && serviceDate(*occurred) < serviceDate(now());
}

// Excludes the previous-day case, so at most one of the two states holds and the body shows at
// most one of the two strips.
bool LocalCaptureScreen::isClockedIn() const {
    return !operations_.isEmpty() && operations_.front().action == QLatin1String("in") &&
           !isPreviousDayOpen();
}

bool LocalCaptureScreen::isRetryTimerRunning() const {
    return retryTimer_ && retryTimer_->isActive();
}

void LocalCaptureScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; the load and the lifecycle connection
    // must happen once only, or a second workspace would be opened.
    if (started_)
        return;
    started_ = true;
    lifecycle_ = new AppLifecycleWatcher(this);
    connect(lifecycle_, &AppLifecycleWatcher::stateChanged, this,
            &LocalCaptureScreen::lifecycleChanged);
    fireAndForget(runLoad(QPointer<LocalCaptureScreen>(this)), "LocalCaptureScreen", "load");
}

void LocalCaptureScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void LocalCaptureScreen::retranslate() {
    page_->topBar()->setTitle(
        appTr(QStringLiteral("الحضور أوفلاين"), QStringLiteral("Offline attendance")));
    actions_->retranslate();
    body_->retranslate();
}

// Rebuilds the whole snapshot from the fields, so a change to busy_, saved_, errorKind_ or the
// lists becomes visible only after a call to this.
void LocalCaptureScreen::render() {
    const bool ready = bool(workspace_);
    const bool draft = hasDraft();
    actions_->setState(syncing_, busy_, ready);

    // The callbacks are copied into the body and its cards, so they hold the screen weakly and do
    // nothing once it is gone.
    const QPointer<LocalCaptureScreen> self(this);
    LocalCaptureView view;
    view.ready = ready;
    view.busy = busy_;
    view.saved = saved_;
    view.hasDraft = draft;
    view.previousDayOpen = isPreviousDayOpen();
    view.clockedIn = isClockedIn();
    view.anyFailed = anyFailed_;
    view.errorKind = errorKind_;
    view.operations = operations_;
    view.damaged = damaged_;
    // Fixed at the time of drawing, so the click does what the button's text promised even if the
    // service's day has changed since.
    const bool newDay = view.previousDayOpen;
    view.onMain = [self, newDay] {
        if (!self)
            return;
        if (newDay)
            self->startNewDay();
        else
            self->capture(QStringLiteral("in"));
    };
    view.onEnroll = [self] {
        if (self)
            self->openDeviceSetup();
    };
    view.onRetrySave = [self] {
        if (self)
            self->retrySave();
    };
    view.onRetryUpload = [self] {
        if (self && !self->busy_)
            self->upload(true);
    };
    // The card's operation is not passed along: retrying one card starts the same upload run as
    // the general retry button.
    view.onRetryOperation = [self] {
        if (self)
            self->upload(true);
    };
    view.onClockOut = [self] {
        if (self)
            self->capture(QStringLiteral("out"));
    };
    view.onCancel = [self](const QString& id) {
        if (self)
            self->cancelOperation(id);
    };
    body_->setView(std::move(view));
}

// ---- Load and listing ------------------------------------------------------------------

QCoro::Task<> LocalCaptureScreen::runLoad(QPointer<LocalCaptureScreen> self) {
    if (!self)
        co_return;
    // Copied before the wait, because self may be gone when open returns.
    const AttendanceOutboxScope scope = self->scope_;
    const StorageOptions storage = self->storage_;
    const OutboxOpenOptions outboxOptions = self->options_.outbox;
    CaptureWorkspaceOptions options;
    options.location = self->options_.location;
    options.positionLimits = self->options_.positionLimits;
    options.clock = self->options_.clock;
    options.sync.now = self->options_.now;
    options.sync.limits = self->options_.uploadLimits;

    // Declared outside the try block so that the code after it can still close a workspace that
    // was opened but not taken over.
    std::shared_ptr<CaptureWorkspace> opened;
    std::optional<QString> failure;
    try {
        opened = co_await CaptureWorkspace::open(scope, storage, outboxOptions, std::move(options));
        if (opened->outbox()->scope().id() != scope.id())
            throw StateError(QStringLiteral("Mismatch."));
        // The page was closed while the workspace was opening. No destructor will close this one,
        // so it is done here.
        if (!shown(self)) {
            fireAndForget(closeWorkspace(std::move(opened)), "LocalCaptureScreen", "close");
            co_return;
        }
        // Copied, not moved, so that the comparison after the catch blocks can tell whether the
        // screen took the workspace over. The order matters as well: refresh and upload return at
        // once while workspace_ is empty.
        self->workspace_ = opened;
        self->refresh();
        self->upload(true);
    } catch (const DeviceEnrollmentRequired&) {
        failure = QStringLiteral("device");
    } catch (const std::exception&) {
        failure = QStringLiteral("failure");
    }
    // Closes a workspace the screen did not adopt, as after the scope mismatch. An adopted one is
    // left to the destructor.
    if (failure && opened && (!self || self->workspace_ != opened))
        fireAndForget(closeWorkspace(opened), "LocalCaptureScreen", "close");
    if (!shown(self))
        co_return;
    if (failure)
        self->errorKind_ = *failure;
    self->busy_ = false;
    self->render();
}

// Reads the outbox again and redraws. If the listing throws, the earlier rows and flags stay as
// they were and only the "list" error is added.
void LocalCaptureScreen::refresh() {
    if (!workspace_)
        return;
    try {
        const OutboxListing listing = workspace_->outbox()->listOperations();
        // Decided over every operation read, though only the newest are drawn.
        anyUnconfirmed_ =
            std::any_of(listing.operations.begin(), listing.operations.end(), unconfirmed);
        anyFailed_ = std::any_of(listing.operations.begin(), listing.operations.end(),
                                 [](const AttendanceOperation& op) {
                                     return op.status == AttendanceSyncStatus::failed;
                                 });
        // The listing is walked from its end, so the result is newest first and front() is the
        // latest operation, which the clocked-in tests rely on. With 130 operations and a limit of
        // 100, numbers 130 down to 31 are drawn, while a failed number 12 still sets anyFailed_.
        QList<AttendanceOperation> newest;
        for (auto it = listing.operations.crbegin();
             it != listing.operations.crend() && newest.size() < kMaxListed; ++it)
            newest.append(*it);
        operations_ = std::move(newest);
        damaged_.clear();
        for (auto it = listing.damaged.crbegin(); it != listing.damaged.crend(); ++it)
            damaged_.append(*it);
        updateRetryTimer();
    } catch (const std::exception&) {
        errorKind_ = QStringLiteral("list");
    }
    render();
}

// Makes the timer exist exactly while something is unconfirmed. A timer that is already running is
// left alone, so frequent refreshes do not keep pushing the next tick back.
void LocalCaptureScreen::updateRetryTimer() {
    if (anyUnconfirmed_ && !retryTimer_) {
        retryTimer_ = new QTimer(this);
        retryTimer_->setInterval(options_.retryInterval);
        connect(retryTimer_, &QTimer::timeout, this, &LocalCaptureScreen::retryTick);
        retryTimer_->start();
    } else if (!anyUnconfirmed_ && retryTimer_) {
        retryTimer_->stop();
        // Deleted later, because this can be reached from the timer's own timeout signal through
        // retryTick and upload.
        retryTimer_->deleteLater();
        retryTimer_ = nullptr;
    }
}

void LocalCaptureScreen::retryTick() {
    const QPointer<LocalCaptureScreen> self(this);
    // A tick during a run is dropped. Passed on to upload, it would request a rerun and start
    // another run straight after the current one.
    if (shown(self) && foreground_ && !syncing_ && !busy_)
        upload(true);
}

void LocalCaptureScreen::lifecycleChanged(AppLifecycleState state) {
    // Any state other than Resumed counts as away: the flag stops the timed uploads and makes
    // runCapture discard a scan that ends meanwhile, and a capture waiting for its position is
    // cancelled. Coming back starts an upload at once instead of waiting for the next tick.
    if (state == AppLifecycleState::Resumed) {
        foreground_ = true;
        upload(true);
        return;
    }
    foreground_ = false;
    if (workspace_)
        workspace_->recorder()->cancel();
}

void LocalCaptureScreen::refreshAndUpload() {
    if (busy_ || !workspace_)
        return;
    refresh();
    upload(true);
}

// Refreshes on success and on failure, so the cards show what the outbox really holds. A "list"
// error set here outlasts that refresh, which does not clear errorKind_.
void LocalCaptureScreen::cancelOperation(const QString& id) {
    if (!workspace_)
        return;
    try {
        // Left in place while an upload run holds it: the service may be recording it.
        workspace_->outbox()->cancelOperation(id);
    } catch (const std::exception&) {
        errorKind_ = QStringLiteral("list");
    }
    refresh();
}

// ---- Upload ----------------------------------------------------------------------------

void LocalCaptureScreen::upload(bool force) {
    fireAndForget(runUpload(QPointer<LocalCaptureScreen>(this), force), "LocalCaptureScreen",
                  "upload");
}

// Allows one run at a time. Requests that arrive during a run are folded into a single rerun, and
// that rerun is forced if at least one of them was: a plain request followed by a forced one gives
// one forced run.
QCoro::Task<> LocalCaptureScreen::runUpload(QPointer<LocalCaptureScreen> self, bool force) {
    if (!shown(self) || !self->workspace_)
        co_return;
    if (self->syncing_) {
        self->rerunRequested_ = true;
        self->rerunForce_ = self->rerunForce_ || force;
        co_return;
    }
    self->syncing_ = true;
    self->render();
    // The local pointer keeps the workspace alive through the waits, even if the screen is
    // destroyed and gives up its own. Session and origin are copied for the same reason.
    const std::shared_ptr<CaptureWorkspace> workspace = self->workspace_;
    const MobileSession session = self->session_;
    const QUrl origin = self->scope_.origin();
    try {
        const int count = co_await workspace->syncService()->syncPending(force, session, origin);
        if (shown(self))
            self->refresh();
        // Relies on the refresh just above: anyUnconfirmed_ must already reflect this run, so that
        // the reminder is cancelled only when nothing is left to upload.
        if (count > 0 && shown(self)) {
            if (!self->anyUnconfirmed_)
                fireAndForget(self->notifications().cancelPendingReminder(), "LocalCaptureScreen",
                              "reminder");
            // syncing_ stays set while the sheet is open, so uploads requested in the meantime
            // wait for its answer and then run as one.
            co_await showSuccessSheet(self, count);
        }
        const std::optional<QString> error = workspace->syncService()->lastError();
        if (error && !error->isEmpty() && shown(self))
            self->page_->snackBars()->showMessage(*error, SnackBarDuration::Standard);
    } catch (const std::exception&) {
        // A failed run shows nothing; the next one tries again.
    }
    if (!shown(self))
        co_return;
    // Cleared before the rerun, or the new call would only queue itself again. The rerun flags are
    // reset before upload as well, because the new run begins inside that call and may collect
    // requests of its own.
    self->syncing_ = false;
    if (self->rerunRequested_) {
        const bool again = self->rerunForce_;
        self->rerunRequested_ = false;
        self->rerunForce_ = false;
        self->upload(again);
    }
    // If a rerun has started, syncing_ is already true again and the bar keeps showing the upload.
    self->render();
}

QCoro::Task<> LocalCaptureScreen::showSuccessSheet(QPointer<LocalCaptureScreen> self, int count) {
    ChoiceSheetOptions sheet;
    // The number appears in the Arabic title only, and a count of 1 has its own wording; the
    // English title is the same for every count.
    sheet.title = arabic()
                      ? (count == 1 ? QStringLiteral("تم رفع واعتماد الحضور بنجاح!")
                                    : QStringLiteral("تم رفع ") +
                                          leftToRightRun(QString::number(count), Qt::RightToLeft) +
                                          QStringLiteral(" عمليات حضور بنجاح!"))
                      : QStringLiteral("Attendance synced successfully!");
    sheet.message = appTr(QStringLiteral("تم استلام تسجيلك في السيرفر وتوثيقه بنجاح."),
                          QStringLiteral("Your attendance has been received and verified by the "
                                         "server."));
    sheet.headerIconName = QStringLiteral("check_circle");
    sheet.headerIconColor = kSuccess;
    sheet.dragHandle = true;
    sheet.maxWidth = 480;
    sheet.sideBySide = true;
    sheet.direction = arabic() ? Qt::RightToLeft : Qt::LeftToRight;
    sheet.choices = {SheetChoice{QString(), kSuccess,
                                 appTr(QStringLiteral("تم"), QStringLiteral("Done")), QString()}};
    // The answer is ignored, since there is a single choice; the wait only holds the caller until
    // the sheet closes.
    co_await ChoiceSheet::ask(self, std::move(sheet));
}

// ---- Capture ---------------------------------------------------------------------------

void LocalCaptureScreen::capture(const QString& action) {
    fireAndForget(runCapture(QPointer<LocalCaptureScreen>(this), action, false),
                  "LocalCaptureScreen", "capture");
}

void LocalCaptureScreen::retrySave() {
    // The action is left empty because a retry does not use it: the draft was signed with its
    // action already.
    fireAndForget(runCapture(QPointer<LocalCaptureScreen>(this), QString(), true),
                  "LocalCaptureScreen", "retry");
}

// Opens the scan page and returns how it ended: an invalid value when there is no navigator or the
// page gave no result, true for a punch the page made itself, and the string "proof" when an
// envelope was read. The envelope itself travels through the shared proof slot, which stays valid
// for the page's callback independently of this coroutine.
QCoro::Task<QVariant>
LocalCaptureScreen::scan(QPointer<LocalCaptureScreen> self, QString action,
                         std::shared_ptr<std::optional<OpticalProofEnvelope>> proof) {
    PageNavigator* navigator = PageNavigator::of(self);
    if (!navigator)
        co_return QVariant();
    OpticalScanOptions options;
    options.session = self->session_;
    options.action = action;
    options.camera = self->options_.camera;
    options.location = self->options_.location;
    options.positionLimits = self->options_.positionLimits;
    options.monotonicMs = self->options_.scanMonotonicMs;
    options.now = self->options_.now;
    // The scan page closes itself through these, once it exists and while it is on top.
    const auto scanPage = std::make_shared<QPointer<QWidget>>();
    const QPointer<PageNavigator> pages(navigator);
    // Pops only while the scan page is on top; otherwise a late callback would close whichever
    // page had been opened over it.
    const auto close = [scanPage, pages](const QVariant& result) {
        if (pages && *scanPage && pages->top() == *scanPage)
            pages->pop(result);
    };
    options.onProof = [proof, close](const OpticalProofEnvelope& envelope) {
        *proof = envelope;
        // Must follow the assignment, because the pop can resume the waiting capture, which reads
        // the slot next.
        close(QVariant(QStringLiteral("proof")));
    };
    options.onPunched = [close] { close(QVariant(true)); };
    auto* page = new OpticalScanScreen(std::move(options));
    *scanPage = page;
    co_return co_await navigator->pushForResult(page);
}

QCoro::Task<> LocalCaptureScreen::runCapture(QPointer<LocalCaptureScreen> self, QString action,
                                             bool retry) {
    // Checked and then set before the first wait, so a second tap finds busy_ true and returns.
    // Each way out that leaves the page showing has to clear it and render again, or the buttons
    // would stay disabled.
    if (!shown(self) || self->busy_ || !self->workspace_)
        co_return;
    self->busy_ = true;
    self->saved_ = false;
    self->errorKind_.clear();
    self->render();
    const std::shared_ptr<CaptureWorkspace> workspace = self->workspace_;
    std::optional<QString> failure;
    try {
        // The kept draft is stored as it was signed, so neither the location check nor a new scan
        // is needed.
        if (retry) {
            co_await workspace->recorder()->retry();
        } else {
            const bool ready =
                co_await CapturePositionSource::ensureLocationReady(self, self->options_.location);
            if (!ready || !shown(self)) {
                if (shown(self)) {
                    self->busy_ = false;
                    self->render();
                }
                co_return;
            }
            const auto proof = std::make_shared<std::optional<OpticalProofEnvelope>>();
            const QVariant result = co_await scan(self, action, proof);
            // Leaving the scan page without a result is the user's choice, not a failure, so the
            // page returns to idle without a message.
            if (!shown(self) || !result.isValid()) {
                if (shown(self)) {
                    self->busy_ = false;
                    self->render();
                }
                co_return;
            }
            // A proof read while the application was away is not trusted to be this visit's.
            if (!self->foreground_)
                throw CaptureCancelled();
            if (result.typeId() == QMetaType::Bool) {
                // The scan page made a live punch itself: nothing is stored here.
                self->saved_ = result.toBool();
                self->refresh();
                self->busy_ = false;
                self->render();
                co_return;
            }
            // Guards the dereference below: the result names only the kind of ending, so the slot
            // is checked separately.
            if (!*proof)
                throw StateError(QStringLiteral("No station proof."));
            co_await workspace->recorder()->record(action, **proof);
        }
        if (shown(self)) {
            self->saved_ = true;
            // Scheduled before the upload starts, because an upload that leaves nothing
            // unconfirmed cancels the reminder again.
            fireAndForget(self->notifications().scheduleSixHourPendingReminder(self->now()),
                          "LocalCaptureScreen", "reminder");
            self->refresh();
            self->upload(true);
        }
    } catch (const CaptureCancelled&) {
        failure = QStringLiteral("cancelled");
    } catch (const std::exception&) {
        // When the store failed after signing, the recorder still holds the draft; the render
        // below then shows the button that saves the same operation again.
        failure = QStringLiteral("failure");
    }
    if (!shown(self))
        co_return;
    if (failure)
        self->errorKind_ = *failure;
    self->busy_ = false;
    self->render();
}

// ---- Forgotten clock-out ---------------------------------------------------------------

void LocalCaptureScreen::startNewDay() {
    // A draft rules this out from the start, since the recorder would refuse the capture after all
    // three confirmations.
    if (busy_ || !workspace_ || hasDraft())
        return;
    fireAndForget(runNewDay(QPointer<LocalCaptureScreen>(this)), "LocalCaptureScreen", "new day");
}

QCoro::Task<> LocalCaptureScreen::runNewDay(QPointer<LocalCaptureScreen> self) {
    // The titles are fixed before the first dialog, so a language change halfway affects only the
    // button texts and the direction, which are read again for each dialog.
    const QString titles[] = {
        byLanguage(u"نسيت تسجيل الانصراف السابق؟", u"Did you forget your previous clock-out?"),
        byLanguage(u"سيُسجّل الآن حضور يوم عمل جديد، وسيغلق النظام الوردية السابقة عند نهايتها "
                   u"المجدولة.",
                   u"This records a new workday. The server will close the previous shift at its "
                   u"scheduled end."),
        byLanguage(u"تأكيد أخير: هل تريد بدء حضور اليوم الجديد؟",
                   u"Final confirmation: start attendance for the new day?"),
    };
    for (const QString& title : titles) {
        if (!shown(self))
            co_return;
        ConfirmOptions dialog;
        dialog.title = title;
        dialog.confirmText = appTr(QStringLiteral("تأكيد"), QStringLiteral("Confirm"));
        dialog.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
        dialog.direction = arabic() ? Qt::RightToLeft : Qt::LeftToRight;
        const bool confirmed = co_await ConfirmDialog::ask(self, std::move(dialog));
        // One refusal ends the sequence, and nothing has been recorded by then.
        if (!confirmed)
            co_return;
    }
    // busy_ is not set while the dialogs are open, so runCapture applies its own guard again. The
    // new day is an ordinary "in"; no clock-out is written here for the earlier shift.
    if (shown(self))
        co_await runCapture(self, QStringLiteral("in"), false);
}

// ---- Device setup ----------------------------------------------------------------------

void LocalCaptureScreen::openDeviceSetup() {
    fireAndForget(runDeviceSetup(QPointer<LocalCaptureScreen>(this)), "LocalCaptureScreen",
                  "device setup");
}

QCoro::Task<> LocalCaptureScreen::runDeviceSetup(QPointer<LocalCaptureScreen> self) {
    PageNavigator* navigator = PageNavigator::of(self);
    if (!navigator)
        co_return;
    // The session's own origin takes precedence; the scope's origin stands in when the session has
    // none.
    const QUrl origin =
        validateStoreOrigin(self->session_.origin ? *self->session_.origin : self->scope_.origin());
    auto* setup = new DeviceSetupScreen(MobileAuthApi(origin), self->session_, self->storage_);
    co_await navigator->pushForResult(setup);
    // The result of the setup page is not looked at. Loading is simply tried again, and if the
    // device is still not enrolled the "device" error comes back.
    if (!shown(self))
        co_return;
    // Set here because runLoad only clears the flag at its end; without this the page would look
    // idle while the workspace opens.
    self->busy_ = true;
    self->errorKind_.clear();
    self->render();
    co_await runLoad(self);
}
