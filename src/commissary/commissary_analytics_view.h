#pragma once

#include "commissary/commissary_local_store.h"
#include "commissary/commissary_records.h"
#include "shared/json.h"
#include "shared/whole_numbers.h"

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ChoiceChip;
class QAbstractButton;
class GlassTabBar;
class KitButton;
class LinearProgress;
class QStackedWidget;
class QVBoxLayout;

// Thousands separators: 1234567 gives 1,234,567, -123456 gives -123,456.
QString formatNumber(qint64 n);

// A share of the invoices: count over total (0 without a total), never capped.
struct TypeProgress {
    double fraction = 0;
    // fraction × 100 rounded, halves upward; none beyond the 64-bit range, where the row
    // writes the rounded real's digits instead.
    std::optional<qint64> percent = 0;
};
TypeProgress typeProgress(qint64 count, qint64 total);

struct DispatchCounts {
    qint64 inTransit = 0;
    qint64 receivedClean = 0;
    qint64 completed = 0;
    qint64 variance = 0;
    // Received clean and completed together; the sum of two service counts may not fit in one.
    QString doneText() const { return wholeNumbers::sumText({receivedClean, completed}); }
};
DispatchCounts dispatchCounts(const CommissaryAnalytics& analytics);
// The variance box's line.
QString dispatchVarianceText(const DispatchCounts& counts);

// A top supplier's total as money text; a fractional number counts its whole part.
QString supplierTotalText(const Json& supplier);

// The name a driver row is matched (and titled) by: "السائق" when the row has none.
QString driverRowName(const Json& driver);
// The driver's trips: the manifests whose driver is that name, each manifest id once, the
// earlier copy (the active one) kept.
QList<CommissaryManifest> driverTrips(const Json& driver,
                                      const QList<CommissaryManifest>& manifests);
// Flagged by its status or by any line with a variance or damage.
bool tripHasVariance(const CommissaryManifest& manifest);
// The trip footer's time: the first 16 characters of the creation time.
QString tripTimeText(const QString& createdAt);
// A picked day as a period: 2025-03-07.
QString dayPeriodText(QDate day);

// A metric: icon and title in the accent colour over the value in larger bold type.
class MetricCard : public QFrame {
    Q_OBJECT
public:
    MetricCard(const QString& title, const QString& value, const QString& icon, const QColor& color,
               bool isDark, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* title_;
    QLabel* value_;
};

// A section's title in bold beside its icon in the theme's primary colour.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& title, const QString& icon, QWidget* parent = nullptr);
    QString title() const { return title_->text(); }

private:
    QLabel* title_;
};

// One procurement type: its label, count and share of the invoices, and a bar of the share.
class TypeProgressRow : public QWidget {
    Q_OBJECT
public:
    TypeProgressRow(const QString& label, qint64 count, qint64 total, const QColor& color,
                    QWidget* parent = nullptr);
    double fraction() const { return progress_.fraction; }
    QLabel* countLabel() const { return count_; }
    LinearProgress* bar() const { return bar_; }

private:
    TypeProgress progress_;
    QLabel* count_;
    LinearProgress* bar_;
};

// A manifest's status as a small rounded label on a tint of its colour.
class ManifestStatusBadge : public QLabel {
    Q_OBJECT
public:
    explicit ManifestStatusBadge(const QString& status, QWidget* parent = nullptr);
    // Another manifest's status, for a card reused by a list.
    void setStatus(const QString& status);
    QColor textColor() const { return textColor_; }
    QColor fillColor() const { return fillColor_; }

private:
    QColor textColor_;
    QColor fillColor_;
};

// The procurement figures of the period.
class ProcurementAnalyticsTab : public QWidget {
    Q_OBJECT
public:
    ProcurementAnalyticsTab(std::optional<CommissaryAnalytics> analytics, bool isDark,
                            QWidget* parent = nullptr);
    bool isDesktopLayout() const { return desktop_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    std::optional<CommissaryAnalytics> analytics_;
    bool dark_;
    bool desktop_ = false;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

// The dispatch figures of the period, and the drivers' drill-down.
class DispatchAnalyticsTab : public QWidget {
    Q_OBJECT
public:
    DispatchAnalyticsTab(std::optional<CommissaryAnalytics> analytics,
                         QList<CommissaryManifest> activeManifests, bool isDark,
                         QWidget* parent = nullptr);
    bool isDesktopLayout() const { return desktop_; }
    // Opens the drill-down of the driver row at `index`.
    void openDriver(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    std::optional<CommissaryAnalytics> analytics_;
    QList<CommissaryManifest> active_;
    bool dark_;
    bool desktop_ = false;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

// Opens the drill-down of one row of "by_driver" over `manifests` (the active ones, then the
// period's recent ones); completes when it closes.
QCoro::Task<> showDriverDetailsModal(QWidget* context, Json driver,
                                     QList<CommissaryManifest> manifests, bool isDark);

// The fourth tab of the commissary: the period chips, the day picker, the export button and
// the procurement and dispatch pages of the period's figures.
class CommissaryAnalyticsView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onRefresh;
        std::function<void(const QString&)> onPeriodChanged;
        std::function<void()> onExport;
        // The chosen page, kept by the screen across reloads.
        std::function<void(int)> onSubTabChanged;
    };
    // `clock` gives today for the day picker (the system's when empty).
    CommissaryAnalyticsView(std::optional<CommissaryDashboardData> dashboard, QString period,
                            Callbacks callbacks, int subTab = 0, CommissaryClock clock = {},
                            QWidget* parent = nullptr);

    QString selectedPeriod() const { return selectedPeriod_; }
    // The screen's period as it rebuilds the view: a different one replaces the choice.
    void setPeriod(const QString& period);
    int subTab() const { return subTab_; }
    void selectSubTab(int index);
    void choosePeriod(const QString& period);
    QCoro::Task<> pickCustomDate();
    void refresh();

    ChoiceChip* periodChip(const QString& value) const;
    QAbstractButton* dayChip() const;
    KitButton* exportButton() const { return export_; }
    GlassTabBar* subTabBar() const { return pills_; }
    ProcurementAnalyticsTab* procurementTab() const { return procurement_; }
    DispatchAnalyticsTab* dispatchTab() const { return dispatch_; }

private:
    void renderChips();

    Callbacks callbacks_;
    CommissaryClock clock_;
    QString selectedPeriod_;
    QString shownPeriod_;
    int subTab_ = 0;
    GlassTabBar* pills_;
    QList<QPair<QString, ChoiceChip*>> chips_;
    ChoiceChip* day_;
    KitButton* export_;
    QStackedWidget* pages_;
    ProcurementAnalyticsTab* procurement_;
    DispatchAnalyticsTab* dispatch_;
};
