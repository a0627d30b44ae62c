#pragma once

#include "auth/mobile_auth_api.h"
#include "commissary/commissary_api.h"
#include "commissary/commissary_export.h"
#include "commissary/commissary_local_store.h"
#include "commissary/commissary_records.h"
#include "design_system/confirm_dialog.h"
#include "shared/json.h"
#include "shared/latest_load_guard.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class GlassTabBar;
class GuardedStep;
class KitButton;
class NewDispatchModal;
class NewProcurementModal;
class Preferences;
class QLabel;
class CommissaryPrepTabView;
class QStackedWidget;
class ReceiveManifestModal;
class ShipmentsTabView;
class DailyAuditTabView;
class CommissaryAnalyticsView;
struct DailyAuditState;

// What tests and special callers change about the screen.
struct CommissaryScreenOptions {
    // The local time behind queued ids and creation times; the system's when empty.
    CommissaryClock clock;
    // Where exports are saved; the temporary folder when empty.
    QString exportFolder;
    CommissaryExportLimits exportLimits;
    // The random source behind automatic invoice numbers; the crypto layer's when empty.
    std::function<QByteArray(int)> random;
};

// The commissary workspace of one store: a header with the outbox pill, four tabs (shipments,
// prep, daily count, analytics) and the dashboard that feeds them, loaded online (and cached)
// or, while the workspace is offline, built from the cache. Writes go to the service, or to
// the offline outbox while the workspace is offline; the pill sends the outbox by hand.
// The header's refresh button and F5 reload the dashboard (pulling a list down has no
// desktop gesture). Texts are Arabic in every language.
class CommissaryScreen : public QWidget {
    Q_OBJECT
public:
    // Raises ArgumentError for an unacceptable base address. `preferences` is the root's one
    // instance; none keeps the cache and the outbox in memory for this screen only.
    CommissaryScreen(MobileSession session, QUrl baseAddress, bool offline,
                     std::shared_ptr<Preferences> preferences, QWidget* parent = nullptr,
                     CommissaryScreenOptions options = {});
    ~CommissaryScreen() override;

    const MobileSession& session() const { return session_; }
    const QUrl& baseAddress() const { return baseAddress_; }
    bool isOffline() const { return offline_; }
    // The workspace's flag as it changes; later writes and loads follow it.
    void setOffline(bool offline);

    // Loads may overlap; only the most recently started one sets what is shown.
    QCoro::Task<> loadDashboard(std::optional<QString> date = std::nullopt);
    QCoro::Task<> triggerSync();
    QCoro::Task<> handleExportExcel(QString date);
    QCoro::Task<> handlePickup(CommissaryManifest manifest);
    void showReceiveSheet(const CommissaryManifest& manifest);
    // The receipt sheet's submit: the sheet closes once the write was sent or queued.
    QCoro::Task<> submitReceipt(QPointer<ReceiveManifestModal> sheet, qint64 manifestId, Json lines,
                                QString notes);
    // The dispatch and procurement sheets' submits: each sheet closes once its write was sent
    // or queued; a failure keeps it open with everything entered.
    QCoro::Task<> submitDispatch(QPointer<NewDispatchModal> sheet, Json payload);
    QCoro::Task<> submitProcurement(QPointer<NewProcurementModal> sheet, Json payload);
    // The daily count tab's submit ("location_id", "audit_date", "shift", "items", "notes"?).
    QCoro::Task<> submitDailyAudit(Json form);
    // The analytics' period chips.
    void changePeriod(const QString& period);

    // Launchers of the entry sheets: each checks that the dashboard holds what its sheet needs.
    void showNewDispatchSheet();
    void showNewProcurementSheet();
    void showNewPrepSheet();
    void showItemsManagerModal();

    // The prep batch sheet's submit: online it records the batch (a failure reaches the sheet,
    // which stays open) and reloads; offline it queues a "prep_batch". `closeSheet` runs once
    // the batch was recorded or queued.
    QCoro::Task<> submitPrepBatch(Json payload, std::function<void()> closeSheet);
    // Asks, then cancels the batch on the service (never queued) and reloads.
    QCoro::Task<> handleCancelPrepBatch(CommissaryPrepBatch batch);
    // The prep tab's template, rule and fridge entries.
    void showNewPrepTemplateSheet();
    void showNewConversionRuleSheet();
    void showFridgePrepSheet();
    // The template, rule and fridge sheets' saves: always to the service, whatever the offline
    // flag; a failure reaches the sheet. Each shows its confirmation, then reloads.
    QCoro::Task<> submitPrepTemplate(Json payload);
    QCoro::Task<> submitConversionRule(Json payload);
    QCoro::Task<> submitFridgePrep(Json payload);
    // Ask, then delete on the service and reload; writeEnded() follows.
    QCoro::Task<> deletePrepTemplateAsked(CommissaryPrepTemplate prepTemplate);
    QCoro::Task<> deleteConversionRuleAsked(CommissaryConversionRule rule);

