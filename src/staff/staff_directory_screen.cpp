#include "staff/staff_directory_screen.h"

StaffDirectoryScreen::StaffDirectoryScreen(MobileSession session, QUrl origin, bool embedded,
                                           QWidget* parent)
    : PlaceholderPage(QStringLiteral("دليل وإدارة الموظفين"), QStringLiteral("Staff Directory"),
                      parent)
    , session_(std::move(session))
    , origin_(std::move(origin))
    , embedded_(embedded) {
    setObjectName(QStringLiteral("StaffDirectoryScreen"));
}
