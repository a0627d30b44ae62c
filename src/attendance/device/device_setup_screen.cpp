/*
 * Runs the approval of the attendance device for one account: it loads the status when first shown
 * and turns the body's three signals into registration, unlink and reset runs. Each run is a
 * static coroutine holding a QPointer, because the screen can be gone after any wait; it copies
 * what it needs and asks shown() before touching the screen again. The runs share view_, whose
 * busy flag keeps them from overlapping, and render hands it to the body. The local key is
 * prepared before the service is asked, and the id the service answers with is bound to it
 * afterwards.
 */
#include "attendance/device/device_setup_screen.h"

#include "app/screen_frame.h"
#include "attendance/device/device_storage.h"
#include "auth/mobile_auth_failure.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kit_text_field.h"
#include "design_system/snack_bar_host.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "shared/errors.h"
#include "shared/json.h"

#include <QDebug>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString failureText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// The owner of the device record: this account in this store, or none when the session does
// not name both.
std::optional<AttendanceOutboxScope> scopeOf(const MobileAuthApi& api,
                                             const MobileSession& session) {
    // An id below 1 counts as missing, so a session with store 0 gets no scope, just like one
    // without a store.
    if (!session.cafeId || *session.cafeId < 1 || !session.userId || *session.userId < 1)
        return std::nullopt;
    // A scope that cannot be built ends up like a missing id: the error is logged and the screen
    // shows the account as refused.
    try {
        return AttendanceOutboxScope(api.origin(), *session.cafeId, *session.userId);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("[DeviceSetup] scope error: ") + failureText(error);
        return std::nullopt;
    }
}

bool statusIs(const std::optional<AttendanceDeviceStatus>& status, const char* word) {
    return status && status->status == QLatin1String(word);
}

} // namespace

// scopeOf reads the members, not the parameters, which have been moved from by then. Members are
// initialised in the order of their declaration, so api_ and session_ must stay declared ahead of
// scope_.
DeviceSetupScreen::DeviceSetupScreen(MobileAuthApi api, MobileSession session,
                                     StorageOptions storage, QWidget* parent)
    : QWidget(parent)
    , api_(std::move(api))
    , session_(std::move(session))
    , storage_(std::move(storage))
    , scope_(scopeOf(api_, session_)) {
    setObjectName(QStringLiteral("DeviceSetupScreen"));
    const ScreenFrame frame = addScreenFrame(this);
    page_ = frame.page;
    GlassTopBar* bar = frame.bar;
#ifdef Q_OS_MACOS
    bar->setBarHeight(56);
    bar->setLeadingInset(88);
#else
    bar->setBarHeight(48);
    bar->setLeadingInset(16);
#endif

    body_ = new DeviceSetupBody;
    setPageBody(page_, body_, PageKind::Form);
    connect(body_, &DeviceSetupBody::registerRequested, this,
            [this] { fireAndForget(registerDevice(), "DeviceSetup", "registration"); });
    connect(body_, &DeviceSetupBody::unlinkRequested, this,
            [this] { fireAndForget(requestUnlink(), "DeviceSetup", "unlink"); });
    connect(body_, &DeviceSetupBody::resetRequested, this,
            [this] { fireAndForget(resetDevice(), "DeviceSetup", "reset"); });

    // Dropping the scope does two things: the view below becomes refused, and each run returns at
    // its first check of scope_, so no key is prepared without secure storage.
    if (scope_ && !storage_.secure) {
        qDebug().noquote() << QStringLiteral("[DeviceSetup] no secure storage");
        scope_.reset();
    }
    view_.refused = !scope_;
    retranslate();
    render();
}

// Every run asks this after a wait. A deleted screen is never shown; one outside any navigator
// counts as shown for as long as it exists.
bool DeviceSetupScreen::shown(const QPointer<DeviceSetupScreen>& self) {
    if (!self)
        return false;
    // A page just closed lingers until it is deleted later; it no longer counts as shown.
    const PageNavigator* navigator = PageNavigator::of(self);
    return !navigator || navigator->contains(self);
}

void DeviceSetupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events repeat whenever the page becomes visible again, but the status is loaded only
    // for the first one.
    if (!started_) {
        started_ = true;
        fireAndForget(loadStatus(), "DeviceSetup", "status");
    }
}

// Only the title is renewed here, as the body handles its own language change.
void DeviceSetupScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void DeviceSetupScreen::retranslate() {
    page_->topBar()->setTitle(
        appTr(QStringLiteral("اعتماد جهاز الحضور"), QStringLiteral("Attendance device approval")));
}

void DeviceSetupScreen::setBusy(bool busy) {
    view_.busy = busy;
    render();
}

void DeviceSetupScreen::setStatus(std::optional<AttendanceDeviceStatus> status) {
    view_.status = std::move(status);
    render();
}

void DeviceSetupScreen::setError(const QString& error) {
    view_.error = error;
    render();
}

