#pragma once

#include "auth/mobile_auth_api.h"
#include "employee/employee_overview.h"
#include "employee/permission_setup_card.h"
#include "platform/storage_options.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class HomeProfileCard;
class HomeRoleStatsView;
class QuickActionsBar;
class QVBoxLayout;

// The Home tab: who and where the user is, the quick actions, the permission tiles, the
// pending reviews, the offline banner, the role statistics, today's shift and the offline
// attendance card. Drawn from what the workspace holds and drawn anew on every change; only
// the permission tiles keep their state across. Pages opened from here (staff directory,
// approvals, attendance reviews) ask the workspace for a background reload when they close.
class HomeView : public QScrollArea {
    Q_OBJECT
public:
    struct Args {
        EmployeeOverview overview;
        MobileSession session;
        // Bound to the workspace's validated origin, the base address of the pages opened from
        // here; none when the origin was refused.
        std::optional<MobileAuthApi> api;
        bool offline = false;
        std::function<void()> onCapture;
        std::function<void()> onRefresh;
        std::function<void(qint64)> onSwitchStore;
        bool switchingStore = false;
        // The stores behind the workspace's cache, for the pages with secrets of their own.
        StorageOptions storage;
        // Taken when the permission tiles are first made.
        PermissionSetupOptions permissions;
    };

    explicit HomeView(Args args, QWidget* parent = nullptr);
    // Draws the tab anew when anything it shows changed.
    void update(Args args);

    // Store administrators see the statistics first (exact role comparisons).
    static bool statisticsFirst(const EmployeeOverview& overview, const MobileSession& session);

    const Args& args() const { return args_; }
    // The object names of the blocks, top to bottom.
    QStringList blockNames() const;
    QList<QWidget*> blocks() const;
    HomeProfileCard* profileCard() const { return profile_; }
    QuickActionsBar* quickActions() const { return actions_; }
    PermissionSetupCard* permissionCard() const { return permissions_; }
    HomeRoleStatsView* statistics() const { return stats_; }
    // The tab scrolls: it asks for no more room than a small window has, whatever its length.
    QSize sizeHint() const override;

    // How many times the blocks were drawn.
    int builds() const { return builds_; }

    void openStaff();
    void openApprovals();
    void openAttendanceReviews();
    void openStorePicker();
    // Pushes the page, waits until it closes, then reloads in the background while this tab
    // still exists.
    QCoro::Task<> openPage(QWidget* page);

protected:
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<> openPageOf(QPointer<HomeView> self, QWidget* page);
    void build();
    void scheduleBuild();
    void switchStore(qint64 id);
    QString buildKey() const;
    QWidget* buildOfflineBanner();
    QWidget* buildNoShiftCard();
    QWidget* buildPendingReviewsCard(qint64 count);
    QWidget* shiftHeading();

    Args args_;
    QString builtKey_;
    QWidget* column_;
    QVBoxLayout* layout_;
    QList<QPointer<QWidget>> blocks_;
    HomeProfileCard* profile_ = nullptr;
    QuickActionsBar* actions_ = nullptr;
    PermissionSetupCard* permissions_ = nullptr;
    HomeRoleStatsView* stats_ = nullptr;
    // The store the blocks were last drawn for.
    std::optional<qint64> builtStore_;
    bool buildQueued_ = false;
    int builds_ = 0;
};
