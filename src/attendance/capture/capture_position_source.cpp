/*
 * Turns the device's location service into one answer per call, a usable position or a missing one
 * with a reason, and guides the user to the settings before a punch. locate() asks for service,
 * permission and a current fix in turn, and listens to the position stream only when no fix came
 * back. An attempt and its source share one State, whose generation number tells a suspended
 * attempt that it has been overtaken. ensureLocationReady() uses none of that state: it runs the
 * same service and permission checks and shows a dialog where settings have to change.
 */
#include "attendance/capture/capture_position_source.h"

#include "design_system/confirm_dialog.h"
#include "l10n/app_tr.h"
#include "shared/one_shot_promise.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <optional>
#include <qcoro/qcorofuture.h>

namespace {

using Wait = OneShotPromise<std::optional<CaptureLocation>>;

CaptureLocation missing(const char* status) {
    return CaptureLocation::missing(QString::fromLatin1(status));
}

// Both attempt() and ensureLocationReady() decide by this test, so the check before a punch and
// the attempt itself agree on what counts as permission.
bool granted(LocationPermission permission) {
    return permission == LocationPermission::WhileInUse || permission == LocationPermission::Always;
}

// The switch has no default label, so a compiler can warn when a new kind is added. A value
// without its own case ends as "unavailable".
const char* reasonOf(const LocationError& error) {
    switch (error.kind()) {
    case LocationFailureKind::PermissionDenied:
        return "denied";
    case LocationFailureKind::ServiceDisabled:
        return "disabled";
    case LocationFailureKind::Timeout:
        return "timeout";
    case LocationFailureKind::Other:
        break;
    }
    return "unavailable";
}

// The QPointer turns null when the widget is destroyed, which can happen while a coroutine is
// suspended. Callers therefore ask again after an await instead of keeping an earlier answer.
bool isShown(const QPointer<QWidget>& context) {
    return context && context->isVisible();
}

} // namespace

// Held through a shared pointer by the source and by each running attempt, so an attempt that
// resumes after the source is destroyed still finds valid memory.
struct CapturePositionSource::State {
    std::shared_ptr<LocationLayer> layer;
    CapturePositionLimits limits;
    // Raised by each cancelState(). An attempt remembers the value it started with and is current
    // only while the two are equal.
    quint64 generation = 0;
    std::shared_ptr<LocationSubscription> subscription;
    // Set only while an attempt listens to the stream; cancelState() settles it to wake that
    // attempt at once.
    std::shared_ptr<Wait> wait;
};

CapturePositionSource::CapturePositionSource(std::shared_ptr<LocationLayer> layer,
                                             CapturePositionLimits limits)
    : state_(std::make_shared<State>()) {
    state_->layer = std::move(layer);
    state_->limits = limits;
}

// Cancelling here ends an attempt still in progress. Its coroutine holds its own reference to the
// state, so it can finish after this object is gone.
CapturePositionSource::~CapturePositionSource() {
    cancelState(*state_);
}

QCoro::Task<CaptureLocation> CapturePositionSource::locate() {
    return attempt(state_);
}

void CapturePositionSource::cancel() {
    cancelState(*state_);
}

// The number goes up first, so an attempt suspended on a platform call sees the change when it
// resumes. Each pointer is moved out of the state before it is used, so code that runs during
// settle() or cancel() finds the field already empty.
void CapturePositionSource::cancelState(State& state) {
    ++state.generation;
    if (const std::shared_ptr<Wait> wait = std::exchange(state.wait, nullptr))
        wait->settle(missing("unavailable"));
    if (const auto subscription = std::exchange(state.subscription, nullptr))
        subscription->cancel();
}

