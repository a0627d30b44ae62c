#pragma once

#include "commissary/commissary_records.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class KitListView;
class QVBoxLayout;
template <class T>
class KitRecordModel;

// What the shipments tab hands back to the screen.
struct ShipmentsTabCallbacks {
    std::function<void()> onNewDispatch;
    std::function<void()> onNewProcurement;
    std::function<void()> onNewPrepBatch;
    std::function<void(const CommissaryManifest&)> onPickup;
    std::function<void(const CommissaryManifest&)> onReceive;
    std::function<void()> onRefresh;
    std::function<void()> onManageItems;
};

struct ShipmentsCounter {
    QString key; // "preparing", "on_the_road", "variances", "stock_items"
    qint64 number = 0;
    QString label;
    QColor color;
    bool tappable = false;
};
// The four counter tiles in their order.
QList<ShipmentsCounter> shipmentsCounters(const std::optional<CommissaryDashboardData>& dashboard);

enum class ShipmentsAction { Dispatch, Procure, PrepBatch, ManageItems };
struct ShipmentsButton {
    ShipmentsAction action;
    QString text;
};
// The action buttons shown, in their order; empty when the block is left out.
QList<ShipmentsButton> shipmentsButtons(const std::optional<CommissaryDashboardData>& dashboard,
                                        bool desktop);

struct ManifestBadge {
    QString label;
    QColor color;
    QColor textColor;
    qreal opacity = 0.15;
};
ManifestBadge manifestBadge(const QString& status, bool dark);

enum class ManifestAction { None, Pickup, Receive };
// Chosen by the status alone: the user's actions and role are not consulted.
ManifestAction manifestAction(const QString& status);

// The first tab of the commissary: the shipment counters, the buttons that open the entry
// sheets and one route card per active manifest (built only for the manifests on screen).
// It holds no state of its own; the screen builds it anew with every dashboard. Wide and
// narrow layouts follow the window's width.
class ShipmentsTabView : public QWidget {
    Q_OBJECT
public:
    ShipmentsTabView(std::optional<CommissaryDashboardData> dashboard,
                     ShipmentsTabCallbacks callbacks, QWidget* parent = nullptr);

    const std::optional<CommissaryDashboardData>& dashboard() const { return dashboard_; }
    bool isDesktopLayout() const { return desktop_; }
    // The manifests' list; the counters, buttons and heading scroll above its cards.
    KitListView* list() const { return list_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* counterTile(const ShipmentsCounter& counter, QWidget* parent);
    QWidget* manifestCard(int kind, QWidget* parent);
    void bindManifestCard(QWidget* card, const CommissaryManifest& manifest);
    void act(const QWidget* card, bool pickup);

    std::optional<CommissaryDashboardData> dashboard_;
    ShipmentsTabCallbacks callbacks_;
    QVBoxLayout* layout_;
    KitRecordModel<CommissaryManifest>* manifests_;
    KitListView* list_;
    bool desktop_ = false;
    bool built_ = false;
};
