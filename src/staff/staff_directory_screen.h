#pragma once

#include "auth/mobile_auth_api.h"
#include "shared/latest_load_guard.h"
#include "staff/staff_api.h"
#include "staff/staff_models.h"
#include "staff/staff_schedules_management_tab.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ChoiceChip;
class GlassIconButton;
class GlassPage;
class GlassTabBar;
class KitTextField;
class QStackedWidget;
class QVBoxLayout;
class SnackBarHost;
class StaffCard;
class StaffCountBadge;
class StaffEmbeddedHeader;

class KitListView;
template <class T> class KitRecordModel;
class StateView;

// The directory's search field: every edit reports the new text; the clear button empties
// it and reports the empty text.
class StaffFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit StaffFilterBar(std::function<void(const QString&)> onChange,
                            QWidget* parent = nullptr);
    KitTextField* field() const { return field_; }
    QString text() const;
    void setText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    KitTextField* field_;
};

// The managers' administration of the signed-in store's employees: a searchable list with an
// Active and a Trash view where employees are created, moved to the trash, restored and
// opened, and the Schedules tab. As a page it has its own top bar; embedded in the
// workspace's Staff tab a header row stands in its place. F5 and the refresh button load the
// list again.
//
// Fetches may overlap (every keystroke and view switch starts one); only the most recently
// started one applies its answer. A failed reload keeps the list of the same view and says
// why in a snack bar; a failure with nothing of this view to show stands in place of the list.
class StaffDirectoryScreen : public QWidget {
    Q_OBJECT
public:
    StaffDirectoryScreen(MobileSession session, QUrl origin, bool embedded,
                         QWidget* parent = nullptr, StaffLimits limits = {});

    // New arguments: the same store and token change nothing; otherwise a new client loads
    // the list again. The search, the view and the employees in flight stay.
    void setArguments(MobileSession session, QUrl origin);

    const MobileSession& session() const { return session_; }
    const QUrl& origin() const { return origin_; }
    bool isEmbedded() const { return embedded_; }
    const StaffApi& client() const { return api_; }

    QCoro::Task<> fetch();
    void openDetails(const StaffMember& member);
    QCoro::Task<> confirmDelete(StaffMember member);
    QCoro::Task<> restoreEmployee(StaffMember member);
    QCoro::Task<> openCreateEmployee();
    // Chooses the Active (false) or Trash (true) view; the chosen one again does nothing.
    void chooseTrash(bool trash);

    bool isLoading() const { return loading_; }
    bool isTrashView() const { return trash_; }
    QString searchText() const { return search_; }
    const std::optional<StaffDirectoryResponse>& response() const { return response_; }
    const std::optional<QString>& error() const { return error_; }
    const QSet<qint64>& busyIds() const { return busyIds_; }
    int unscheduled() const { return unscheduled_; }

    QList<StaffCard*> cards() const;
    StaffCard* cardOf(qint64 id) const;
    StaffFilterBar* filterBar() const { return filter_; }
    ChoiceChip* activeChoice() const { return activeChip_; }
    ChoiceChip* trashChoice() const { return trashChip_; }
    StateView* listState() const { return state_; }
    KitListView* list() const { return list_; }
    GlassTabBar* tabBar() const { return tabs_; }
    StaffSchedulesManagementTab* schedulesTab() const { return schedules_; }
    // The page form's top bar pieces, or none when embedded.
    StaffCountBadge* countBadge() const;
    GlassIconButton* addButton() const;
    GlassIconButton* refreshButton() const;
    StaffEmbeddedHeader* embeddedHeader() const { return header_; }
    // Where the directory's messages show.
    SnackBarHost* snackBars() const;

Q_SIGNALS:
    // Every fetch that ends says whether its answer was shown (false: failed, or overtaken).
    void fetchEnded(bool shown);

protected:
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<> fetchOf(QPointer<StaffDirectoryScreen> self);
    static QCoro::Task<> createAndReload(QPointer<StaffDirectoryScreen> self, StaffApi api,
                                         Json body);
    void startFetch();
    void showTab(int index);
    void buildSchedulesTab();
    void buildList();
    StaffCard* makeCard(const StaffMember& member, QWidget* parent);
    void render();
    void retranslate();
    void setCardBusy(qint64 id, bool busy);
    void showMessage(const QString& text);
    // The answer on hand belongs to this store and view.
    bool showsResponse() const;
    qint64 totalCount() const;

    MobileSession session_;
    QUrl origin_;
    bool embedded_;
    StaffLimits limits_;
    StaffApi api_;
    QString search_;
    std::optional<StaffDirectoryResponse> response_;
    std::optional<qint64> responseStore_;
    bool responseTrash_ = false;
    // The search text the shown answer was fetched with.
    QString responseSearch_;
    bool loading_ = true;
    bool trash_ = false;
    QSet<qint64> busyIds_;
    std::optional<QString> error_;
    int unscheduled_ = 0;
    LatestLoadGuard loads_;

    GlassPage* page_ = nullptr;
    StaffCountBadge* barBadge_ = nullptr;
    GlassIconButton* barAdd_ = nullptr;
    GlassIconButton* barRefresh_ = nullptr;
    StaffEmbeddedHeader* header_ = nullptr;
    GlassTabBar* tabs_;
    QStackedWidget* stack_;
    QWidget* staffTab_;
    StaffFilterBar* filter_;
    ChoiceChip* activeChip_;
    ChoiceChip* trashChip_;
    StateView* state_;
    KitListView* list_;
    KitRecordModel<StaffMember>* members_;
    QPointer<StaffSchedulesManagementTab> schedules_;
};
