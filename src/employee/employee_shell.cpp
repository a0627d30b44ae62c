#include "employee/employee_shell.h"

namespace {

QString describe(const MobileSession& session) {
    QString text = session.name;
    if (session.cafeId)
        text += QStringLiteral(" · #%1").arg(*session.cafeId);
    if (session.role && !session.role->isEmpty())
        text += QStringLiteral(" · ") + *session.role;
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
    setDetail(describe(session_));
    if (onChangeLanguage_)
        addAction(QStringLiteral("English"), QStringLiteral("اردو"), onChangeLanguage_,
                  QStringLiteral("EmployeeShellLanguage"), QStringLiteral("العربية"));
    if (onChangeAppearance_)
        addAction(QStringLiteral("تغيير المظهر"), QStringLiteral("Change appearance"),
                  onChangeAppearance_, QStringLiteral("EmployeeShellAppearance"));
    addAction(
        QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out"), [this] { signOut(); },
        QStringLiteral("EmployeeShellSignOut"));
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
