#pragma once

#include "auth/mobile_auth_api.h"
#include "shared/latest_load_guard.h"
#include "staff/staff_api.h"
#include "staff/staff_detail_models.h"

#include <QDate>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class GlassPage;
class GlassTabBar;
class QStackedWidget;
class SnackBarHost;
class StaffAttendanceTab;
class StaffDocumentsTab;
class StaffRequestsTab;
class StaffSchedulesTab;
class StaffProfileTab;
class StateView;

// One employee's page for managers: the detail in five tabs (Profile, Docs, Attendance,
// Schedules, Requests) and every write for this employee: edit, move to trash, document
// upload. The change callback is told after an edit, a move to trash and an upload.
//
// Loads may overlap (a write's reload and the refresh button); only the most recently started
// one shows its answer, and an edit's answer replaces the detail and outdates every load that
// was running. A failed reload keeps the detail and says why in a snack bar.
class StaffDetailScreen : public QWidget {
    Q_OBJECT
public:
    StaffDetailScreen(MobileSession session, QUrl origin, qint64 staffId,
                      std::optional<StaffMember> member = std::nullopt,
                      std::function<void()> onChanged = {}, QWidget* parent = nullptr,
                      StaffLimits limits = {});

    // New arguments: another token or staff id loads anew with a new client; the origin alone
    // changes nothing.
    void setArguments(MobileSession session, QUrl origin, qint64 staffId);

    const MobileSession& session() const { return session_; }
    const QUrl& origin() const { return origin_; }
    qint64 staffId() const { return staffId_; }
    const std::optional<StaffMember>& member() const { return member_; }
    const std::optional<StaffDetailData>& detail() const { return detail_; }
    const StaffApi& client() const { return api_; }
    bool hasChangeCallback() const { return bool(onChanged_); }
    bool isLoading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }

    QCoro::Task<> fetch();
    // Opens the edit form once the employee is known; before that it does nothing.
    void openEdit();
    // The edit's call: the answer replaces the shown detail (no new load).
    QCoro::Task<> submitEdit(Json body);
    QCoro::Task<> confirmDelete();
    // Uploads a document; then shows it fresh everywhere, reloads and tells the opener.
    QCoro::Task<> uploadDoc(QString type, QString image);
    void notifyChanged() const;
    // The manual punch, schedule and review operations: each sends its call and completes only
    // after the reload that follows it has finished.
    QCoro::Task<> recordPunch(Json payload);
    QCoro::Task<> createSchedule(Json body);
    QCoro::Task<> reviewRequest(qint64 id, QString decision, QString note);
    QCoro::Task<> reviewProfileRequest(qint64 id, QString decision, QString note);
    // Pauses or activates a schedule; its button stays off until the reload, a failure is
    // said in a snack bar.
    QCoro::Task<> toggleSched(qint64 scheduleId);
    void openManualPunch();
    void openCreateSchedule();
    // Today for the manual punch form; the local date unless a test gives its own.
    void setToday(std::function<QDate()> today) { today_ = std::move(today); }

    QString titleText() const;
    GlassIconButton* deleteButton() const { return delete_; }
    GlassIconButton* editButton() const { return edit_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    GlassTabBar* tabBar() const { return tabs_; }
    StateView* bodyState() const { return state_; }
    StaffProfileTab* profileTab() const;
    StaffDocumentsTab* documentsTab() const;
    StaffAttendanceTab* attendanceTab() const;
    StaffSchedulesTab* schedulesTab() const;
    StaffRequestsTab* requestsTab() const;
    SnackBarHost* snackBars() const;

Q_SIGNALS:
    // Every load that ends says whether its answer was shown.
    void loadEnded(bool shown);
    // The edit form's answer was applied.
    void edited();

protected:
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<> fetchOf(QPointer<StaffDetailScreen> self);
    static QCoro::Task<> submitEditOf(QPointer<StaffDetailScreen> self, Json body);
    static QCoro::Task<> callThenReload(QPointer<StaffDetailScreen> self,
                                        std::function<QCoro::Task<>(StaffApi, qint64)> call);
    static QCoro::Task<> toggleOf(QPointer<StaffDetailScreen> self, qint64 scheduleId);
    static QCoro::Task<> uploadOf(QPointer<StaffDetailScreen> self, QString type, QString image);
    void startFetch();
    void applyDetail(StaffDetailData detail);
    void buildTabs();
    void showDetail();
    void render();
    void retranslate();
    void showTab(int index);

    MobileSession session_;
    QUrl origin_;
    qint64 staffId_;
    std::optional<StaffMember> member_;
    std::function<void()> onChanged_;
    StaffLimits limits_;
    StaffApi api_;
    std::optional<StaffDetailData> detail_;
    bool loading_ = true;
    std::optional<QString> error_;
    LatestLoadGuard loads_;
    int currentTab_ = 0;
    std::function<QDate()> today_;
    QList<qint64> toggling_;

    GlassPage* page_;
    GlassIconButton* delete_ = nullptr;
    GlassIconButton* edit_;
    GlassIconButton* refresh_;
    GlassTabBar* tabs_;
    StateView* state_;
    QPointer<QStackedWidget> stack_;
    QPointer<StaffProfileTab> profile_;
    QPointer<StaffDocumentsTab> documents_;
    QPointer<StaffAttendanceTab> attendance_;
    QPointer<StaffSchedulesTab> schedules_;
    QPointer<StaffRequestsTab> requests_;
};
