#pragma once

#include "commissary/commissary_records.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitListView;
template <class T>
class KitRecordModel;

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

private:
    QWidget* ruleCard(const CommissaryConversionRule& rule, QWidget* parent);
    QWidget* templateCard(const CommissaryPrepTemplate& prepTemplate, QWidget* parent);
    QWidget* batchCard(const CommissaryPrepBatch& batch, QWidget* parent);

    std::optional<CommissaryDashboardData> data_;
    CommissaryPrepTabCallbacks callbacks_;
    KitListView* list_ = nullptr;
    KitRecordModel<CommissaryPrepBatch>* batches_ = nullptr;
};
