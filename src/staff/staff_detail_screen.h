#pragma once

#include "app/placeholder_page.h"
#include "auth/mobile_auth_api.h"
#include "staff/staff_models.h"

#include <QUrl>
#include <functional>
#include <optional>

// One employee's detail page; a plain page until it lands. The change callback is run after
// anything that changes the employee, so the opener can reload.
class StaffDetailScreen : public PlaceholderPage {
    Q_OBJECT
public:
    StaffDetailScreen(MobileSession session, QUrl origin, qint64 staffId,
                      std::optional<StaffMember> member = std::nullopt,
                      std::function<void()> onChanged = {}, QWidget* parent = nullptr);

    const MobileSession& session() const { return session_; }
    const QUrl& origin() const { return origin_; }
    qint64 staffId() const { return staffId_; }
    const std::optional<StaffMember>& member() const { return member_; }
    bool hasChangeCallback() const { return bool(onChanged_); }
    void notifyChanged() const;

private:
    MobileSession session_;
    QUrl origin_;
    qint64 staffId_;
    std::optional<StaffMember> member_;
    std::function<void()> onChanged_;
};