    const std::optional<CommissaryDashboardData>& dashboard() const { return dashboard_; }
    bool isLoading() const { return loading_; }
    std::optional<QString> statusMessage() const { return statusMessage_; }
    int pendingCount() const { return pendingCount_; }
    bool isSyncing() const { return syncing_; }
    int selectedTab() const { return selectedTab_; }
    void selectTab(int index);
    QString selectedPeriod() const { return selectedPeriod_; }
    // None when the base address was refused.
    const std::optional<CommissaryLocalStore>& localStore() const { return store_; }

    ShipmentsTabView* shipmentsTab() const;
    CommissaryPrepTabView* prepTab() const;
    DailyAuditTabView* auditTab() const;
    CommissaryAnalyticsView* analyticsView() const;
    QWidget* tabBody(int index) const;
    KitButton* outboxPill() const { return pill_; }
    QLabel* statusLabel() const { return status_; }
    GlassTabBar* tabBar() const { return tabBar_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    GuardedStep* writeStep() const { return writes_; }
    GuardedStep* exportStep() const { return exports_; }

    // The dashboard shown without the service: the cached items and locations.
    static CommissaryDashboardData dashboardFromCache(const CommissaryCachedCatalog& catalog);

Q_SIGNALS:
    // Every load that ends; `shown` is false for one that a newer load overtook.
    void loadEnded(bool shown);
    void syncEnded();
    void writeEnded();
    void exportEnded();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The client and the store, or ArgumentError when the base address was refused.
    CommissaryApi client() const;
    CommissaryLocalStore outbox() const;
    static QCoro::Task<> loadOf(QPointer<CommissaryScreen> self, std::optional<QString> date);
    void reload();
    void render();
    void renderPill();
    void buildTabs();
    void ensureTab(int index);
    // The built tab goes; it is made again, from the newest dashboard, when next shown.
    void dropTab(int index);
    QWidget* makeTab(int index);
    QWidget* makeShipmentsTab();
    QWidget* makePrepTab();
    QWidget* makeAuditTab();
    QWidget* makeAnalyticsTab();
    void snack(const QString& text);
    // One write of a sheet or a tab: queued as `type` with `payload` while offline (saying
    // `queuedText`), else sent by `send` (saying `sentText` when it has one). `stored` runs once
    // it was sent or queued; a failure goes to `failed`, else it is said after "حدث خطأ: ".
    // The dashboard reloads after a sent write when `reloadWhenSent` says so.
    struct Write {
        QString type;
        Json payload;
        QString queuedText;
        std::function<QCoro::Task<>(const CommissaryApi&)> send;
        QString sentText;
        bool reloadWhenSent = true;
        std::function<void()> stored;
        std::function<void(std::exception_ptr failure, bool offline)> failed;
        // Runs once the write step is over, whatever came of it.
        std::function<void()> ended;
    };
    QCoro::Task<> runWrite(Write write);
    // A write from a sheet, which is busy while it runs and closes once the write was sent or
    // queued; nothing happens while another write runs.
    template <class Sheet> QCoro::Task<> runSheetWrite(QPointer<Sheet> sheet, Write write);
    // The request of an entry sheet (a template, a rule, a fridge store): never queued, so the
    // offline flag does not matter. Once stored, `done` shows and the dashboard reloads.
    using EntryCall = std::function<QCoro::Task<>(const CommissaryApi&, Json)>;
    QCoro::Task<> submitEntry(Json payload, EntryCall call, QString done);
    using EntrySubmit = QCoro::Task<> (CommissaryScreen::*)(Json);
    // Opens the sheet that `make` builds around its save, which reaches `submit` while the
    // screen lives.
    void showEntrySheet(std::function<QWidget*(std::function<QCoro::Task<>(Json)>)> make,
                        EntrySubmit submit, int maxWidth, const char* what);
    // Asks (`title`, `message`), then deletes through `call`; a failure or an unconfirmed
    // deletion is said after `failurePrefix`. Reloads after every completed request.
    using DeleteCall = std::function<QCoro::Task<CommissaryDeleteResult>(const CommissaryApi&)>;
    QCoro::Task<> confirmAndDelete(QString title, QString message, QString failurePrefix,
                                   DeleteCall call);
    QCoro::Task<> queueAction(QString type, Json payload, QString savedText);

    MobileSession session_;
    QUrl baseAddress_;
    bool offline_;
    CommissaryScreenOptions options_;
    std::optional<CommissaryApi> api_;
    std::optional<CommissaryLocalStore> store_;
    LatestLoadGuard loads_;

    std::optional<CommissaryDashboardData> dashboard_;
    bool loading_ = true;
    std::optional<QString> statusMessage_;
    int pendingCount_ = 0;
    bool syncing_ = false;
    int selectedTab_ = 0;
    QString selectedPeriod_ = QStringLiteral("all");
    // Which of the four tabs has been built from the current dashboard.
    std::array<bool, 4> tabBuilt_{};
    // The count in progress and the analytics page outlive the tabs, which every load
    // builds anew.
    std::shared_ptr<DailyAuditState> auditState_;
    int analyticsSubTab_ = 0;

    GuardedStep* writes_;
    GuardedStep* exports_;
    QLabel* status_;
    KitButton* pill_ = nullptr;
    GlassIconButton* refresh_;
    GlassTabBar* tabBar_;
    QStackedWidget* body_;
    QStackedWidget* tabs_;
};