// Static, with the state passed by value: the coroutine frame owns a reference and never touches
// the source object after a suspension.
QCoro::Task<CaptureLocation> CapturePositionSource::attempt(std::shared_ptr<State> state) {
    cancelState(*state);
    // Read after the cancel, so the number belongs to this attempt. On a new source the first
    // attempt holds 1; a second locate() raises the counter to 2, and the first then finds 2 != 1
    // and gives up.
    const quint64 generation = state->generation;
    const auto current = [&] { return state->generation == generation; };
    const std::shared_ptr<LocationLayer> layer = state->layer;
    if (!layer)
        co_return missing("unavailable");
    try {
        if (!co_await layer->isServiceEnabled())
            co_return missing("disabled");
        LocationPermission permission = co_await layer->checkPermission();
        // Tested before requestPermission(), so an attempt cancelled by now does not go on to ask
        // for the permission.
        if (!current())
            co_return missing("unavailable");
        if (permission == LocationPermission::Denied)
            permission = co_await layer->requestPermission();
        if (!granted(permission))
            co_return missing("denied");
        if (!current())
            co_return missing("unavailable");

        // Stays empty when currentPosition() throws. The inner try keeps that failure from
        // reaching the outer handlers, which would end the attempt without trying the stream.
        std::optional<LocationFix> fix;
        try {
            fix = co_await layer->currentPosition(state->limits.currentFix);
        } catch (const std::exception& error) {
            // Falls back to the stream below.
            qDebug().noquote() << QStringLiteral("[CapturePositionSource] current fix: ") +
                                      QString::fromUtf8(error.what());
        }
        if (!current())
            co_return missing("unavailable");
        // A returned fix ends the attempt even when fromFix() rejects it as unusable; the stream
        // is not tried in that case.
        if (fix)
            co_return fromFix(*fix);

        // Position, error, end of stream, timeout and cancel all settle this one promise. The
        // callbacks capture the shared pointer by value, so a late call still reaches a live
        // object after the coroutine has ended.
        const auto wait = std::make_shared<Wait>();
        // Stored before the stream is opened, so a cancel can already reach the promise.
        state->wait = wait;
        LocationStreamHandlers handlers;
        handlers.onPosition = [wait](const LocationFix& position) {
            wait->settle(fromFix(position));
        };
        handlers.onError = [wait](const LocationError& error) {
            wait->settle(missing(reasonOf(error)));
        };
        handlers.onDone = [wait] { wait->settle(missing("unavailable")); };
        const std::shared_ptr<LocationSubscription> subscription = layer->positionStream(
            LocationAccuracy::Medium, state->limits.stream, std::move(handlers));
        // No co_await lies between the last current() test and this line, so the attempt does not
        // resume here late and overwrite a newer attempt's subscription.
        state->subscription = subscription;
        // Gone with this attempt, and the timer with it.
        QObject timerContext;
        // Precise: a coarse timer of this length may fire up to 5 % early.
        QTimer::singleShot(state->limits.stream, Qt::PreciseTimer, &timerContext,
                           [wait] { wait->settle(missing("timeout")); });
        const std::optional<CaptureLocation> result = co_await wait->future();
        // After a cancel or a newer attempt the state no longer holds this subscription. Clearing
        // the fields without the test could drop the newer attempt's stream and promise.
        if (state->subscription == subscription) {
            state->subscription.reset();
            state->wait.reset();
        }
        // Uses the local pointer, so the stream is closed even when the state has moved on. After
        // cancelState() this is a second cancel of the same subscription.
        subscription->cancel();
        co_return result ? *result : missing("unavailable");
    } catch (const LocationError& error) {
        co_return missing(reasonOf(error));
    } catch (const TimeoutError&) {
        co_return missing("timeout");
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("[CapturePositionSource] location error: ") +
                                  QString::fromUtf8(error.what());
        co_return missing("unavailable");
    }
}

CaptureLocation CapturePositionSource::fromFix(const LocationFix& fix) {
    // The range test also bounds the scaled integers below: at most 900,000,000 for latitude,
    // 1,800,000,000 for longitude and 50,000,000 for accuracy, so the rounding cannot overflow.
    const bool usable = fix.accuracyReported && std::isfinite(fix.latitude) &&
                        std::isfinite(fix.longitude) && std::isfinite(fix.accuracy) &&
                        std::abs(fix.latitude) <= 90 && std::abs(fix.longitude) <= 180 &&
                        fix.accuracy >= 0 && fix.accuracy <= 50000;
    if (!usable)
        return missing("unavailable");
    // A fix without a valid timestamp is dated with the moment of this conversion.
    const UtcInstant at =
        fix.timestamp.isValid() ? fromUnixMillis(fix.timestamp.toMSecsSinceEpoch()) : utcNow();
    // llround rounds halves away from zero.
    return CaptureLocation::available(std::llround(fix.latitude * 10'000'000.0),
                                      std::llround(fix.longitude * 10'000'000.0),
                                      std::llround(fix.accuracy * 1000.0), at, fix.mocked);
}

