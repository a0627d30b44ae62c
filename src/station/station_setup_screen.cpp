#include "station/station_setup_screen.h"

StationSetupScreen::StationSetupScreen(MobileAuthApi api, MobileSession session,
                                       std::function<void()> onSignOut,
                                       std::function<void()> onChangeLanguage,
                                       std::function<void()> onChangeAppearance, QWidget* parent)
    : PlaceholderPage(QStringLiteral("إعداد محطة الحضور"), QStringLiteral("Station Setup"), parent)
    , api_(std::move(api))
    , session_(std::move(session))
    , onSignOut_(std::move(onSignOut)) {
    setObjectName(QStringLiteral("StationSetupScreen"));
    setDetail(session_.name);
    if (onChangeLanguage)
        addAction(QStringLiteral("English"), QStringLiteral("اردو"), std::move(onChangeLanguage),
                  QStringLiteral("StationSetupLanguage"), QStringLiteral("العربية"));
    if (onChangeAppearance)
        addAction(QStringLiteral("تغيير المظهر"), QStringLiteral("Change appearance"),
                  std::move(onChangeAppearance), QStringLiteral("StationSetupAppearance"));
    if (onSignOut_)
        addAction(QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out"), onSignOut_,
                  QStringLiteral("StationSetupSignOut"));
}