void DeviceSetupScreen::render() {
    body_->setView(view_);
}

// This and the next three methods only pass a QPointer to a static coroutine. A member coroutine
// would keep a raw this across its waits and could not notice that the screen was deleted.
QCoro::Task<> DeviceSetupScreen::loadStatus() {
    return runLoad(QPointer<DeviceSetupScreen>(this));
}

QCoro::Task<> DeviceSetupScreen::registerDevice() {
    return runRegistration(QPointer<DeviceSetupScreen>(this));
}

QCoro::Task<> DeviceSetupScreen::requestUnlink() {
    return runUnlink(QPointer<DeviceSetupScreen>(this));
}

QCoro::Task<> DeviceSetupScreen::resetDevice() {
    return runReset(QPointer<DeviceSetupScreen>(this));
}

QCoro::Task<> DeviceSetupScreen::runLoad(QPointer<DeviceSetupScreen> self) {
    if (!self || !self->scope_ || self->view_.busy)
        co_return;
    self->setBusy(true);
    // fetchStatus catches standard exceptions itself, so a failed check still reaches the line
    // that clears busy.
    co_await fetchStatus(self);
    if (shown(self))
        self->setBusy(false);
}

// Leaves the busy flag to its callers, which set it before and clear it after. A failure is only
// logged: the status already on screen stays and no error text appears.
QCoro::Task<> DeviceSetupScreen::fetchStatus(QPointer<DeviceSetupScreen> self) {
    if (!shown(self) || !self->scope_)
        co_return;
    // These are copies because the screen may be deleted during the waits below, while the store
    // and the api are still in use.
    const AttendanceOutboxScope scope = *self->scope_;
    const AttendanceDeviceStorage store(scope, self->storage_);
    const MobileAuthApi api = self->api_;
    const QString token = self->session_.token;
    try {
        const LocalAttendanceDevice device = co_await store.prepare();
        const std::optional<Json> answer = co_await api.fetchDeviceStatus(device.secret, token);
        if (!shown(self))
            co_return;
        // No answer, or one not marked enrolled, brings back the request form. The key just
        // prepared is not bound to any id.
        if (!answer || !json::isTrue(*answer, "enrolled")) {
            self->setStatus(std::nullopt);
            co_return;
        }
        const AttendanceDeviceStatus status = AttendanceDeviceStatus::parse(*answer, scope);
        // Shown before binding, so if bind throws, the error is logged and the status still stands
        // on screen.
        self->setStatus(status);
        // A name being typed is kept; only an empty or blank field takes the name the service
        // holds.
        if (self->body_->name().trimmed().isEmpty())
            self->body_->setName(status.name);
        co_await store.bind(device, status.id);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("[DeviceSetup] status check error: ") +
                                  failureText(error);
    }
}

// Does nothing for an approved device and only reloads the status for a pending one. With no
// status or a revoked one, it sends a request.
QCoro::Task<> DeviceSetupScreen::runRegistration(QPointer<DeviceSetupScreen> self) {
    if (!self || !self->scope_ || self->view_.busy || statusIs(self->view_.status, "approved"))
        co_return;
    if (statusIs(self->view_.status, "pending")) {
        co_await runLoad(self);
        co_return;
    }
    self->body_->nameField()->lineEdit()->clearFocus();
    // Cleared directly in the view, without a render of its own; setBusy on the next line draws
    // both changes at once.
    self->view_.error.clear();
    self->setBusy(true);

    const AttendanceOutboxScope scope = *self->scope_;
    const AttendanceDeviceStorage store(scope, self->storage_);
    const MobileAuthApi api = self->api_;
    const MobileSession session = self->session_;
    QString name = self->body_->name().trimmed();
    if (name.isEmpty())
        name = appTr(QStringLiteral("جهازي"), QStringLiteral("My device"));

    // Picks the error text later: a failure while this is false means the key could not be
    // prepared, and one after it is set means the key is already stored.
    bool prepared = false;
    std::optional<int> refusedStatus;
    QString failure;
    try {
        std::optional<LocalAttendanceDevice> device;
        bool damaged = false;
        try {
            device = co_await store.prepare();
        } catch (const StorageError&) {
            // Secure storage could not be read: the record may hold an enrolled key, so it is
            // never cleared on this account.
            throw;
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("[DeviceSetup] device record error: ") +
                                      failureText(error);
            damaged = true;
        }
        // A co_await is not allowed inside a catch handler, so the handler only sets the flag and
        // the clearing happens here. If the second prepare fails too, the outer handler takes over
        // with prepared still false.
        if (damaged) {
            co_await store.clear();
            device = co_await store.prepare();
        }
        prepared = true;
        const Json answer = co_await api.registerAttendanceDevice(name, device->secret, session);
        const AttendanceDeviceStatus status = AttendanceDeviceStatus::parse(answer, scope);
        // Bound before asking shown(), so the id is stored even when the page was closed during
        // the request.
        co_await store.bind(*device, status.id);
        if (!shown(self))
            co_return;
        self->setStatus(status);
        // Unlike in fetchStatus, the typed text is replaced, so the field shows the name as the
        // service returned it.
        self->body_->setName(status.name);
    } catch (const MobileAuthFailure& error) {
        refusedStatus = error.statusCode();
        failure = failureText(error);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }

    if (!failure.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[DeviceSetup] registration error: ") + failure;
        if (shown(self)) {
            // Resetting the status returns the body to its request form; the setError call that
            // follows draws the reset and the message together.
            self->view_.status.reset();
            // An empty optional never equals 403, so a storage or parsing error falls through to
            // the choice by prepared. A 403 wins even though the key was prepared.
            if (refusedStatus == 403)
                self->setError(appTr(
                    QStringLiteral("حسابك لا يملك صلاحية طلب اعتماد الجهاز."),
                    QStringLiteral("Device approval request is not allowed for this account.")));
            else if (prepared)
                self->setError(appTr(
                    QStringLiteral("تعذّر التحقق من حالة الجهاز. تم الاحتفاظ بالمفتاح المحلي."),
                    QStringLiteral(
                        "Could not verify device status. The local key was preserved.")));
            else
                self->setError(appTr(QStringLiteral("تعذّر تجهيز الجهاز في المخزن الآمن."),
                                     QStringLiteral("Could not securely prepare this device.")));
        }
    }
    if (shown(self))
        self->setBusy(false);
}

