#include "employee/employee_shell.h"
#include "station/station_setup_screen.h"

#include "app/page_navigator.h"
#include "approvals/attendance_reviews_screen.h"
#include "attendance/capture/local_capture_screen.h"
#include "attendance/device/device_setup_screen.h"
#include "attendance/optical_scan_screen.h"
#include "auth/signed_in_actions.h"
#include "auth/store_origin.h"

#include <QDebug>

namespace {

QString describe(const MobileSession& session) {
    QString text = session.name;
    if (session.cafeId)
        text += QStringLiteral(" · #%1").arg(*session.cafeId);
    // The role as the hub names it, in the language of the moment; unknown roles as held.
    const QString role = SignedInActions::roleLabel(session);
    if (!role.isEmpty())
        text += QStringLiteral(" · ") + role;
    return text;
}

} // namespace

EmployeeShell::EmployeeShell(MobileSession session, std::function<void()> onSignOut,
                             std::optional<EmployeeApi> api,
                             std::shared_ptr<EmployeeLocalStore> localStore,
                             std::optional<SecureLocalIdentityStore> identityStore,
                             SessionChanged onSessionChanged,
                             std::function<void()> onChangeLanguage,
                             std::function<void()> onChangeAppearance,
                             std::function<void()> onCapture, QWidget* parent)
    : PlaceholderPage(QStringLiteral("لوحة الموظف"), QStringLiteral("Employee dashboard"), parent)
    , session_(std::move(session))
    , onSignOut_(std::move(onSignOut))
    , api_(std::move(api))
    , localStore_(std::move(localStore))
    , identityStore_(std::move(identityStore))
    , onSessionChanged_(std::move(onSessionChanged))
    , onChangeLanguage_(std::move(onChangeLanguage))
    , onChangeAppearance_(std::move(onChangeAppearance))
    , onCapture_(std::move(onCapture)) {
    setObjectName(QStringLiteral("EmployeeShell"));
    setDetail([session = session_] { return describe(session); });
    if (onChangeLanguage_)
        addAction(QStringLiteral("English"), QStringLiteral("اردو"), onChangeLanguage_,
                  QStringLiteral("EmployeeShellLanguage"), QStringLiteral("العربية"));
    if (onChangeAppearance_)
        addAction(QStringLiteral("تغيير المظهر"), QStringLiteral("Change appearance"),
                  onChangeAppearance_, QStringLiteral("EmployeeShellAppearance"));
    // The attendance pages the workspace's quick actions and account view will open.
    addAction(
        QStringLiteral("مسح رمز الحضور"), QStringLiteral("Scan attendance code"),
        [this] { openPage(scanPage()); }, QStringLiteral("EmployeeShellScan"));
    addAction(
        QStringLiteral("الحضور أوفلاين"), QStringLiteral("Offline Scan"), [this] { openCapture(); },
        QStringLiteral("EmployeeShellCapture"));
    addAction(
        QStringLiteral("اعتماد جهاز الحضور"), QStringLiteral("Attendance device approval"),
        [this] { openPage(deviceSetupPage()); }, QStringLiteral("EmployeeShellDevice"));
    if (hasStationAccess(session_))
        addAction(
            QStringLiteral("محطة الحضور"), QStringLiteral("Station Key"),
            [this] { openPage(stationSetupPage()); }, QStringLiteral("EmployeeShellStation"));
    addAction(
        QStringLiteral("مراجعات الحضور"), QStringLiteral("Attendance reviews"),
        [this] { openPage(attendanceReviewsPage()); }, QStringLiteral("EmployeeShellReviews"));
    addAction(
        QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out"), [this] { signOut(); },
        QStringLiteral("EmployeeShellSignOut"));
}

void EmployeeShell::openPage(QWidget* page) {
    PageNavigator* navigator = PageNavigator::of(this);
    if (!page)
        return;
    if (!navigator) {
        delete page;
        return;
    }
    navigator->push(page);
}

QWidget* EmployeeShell::scanPage() const {
    OpticalScanOptions options;
    options.session = session_;
    return new OpticalScanScreen(std::move(options));
}

bool EmployeeShell::hasStationAccess(const MobileSession& session) {
    return SignedInActions::hasManagerRights(session) || session.isKiosk ||
           session.role == QStringLiteral("kiosk");
}

QWidget* EmployeeShell::stationSetupPage() const {
    try {
        const QUrl origin = session_.origin ? validateStoreOrigin(*session_.origin)
                                            : MobileAuthApi::configured().origin();
        return new StationSetupScreen(MobileAuthApi(origin), session_, storageBehind(localStore_));
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] station setup error:" << error.what();
        return nullptr;
    }
}

QWidget* EmployeeShell::deviceSetupPage() const {
    try {
        const QUrl origin = session_.origin ? validateStoreOrigin(*session_.origin)
                                            : MobileAuthApi::configured().origin();
        return new DeviceSetupScreen(MobileAuthApi(origin), session_, storageBehind(localStore_));
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] device setup error:" << error.what();
        return nullptr;
    }
}

void EmployeeShell::openCapture() {
    if (onCapture_) {
        onCapture_();
        return;
    }
    openPage(capturePage());
}

QWidget* EmployeeShell::capturePage() const {
    // An outbox belongs to one store and one user: without both there is nothing to show.
    if (!session_.cafeId || *session_.cafeId < 1 || !session_.userId || *session_.userId < 1)
        return nullptr;
    try {
        const QUrl origin = session_.origin ? validateStoreOrigin(*session_.origin)
                                            : MobileAuthApi::configured().origin();
        return new LocalCaptureScreen(
            AttendanceOutboxScope(origin, *session_.cafeId, *session_.userId), session_,
            storageBehind(localStore_));
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] offline capture error:" << error.what();
        return nullptr;
    }
}

QWidget* EmployeeShell::attendanceReviewsPage() const {
    try {
        const QUrl origin = session_.origin ? validateStoreOrigin(*session_.origin)
                                            : MobileAuthApi::configured().origin();
        return new AttendanceReviewsScreen(session_, origin);
    } catch (const std::exception& error) {
        qDebug().noquote() << "[EmployeeShell] attendance reviews error:" << error.what();
        return nullptr;
    }
}

void EmployeeShell::signOut() {
    // Not awaited: the opener may close this page as part of its sign-out.
    if (onSignOut_)
        onSignOut_();
}

QCoro::Task<> EmployeeShell::adoptSwitchedSession(MobileSession session) {
    const auto identityStore = identityStore_;
    const auto onSessionChanged = onSessionChanged_;
    if (identityStore && session.origin)
        identityStore->saveCurrent(LocalIdentityRecord::fromSession(session, *session.origin));
    if (onSessionChanged)
        co_await onSessionChanged(session);
}
