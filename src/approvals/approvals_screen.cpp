#include "approvals/approvals_screen.h"

ApprovalsScreen::ApprovalsScreen(MobileSession session, QUrl baseAddress, QWidget* parent)
    : PlaceholderPage(QStringLiteral("طلبات الاعتماد"), QStringLiteral("Approvals"), parent)
    , session_(std::move(session))
    , baseAddress_(std::move(baseAddress)) {
    setObjectName(QStringLiteral("ApprovalsScreen"));
}
