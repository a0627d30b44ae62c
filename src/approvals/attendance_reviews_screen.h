#pragma once

#include "approvals/approvals_api.h"
#include "auth/mobile_auth_api.h"
#include "design_system/kit_button.h"
#include "shared/latest_load_guard.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class AttendanceReviewCard;
class GlassIconButton;
class GlassPage;
class KitFilterModel;
class KitListView;
class StateView;
template <class T>
class KitRecordModel;

// One request of the page shown, with its decision's state.
struct AttendanceReviewRow {
    ApprovalAttendanceItem item;
    bool busy = false;
    bool decided = false;

    bool operator==(const AttendanceReviewRow&) const = default;
};

// The store's pending attendance requests and punch location reviews, page by page, each
// decided on its card. The top bar's refresh button and F5 load the current page again.
class AttendanceReviewsScreen : public QWidget {
    Q_OBJECT
public:
    AttendanceReviewsScreen(MobileSession session, QUrl baseAddress, QWidget* parent = nullptr,
                            ApprovalsLimits limits = {});

    // Loads page `page` (an emptied page above 1 steps back a page at a time). Loads may
    // overlap; only the most recently started one shows its result.
    QCoro::Task<> load(int page);
    // The decision every card sends: stored, then the current page loaded again.
    QCoro::Task<> reviewRequest(qint64 id, QString decision, QString note);

    const MobileSession& session() const { return session_; }
    const QUrl& baseAddress() const { return baseAddress_; }
    int page() const { return page_; }
    bool isLoading() const { return loading_; }
    bool hasFailed() const { return failed_; }
    const std::optional<ApprovalsData>& data() const { return data_; }

    StateView* stateView() const { return state_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    // The cards made for the rows on screen (decided requests have none).
    QList<AttendanceReviewCard*> cards() const;
    KitListView* listView() const { return list_; }
    // The list's parts, or none while another body shows.
    QLabel* storeLine() const { return storeLine_; }
    KitButton* previousButton() const { return previous_; }
    KitButton* nextButton() const { return next_; }

Q_SIGNALS:
    // Every load that ends says whether its result was shown (false: failed, or overtaken
    // by a newer load).
    void loadEnded(bool shown);

protected:
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<> loadOf(QPointer<AttendanceReviewsScreen> self, int page);
    ApprovalsApi& api();
    void reloadCurrent();
    static QCoro::Task<> decide(QPointer<AttendanceReviewsScreen> self, qint64 id,
                                QString decision, QString note);
    void render();
    void showPage(bool anotherPage);
    void buildFooter();
    void retranslate();

    MobileSession session_;
    QUrl baseAddress_;
    ApprovalsLimits limits_;
    std::optional<ApprovalsApi> api_;
    std::optional<ApprovalsData> data_;
    int page_ = 1;
    bool loading_ = true;
    bool failed_ = false;
    LatestLoadGuard loads_;

    GlassPage* page_ui_;
    GlassIconButton* refresh_;
    StateView* state_;
    KitListView* list_;
    KitRecordModel<AttendanceReviewRow>* rows_;
    KitFilterModel* shown_;
    QWidget* footer_;
    QPointer<QLabel> storeLine_;
    QPointer<KitButton> previous_;
    QPointer<KitButton> next_;
};