namespace {

// The location dialogs follow the locale's language code: only Arabic lays them out right to
// left.
Qt::LayoutDirection dialogDirection() {
    return appLanguage() == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
}

// Says once that this desktop has no such settings page, instead of doing nothing.
QCoro::Task<> explainNoSettings(QPointer<QWidget> context) {
    // Checked again because the dialog and the attempt to open the page were both awaited before
    // this call, and the widget may have been hidden or destroyed meanwhile.
    if (!isShown(context))
        co_return;
    ConfirmOptions options;
    options.title =
        appTr(QStringLiteral("الإعدادات غير متاحة"), QStringLiteral("Settings not available"));
    options.message =
        appTr(QStringLiteral("لا يمكن فتح هذه الإعدادات من هنا. افتحها من إعدادات النظام."),
              QStringLiteral("These settings cannot be opened from here. Open them "
                             "from the system settings."));
    options.confirmText = appTr(QStringLiteral("حسناً"), QStringLiteral("OK"));
    options.iconName = QStringLiteral("info");
    options.direction = dialogDirection();
    co_await ConfirmDialog::ask(context, std::move(options));
}

// One of the two dialogs that lead to a settings page: not closed by a tap outside; its action
// opens the page, and a page this desktop lacks is said so.
struct SettingsDialog {
    QString iconName;
    QString title;
    QString message;
    QString actionText;
    QString actionIconName;
    // False opens the location settings, true the settings of this app.
    bool appSettings = false;
};

// Parameters are taken by value because they must outlive the suspensions. The result of the
// dialog is not reported back; the caller answers false whichever way it ends.
QCoro::Task<> askToOpenSettings(QPointer<QWidget> context, std::shared_ptr<LocationLayer> layer,
                                SettingsDialog dialog) {
    if (!isShown(context))
        co_return;
    ConfirmOptions options;
    options.title = dialog.title;
    options.message = dialog.message;
    options.iconName = dialog.iconName;
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.confirmText = dialog.actionText;
    options.confirmIconName = dialog.actionIconName;
    options.dismissible = false;
    options.direction = dialogDirection();
    if (!co_await ConfirmDialog::ask(context, std::move(options)))
        co_return;
    const bool opened = dialog.appSettings ? co_await layer->openAppSettings()
                                           : co_await layer->openLocationSettings();
    if (!opened)
        co_await explainNoSettings(context);
}

} // namespace

QCoro::Task<bool> CapturePositionSource::ensureLocationReady(QWidget* contextWidget,
                                                             std::shared_ptr<LocationLayer> layer) {
    // Wrapped before the first await, since the raw pointer could dangle once the coroutine has
    // been suspended.
    const QPointer<QWidget> context(contextWidget);
    if (!layer)
        co_return true;
    if (!co_await layer->isServiceEnabled()) {
        SettingsDialog service;
        service.iconName = QStringLiteral("location_off");
        service.title = appTr(QStringLiteral("خدمة الموقع (GPS) مغلقة"),
                              QStringLiteral("Location Services Disabled"));
        service.message = appTr(
            QStringLiteral("لتسجيل حضورك واعتماده فورياً وتفادي تحويل العملية للمراجعة، يرجى "
                           "تفعيل الموقع (GPS) على هاتفك."),
            QStringLiteral("To record attendance accurately and prevent manual review, please "
                           "enable Location Services (GPS) on your phone."));
        service.actionText =
            appTr(QStringLiteral("تفعيل الموقع الآن"), QStringLiteral("Open Settings"));
        service.actionIconName = QStringLiteral("settings");
        co_await askToOpenSettings(context, layer, std::move(service));
        // Still false after the user has opened the settings: the service is not queried again
        // here, so readiness needs a new call.
        co_return false;
    }
    LocationPermission permission = co_await layer->checkPermission();
    if (permission == LocationPermission::Denied)
        permission = co_await layer->requestPermission();
    // Only a permanent denial leads to the dialog. A plain denial after the request answers false
    // without one.
    if (permission != LocationPermission::DeniedForever)
        co_return granted(permission);
    SettingsDialog access;
    access.iconName = QStringLiteral("shield");
    access.title =
        appTr(QStringLiteral("إذن الموقع مطلوب"), QStringLiteral("Location Permission Required"));
    access.message =
        appTr(QStringLiteral("تم رفض إذن الموقع بشكل دائم. يرجى فتح إعدادات التطبيق وتفعيل إذن "
                             "الموقع لتسجيل الحضور واعتماده."),
              QStringLiteral("Location permission was denied. Please open App Settings to grant "
                             "location access."));
    access.actionText =
        appTr(QStringLiteral("فتح إعدادات التطبيق"), QStringLiteral("App Settings"));
    access.actionIconName = QStringLiteral("app_settings");
    access.appSettings = true;
    co_await askToOpenSettings(context, layer, std::move(access));
    co_return false;
}
