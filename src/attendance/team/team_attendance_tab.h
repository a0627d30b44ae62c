#pragma once

#include "app/placeholder_page.h"
#include "auth/mobile_auth_api.h"

#include <QUrl>
#include <functional>
#include <optional>

// The managers' board of the day's team attendance; a plain page until it lands. The board
// reports the service's pending count through `onPendingCount` after every load.
class TeamAttendanceTab : public PlaceholderPage {
    Q_OBJECT
public:
    TeamAttendanceTab(MobileSession session, QUrl origin, bool offline,
                      std::function<void(std::optional<qint64>)> onPendingCount,
                      QWidget* parent = nullptr);
    const MobileSession& session() const { return session_; }
    const QUrl& origin() const { return origin_; }
    bool isOffline() const { return offline_; }

private:
    MobileSession session_;
    QUrl origin_;
    bool offline_;
    std::function<void(std::optional<qint64>)> onPendingCount_;
};
