#include "security/security_screen.h"

SecurityScreen::SecurityScreen(MobileSession session, QWidget* parent)
    : PlaceholderPage(QStringLiteral("مركز الأمان والسياسات"), QStringLiteral("Security Center"),
                      parent)
    , session_(std::move(session)) {
    setObjectName(QStringLiteral("SecurityScreen"));
}
