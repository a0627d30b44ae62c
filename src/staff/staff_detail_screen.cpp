#include "staff/staff_detail_screen.h"

StaffDetailScreen::StaffDetailScreen(MobileSession session, QUrl origin, qint64 staffId,
                                     std::optional<StaffMember> member,
                                     std::function<void()> onChanged, QWidget* parent)
    : PlaceholderPage(QStringLiteral("تفاصيل الموظف"), QStringLiteral("Staff Details"), parent)
    , session_(std::move(session))
    , origin_(std::move(origin))
    , staffId_(staffId)
    , member_(std::move(member))
    , onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("StaffDetailScreen"));
    if (member_)
        setDetail(member_->name);
}

void StaffDetailScreen::notifyChanged() const {
    if (onChanged_)
        onChanged_();
}
