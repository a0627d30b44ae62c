#include "updates/release_management_screen.h"

ReleaseManagementScreen::ReleaseManagementScreen(MobileSession session, QWidget* parent)
    : PlaceholderPage(QStringLiteral("إدارة الإصدارات"), QStringLiteral("Release management"),
                      parent)
    , session_(std::move(session)) {
    setObjectName(QStringLiteral("ReleaseManagementScreen"));
}