// Asks for a reason first and sends the request only afterwards. Busy is not set while the dialog
// is open.
QCoro::Task<> DeviceSetupScreen::runUnlink(QPointer<DeviceSetupScreen> self) {
    if (!self || !self->scope_ || self->view_.busy || !statusIs(self->view_.status, "approved"))
        co_return;
    const bool arabic = appLanguage() == QLatin1String("ar");
    TextInputOptions options;
    options.title =
        appTr(QStringLiteral("طلب إلغاء ربط الجهاز"), QStringLiteral("Request Device Unlink"));
    options.label = appTr(QStringLiteral("سبب طلب التغيير"), QStringLiteral("Reason"));
    options.hint =
        appTr(QStringLiteral("مثال: تبديل الهاتف الشخصي"), QStringLiteral("e.g. Switching phones"));
    options.submitText = appTr(QStringLiteral("إرسال الطلب"), QStringLiteral("Submit Request"));
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.maxLength = 300;
    options.maxLines = 2;
    options.requireText = true;
    options.direction = arabic ? Qt::RightToLeft : Qt::LeftToRight;
    const std::optional<QString> reason = co_await TextInputDialog::ask(self, std::move(options));
    // Busy is tested again because another run may have started behind the open dialog. Without an
    // answer the run ends with nothing sent.
    if (!reason || !shown(self) || self->view_.busy)
        co_return;

    self->view_.error.clear();
    self->setBusy(true);
    const MobileAuthApi api = self->api_;
    const MobileSession session = self->session_;
    bool sent = false;
    try {
        co_await api.requestDeviceUnlink(*reason, session);
        sent = true;
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("[DeviceSetup] unlink error: ") + failureText(error);
        if (shown(self))
            self->setError(appTr(QStringLiteral("تعذّر إرسال الطلب."),
                                 QStringLiteral("Could not send request.")));
    }
    if (sent && shown(self)) {
        // Called directly rather than through runLoad, which would return at once because busy is
        // set. If this check fails, the message below still appears, since the request itself was
        // sent.
        co_await fetchStatus(self);
        if (shown(self))
            self->page_->snackBars()->showMessage(
                appTr(QStringLiteral("تم إرسال طلب إلغاء ربط الجهاز للإدارة بنجاح."),
                      QStringLiteral("Unlink request sent to admin.")),
                SnackBarDuration::Standard);
    }
    if (shown(self))
        self->setBusy(false);
}

// Accepts any status except approved, although the body offers the reset only for a revoked
// device.
QCoro::Task<> DeviceSetupScreen::runReset(QPointer<DeviceSetupScreen> self) {
    if (!self || !self->scope_ || self->view_.busy || statusIs(self->view_.status, "approved"))
        co_return;
    self->view_.error.clear();
    self->setBusy(true);
    const AttendanceDeviceStorage store(*self->scope_, self->storage_);
    try {
        // The record is cleared before the screen changes. If that throws, name and status stay as
        // they were and the error is only logged.
        co_await store.clear();
        if (shown(self)) {
            // Emptied before fetchStatus, which fills the name only into a blank field; the old
            // name would otherwise stay beside the new key.
            self->body_->setName({});
            self->setStatus(std::nullopt);
            // Makes and stores the new key, and asks whether the service already knows it.
            co_await fetchStatus(self);
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("[DeviceSetup] reset error: ") + failureText(error);
    }
    // Reached after success and failure alike, so the controls do not stay locked.
    if (shown(self))
        self->setBusy(false);
}
