#include "attendance/team/team_attendance_tab.h"

TeamAttendanceTab::TeamAttendanceTab(MobileSession session, QUrl origin, bool offline,
                                     std::function<void(std::optional<qint64>)> onPendingCount,
                                     QWidget* parent)
    : PlaceholderPage(QStringLiteral("حضور اليوم"), QStringLiteral("Today's Team"), parent)
    , session_(std::move(session))
    , origin_(std::move(origin))
    , offline_(offline)
    , onPendingCount_(std::move(onPendingCount)) {
    setObjectName(QStringLiteral("TeamAttendanceTab"));
}
