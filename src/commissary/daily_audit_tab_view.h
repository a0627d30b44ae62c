#pragma once

#include "commissary/commissary_local_store.h"
#include "commissary/commissary_records.h"
#include "shared/json.h"

#include <QDate>
#include <QFrame>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassCard;
class KitFilterModel;
class KitListView;
template <class T> class KitRecordModel;
class QAbstractButton;
class KitButton;
class KitDropdown;
class KitTextField;
class QLabel;
class QVBoxLayout;
class QuantityStepper;

// A count in progress. The screen keeps it while it lives, so a count not sent yet survives
// a switch to another tab and every dashboard reload; the tab is built anew around it. A
// count that was sent or queued is kept only until then: sent again after a dispatch it
// would undo the dispatch.
struct DailyAuditState {
    std::optional<qint64> locationId;
    QString selectedShift = QStringLiteral("full_day");
    QMap<qint64, double> countedQuantities;
    QMap<qint64, double> wasteQuantities;
    QMap<qint64, QString> varianceReasons;
    // Per item, the book stock at the audited location that the count is taken against.
    QMap<qint64, double> bookStocks;
    // Moves on with every change of the form, and never back: a form sent or queued is the
    // revision it was built from.
    quint64 revision = 0;
    std::optional<quint64> sentRevision;

    void clearCounts();
    void setCounted(qint64 itemId, double value);
    void setWaste(qint64 itemId, double value);
    // The trimmed reason; an empty one removes it.
    void setReason(qint64 itemId, const QString& reason);
    void setShift(const QString& shift);
    void setLocation(qint64 locationId);
    // The form as it stands now has been sent or queued.
    bool isSent() const { return sentRevision == revision; }
    // First location (chosen by the next dashboard), "full_day", no counts.
    void startAfresh();
    // A dashboard, newly loaded, that the count goes on with: a sent count starts afresh, a
    // count of a location it no longer has ends, and an item whose book stock changed under
    // its count loses its count, waste and reason.
    void takeDashboard(const QList<CommissaryLocation>& locations,
                       const QList<CommissaryItem>& items);
    void noteBookStocks(const QList<CommissaryItem>& items);
};

enum class AuditStatus { Match, Surplus, Shortage };
// A difference counts from 0.001 on; above 0 is a surplus, below a shortage.
AuditStatus auditStatusOf(double difference);

// Book stock at the audited location (0 without one), and the count (else the book stock).
double auditBookStock(const CommissaryItem& item, const DailyAuditState& state);
double auditCountedQuantity(const CommissaryItem& item, const DailyAuditState& state);

struct AuditSummary {
    int matches = 0;
    int surpluses = 0;
    int shortages = 0;
    double waste = 0;
    int differences() const { return surpluses + shortages; }
    QString differenceLabel() const;
};
AuditSummary auditSummary(const QList<CommissaryItem>& items, const DailyAuditState& state);

QString auditCategoryLabel(const QString& category);
bool auditItemPasses(const CommissaryItem& item, const QString& categoryFilter,
                     const QString& search);

// The submitted form: every item of the dashboard, in its order, whatever the filters.
Json buildDailyAuditForm(const QList<CommissaryItem>& items, const DailyAuditState& state,
                         QDate auditDate);

// One item of the count: its book stock, the count and waste steppers, the status row and,
// while the item has a difference, the reason field. The list reuses a card for whichever
// item scrolls into view; what was counted lives in the shared state, never in the card.
class AuditItemCard : public QFrame {
    Q_OBJECT
public:
    AuditItemCard(std::shared_ptr<DailyAuditState> state, std::function<void(qint64)> onChanged,
                  QWidget* parent = nullptr);

    // Shows `item` with what the state holds for it.
    void bind(const CommissaryItem& item);
    const CommissaryItem& item() const { return item_; }
    void refresh();
    AuditStatus status() const;

    QuantityStepper* countStepper() const { return counted_; }
    QuantityStepper* wasteStepper() const { return waste_; }
    KitButton* matchButton() const { return match_; }
    QLabel* bookLabel() const { return book_; }
    QLabel* statusLabel() const { return statusText_; }
    KitTextField* reasonField() const { return reason_; }

private:
    CommissaryItem item_;
    std::shared_ptr<DailyAuditState> state_;
    std::function<void(qint64)> onChanged_;
    QLabel* name_;
    QLabel* meta_;
    KitButton* match_;
    QLabel* book_;
    QuantityStepper* counted_;
    QuantityStepper* waste_;
    QLabel* statusIcon_;
    QLabel* statusText_;
    KitTextField* reason_;
    QString shownIcon_;
};

// The third tab of the commissary: the closing count of one location and shift. Summaries,
// the match-all action and the form cover every item; the search and category chips only
// choose which cards are drawn.
class DailyAuditTabView : public QWidget {
    Q_OBJECT
public:
    using SubmitHandler = std::function<QCoro::Task<>(Json)>;

    // A missing state starts one of the tab's own; a missing clock reads the system's.
    DailyAuditTabView(std::optional<CommissaryDashboardData> dashboard, SubmitHandler onSubmit,
                      std::shared_ptr<DailyAuditState> state = {}, CommissaryClock clock = {},
                      QWidget* parent = nullptr);

    const DailyAuditState& state() const { return *state_; }
    bool isSubmitting() const { return submitting_; }

    void chooseLocation(std::optional<qint64> locationId);
    void chooseShift(const QString& shift);
    void setSearchQuery(const QString& text);
    void setCategoryFilter(const QString& key);
    void setCounted(qint64 itemId, double value);
    void setWaste(qint64 itemId, double value);
    void matchAllWithSystem();
    QCoro::Task<> submit();

    // The cards built for the items on screen, in their order.
    QList<AuditItemCard*> cards() const;
    AuditItemCard* card(qint64 itemId) const;
    KitButton* matchAllButton() const { return matchAll_; }
    KitButton* submitButton() const { return submit_; }
    KitDropdown* locationBox() const { return location_; }
    KitDropdown* shiftBox() const { return shift_; }
    KitTextField* searchField() const { return search_; }
    QLabel* matchTile() const { return matchValue_; }
    QLabel* differenceTile() const { return differenceValue_; }
    QLabel* differenceTileLabel() const { return differenceLabel_; }
    QLabel* wasteTile() const { return wasteValue_; }
    bool isDesktopLayout() const { return desktop_; }
    KitListView* list() const { return list_; }

Q_SIGNALS:
    void submitEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refilter();
    void relayout();
    void renderSummary();
    void renderSubmit();
    void renderChips();
    void changed(qint64 itemId);

    std::optional<CommissaryDashboardData> dashboard_;
    SubmitHandler onSubmit_;
    std::shared_ptr<DailyAuditState> state_;
    CommissaryClock clock_;
    QString searchQuery_;
    QString categoryFilter_ = QStringLiteral("all");
    bool submitting_ = false;
    bool desktop_ = false;

    KitButton* matchAll_;
    KitDropdown* location_;
    KitDropdown* shift_;
    QLabel* matchValue_;
    QLabel* differenceValue_;
    QLabel* differenceLabel_;
    QLabel* wasteValue_;
    KitTextField* search_;
    QList<QPair<QString, QAbstractButton*>> chips_;
    KitRecordModel<CommissaryItem>* items_;
    KitFilterModel* shown_;
    KitListView* list_;
    QWidget* footer_;
    KitButton* submit_;
};
