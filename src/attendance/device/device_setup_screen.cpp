#include "attendance/device/device_setup_screen.h"

DeviceSetupScreen::DeviceSetupScreen(MobileAuthApi api, MobileSession session, QWidget* parent)
    : PlaceholderPage(QStringLiteral("اعتماد جهاز الحضور"),
                      QStringLiteral("Attendance device approval"), parent)
    , api_(std::move(api))
    , session_(std::move(session)) {
    setObjectName(QStringLiteral("DeviceSetupScreen"));
}
