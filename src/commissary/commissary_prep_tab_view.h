#pragma once

#include "commissary/commissary_records.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitListView;
template <class T>
class KitRecordModel;

// A row of one of the prep tab's strips: the record and its place in the dashboard's list,
// which keys the row (the service's ids are not checked for being unique).
template <class T>
struct CommissaryPrepStripRow {
    int place = 0;
    T record;
    bool operator==(const CommissaryPrepStripRow&) const = default;
};

// What the prep tab hands back to the screen.
struct CommissaryPrepTabCallbacks {
    std::function<void()> onNewPrepBatch;
    std::function<void()> onNewTemplate;
    std::function<void(const CommissaryPrepTemplate&)> onDeleteTemplate;
    std::function<void()> onNewRule;
    std::function<void(const CommissaryConversionRule&)> onDeleteRule;
    std::function<void()> onStoreInFridge;
    std::function<void(const CommissaryPrepBatch&)> onCancelBatch;
    std::function<QCoro::Task<>()> onRefresh;
};

// The second tab of the commissary: custody alerts, the buttons that start production work,
// the conversion rules, the prep templates and the recent prep batches. It holds no state of
// its own; the screen builds it anew with every dashboard. None counts as empty lists and no
// permissions.
class CommissaryPrepTabView : public QWidget {
    Q_OBJECT
public:
    CommissaryPrepTabView(std::optional<CommissaryDashboardData> data,
                          CommissaryPrepTabCallbacks callbacks, QWidget* parent = nullptr);

    const std::optional<CommissaryDashboardData>& data() const { return data_; }
    bool prepPermission() const;
    bool templatePermission() const;
    // The tab's refresh: the screen's dashboard reload, awaited.
    QCoro::Task<> refresh();

    // The page's list; the batch cards built (those on screen), in order.
    KitListView* list() const { return list_; }
    QList<QWidget*> batchCards() const;
    // The sideways strips of rules and templates (null when their list is empty); cards are
    // made only for those in view.
    KitListView* ruleStrip() const { return ruleStrip_; }
    KitListView* templateStrip() const { return templateStrip_; }

private:
    QWidget* makeRuleCard(QWidget* parent);
    void bindRuleCard(QWidget* card, const CommissaryConversionRule& rule);
    QWidget* makeTemplateCard(QWidget* parent);
    void bindTemplateCard(QWidget* card, const CommissaryPrepTemplate& prepTemplate);
    QWidget* batchCard(const CommissaryPrepBatch& batch, QWidget* parent);

    std::optional<CommissaryDashboardData> data_;
    CommissaryPrepTabCallbacks callbacks_;
    KitListView* list_ = nullptr;
    KitRecordModel<CommissaryPrepBatch>* batches_ = nullptr;
    KitRecordModel<CommissaryPrepStripRow<CommissaryConversionRule>>* rules_ = nullptr;
    KitRecordModel<CommissaryPrepStripRow<CommissaryPrepTemplate>>* templates_ = nullptr;
    KitListView* ruleStrip_ = nullptr;
    KitListView* templateStrip_ = nullptr;
};
