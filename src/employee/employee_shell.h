#pragma once

#include "auth/local_identity_store.h"
#include "auth/mobile_auth_api.h"
#include "employee/employee_api.h"
#include "employee/employee_local_store.h"
#include "employee/employee_outbox_watch.h"
#include "platform/app_lifecycle.h"
#include "shared/latest_load_guard.h"

#include <QPointer>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class AppLifecycleWatcher;
class EmployeeAppBar;
class EmployeeTabBar;
class EmployeeViewsStack;
class GlassPage;
class PendingUploadBanner;
class QTimer;
class QStackedWidget;
class QVBoxLayout;

// The signed-in workspace of a store user: the employee overview (online, else from the
// encrypted cache), the role tabs with their bars, the store switch and profile-change
// requests. Sign-out belongs to whoever opened it.
class EmployeeShell : public QWidget {
    Q_OBJECT
public:
    // Awaited after a store switch; a failure it raises reports the switch as failed.
    using SessionChanged = std::function<QCoro::Task<>(MobileSession session)>;

    EmployeeShell(MobileSession session, std::function<void()> onSignOut,
                  std::optional<EmployeeApi> api, std::shared_ptr<EmployeeLocalStore> localStore,
                  std::optional<SecureLocalIdentityStore> identityStore = std::nullopt,
                  SessionChanged onSessionChanged = {}, std::function<void()> onChangeLanguage = {},
                  std::function<void()> onChangeAppearance = {},
                  std::function<void()> onCapture = {}, QWidget* parent = nullptr);
    ~EmployeeShell() override;

    const MobileSession& session() const { return session_; }
    const std::optional<EmployeeApi>& api() const { return api_; }
    const std::shared_ptr<EmployeeLocalStore>& localStore() const { return localStore_; }
    bool hasIdentityStore() const { return identityStore_.has_value(); }
    bool hasSessionChanged() const { return bool(onSessionChanged_); }
    bool hasLanguageAction() const { return bool(onChangeLanguage_); }
    bool hasCapture() const { return bool(onCapture_); }
    // What the account view's sign-out runs.
    void signOut();
    // Saves a switched session as the current identity, then hands it to the opener.
    QCoro::Task<> adoptSwitchedSession(MobileSession session);

    // Loads the overview; a background load shows no skeleton and is skipped while a
    // foreground load or a store switch runs.
    QCoro::Task<> loadData(bool background = false);
    QCoro::Task<> handleSwitchStore(qint64 storeId);
    QCoro::Task<> handleProfileUpdate(std::optional<QString> phone, QString docType = {},
                                      std::optional<QString> docData = std::nullopt);
    // Opens the offline capture page of this session's outbox and reloads when it closes.
    QCoro::Task<> capture();
    void snack(const QString& text);

    // The outbox watch. Set the options before the shell is first shown.
    void setOutboxWatchOptions(OutboxWatchOptions options);
    // One check; returns when it has ended, its workspace closed.
    QCoro::Task<> checkPendingOutbox(OutboxCheckCause cause = OutboxCheckCause::Droppable);
    // Runs the periodic check exactly while operations are pending.
    void updateOutboxTimer();
    // What the periodic timer runs.
    void outboxTick();
    // What the lifecycle watcher reports: a resume checks the outbox at once.
    void lifecycleChanged(AppLifecycleState state);
    bool isInForeground() const { return inForeground_; }
    qint64 pendingOutboxCount() const { return pendingOutboxCount_; }
    const std::optional<std::chrono::milliseconds>& oldestPendingAge() const {
        return oldestPendingAge_;
    }
    const std::optional<QString>& pendingSyncError() const { return pendingSyncError_; }
    bool isCheckingOutbox() const { return checkingOutbox_; }
    QTimer* outboxTimer() const { return outboxTimer_; }
    PendingUploadBanner* pendingBanner() const { return banner_; }

Q_SIGNALS:
    void outboxCheckEnded();

public:
    // The tab bar's selection and the avatar's tap.
    void selectTab(int index);
    void openAccount();
    // The pending count the team attendance board reports; it wins over the overview's.
    void reportPendingCount(std::optional<qint64> count);

    const std::optional<EmployeeOverview>& overview() const { return overview_; }
    bool isLoading() const { return loading_; }
    bool isOffline() const { return offline_; }
    bool isSwitchingStore() const { return switchingStore_; }
    const std::optional<QString>& error() const { return error_; }
    int selectedIndex() const { return selectedIndex_; }
    int shownIndex() const;
    QStringList tabLabels() const;
    int attendanceBadge() const;
    QUrl origin() const;

    GlassPage* page() const { return page_; }
    EmployeeAppBar* appBar() const { return appBar_; }
    EmployeeTabBar* tabBar() const { return tabBar_; }
    EmployeeViewsStack* views() const { return views_; }
    // The skeleton, the error card or the views, whichever the body shows.
    QWidget* bodyContent() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    EmployeeApi currentApi() const;
    void start();
    void render();
    // Runs onCapture when given, else the shell's own capture.
    void openCapture();
    // False once the navigator that held this page has let it go.
    bool isOnItsNavigator() const;
    // A replaced session starts with no outbox figures and no timer.
    void resetOutboxFigures();
    QWidget* capturePage() const;

    MobileSession session_;
    std::function<void()> onSignOut_;
    std::optional<EmployeeApi> api_;
    std::shared_ptr<EmployeeLocalStore> localStore_;
    std::optional<SecureLocalIdentityStore> identityStore_;
    SessionChanged onSessionChanged_;
    std::function<void()> onChangeLanguage_;
    std::function<void()> onChangeAppearance_;
    std::function<void()> onCapture_;

    int selectedIndex_ = 0;
    LatestLoadGuard loads_;
    std::optional<EmployeeOverview> overview_;
    bool loading_ = true;
    bool offline_ = false;
    bool switchingStore_ = false;
    std::optional<QString> error_;
    std::optional<qint64> pendingCountOverride_;
    bool inForeground_ = true;
    bool started_ = false;
    qint64 pendingOutboxCount_ = 0;
    std::optional<std::chrono::milliseconds> oldestPendingAge_;
    std::optional<QString> pendingSyncError_;
    bool checkingOutbox_ = false;
    bool outboxRerunQueued_ = false;
    // Bumped at every session replacement; a check applies its results only under its own.
    quint64 sessionSerial_ = 0;
    OutboxWatchOptions watchOptions_;
    QTimer* outboxTimer_ = nullptr;
    struct CheckEnd;
    std::vector<std::coroutine_handle<>> checkWaiters_;
    PendingUploadBanner* banner_ = nullptr;

    GlassPage* page_ = nullptr;
    EmployeeAppBar* appBar_ = nullptr;
    EmployeeTabBar* tabBar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* skeleton_ = nullptr;
    QPointer<QWidget> errorCard_;
    EmployeeViewsStack* views_ = nullptr;
    AppLifecycleWatcher* lifecycle_ = nullptr;
};
