#pragma once

#include "attendance/team/team_attendance_api.h"
#include "auth/mobile_auth_api.h"
#include "shared/latest_load_guard.h"

#include <QAbstractButton>
#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ApprovalAttendanceCard;
class GlassIconButton;
class KitButton;
class KitIconView;
class KitTextField;
class KitFilterModel;
class KitListView;
template <class T>
class KitRecordModel;
class QComboBox;
class StateView;
class TeamAttendanceCard;

// One filter chip of the board: selected, its label in bold in its colour on a tint of it
// with a stronger border; otherwise a plain label with a faint grey border. A press runs its
// action, also when it is already selected.
class FilterChipPill : public QAbstractButton {
    Q_OBJECT
public:
    FilterChipPill(const QString& label, const QColor& color, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QColor color_;
    bool selected_ = false;
};

struct TeamAttendanceTabOptions {
    TeamAttendanceLimits limits;
    // The current moment, for the date picker's range and its fallback day.
    std::function<QDateTime()> now;
};

// The managers' board of one day's team attendance: the day and branch, a search and six
// filters, the reviews that belong to no shift on the board, and one card per shift with its
// decisions, cancellation, manual punches and the staff profile. It reports the service's
// pending count through `onPendingCount` after every load whose answer it shows.
//
// Loads may overlap (a pick while a reload runs, reloads after decisions): only the most
// recently started one shows its answer and reports its count. Once a day is shown it stays
// through failed reloads, which say why in a snack bar, as does a refresh while offline.
// Pulling the list has no desktop gesture: the Refresh button and F5 load again.
class TeamAttendanceTab : public QWidget {
    Q_OBJECT
public:
    using PendingCountHandler = std::function<void(std::optional<qint64>)>;

    TeamAttendanceTab(MobileSession session, QUrl origin, bool offline,
                      PendingCountHandler onPendingCount, QWidget* parent = nullptr,
                      TeamAttendanceTabOptions options = {});

    const MobileSession& session() const { return session_; }
    const QUrl& origin() const { return origin_; }
    bool isOffline() const { return offline_; }
    // Read by the next load; a change alone loads nothing.
    void setOffline(bool offline) { offline_ = offline; }

    // The board's operations, as its buttons run them.
    QCoro::Task<> load();
    QCoro::Task<> review(qint64 requestId, QString decision, std::optional<QString> note);
    QCoro::Task<> cancelShift(TeamAttendanceShift shift);
    void openManualEdit(const TeamAttendanceShift& shift);
    void openStaffProfile(const TeamAttendanceShift& shift);
    void pickDate();
    void setFilter(const QString& key);
    void setSearchText(const QString& text);

    bool isLoading() const { return loading_; }
    bool isBusy() const { return busy_; }
    QString error() const { return error_; }
    const std::optional<TeamAttendanceResponse>& answer() const { return answer_; }
    std::optional<QString> chosenDate() const { return chosenDate_; }
    std::optional<qint64> chosenBranch() const { return chosenBranch_; }
    QString filter() const { return filter_; }
    QString searchText() const { return search_; }

    // Whether a shift passes the search text and the filter key.
    static bool passes(const TeamAttendanceShift& shift, const QString& filter,
                       const QString& search);
    // The answer's reviews whose shift is not on the board.
    static QList<ApprovalAttendanceItem> looseReviews(const TeamAttendanceResponse& answer);
    // Two columns from 760 logical pixels on, each (width − 44) / 2 wide.
    static int columnsFor(int width);
    static int cardWidthFor(int width);

    StateView* stateView() const { return state_; }
    KitButton* dateButton() const { return date_; }
    KitButton* todayButton() const { return today_; }
    QComboBox* branchBox() const { return branches_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    KitTextField* searchField() const { return searchField_; }
    QList<FilterChipPill*> chips() const { return chips_; }
    // Empty when no loose reviews show.
    QString looseHeading() const;
    // The cards built for the loose reviews on screen, in order.
    QList<ApprovalAttendanceCard*> looseCards() const;
    // The cards built for the shifts on screen, in order.
    QList<TeamAttendanceCard*> cards() const;
    KitListView* list() const { return list_; }
    // The framed text shown when no shift passes, or none.
    QLabel* emptyNote() const;
    // The width the cards are laid out in, and the columns they take.
    int listWidth() const;
    int columns() const { return columns_; }

Q_SIGNALS:
    // Every load that ends says whether its answer was shown (false: failed, offline, or
    // overtaken by a newer load).
    void loadEnded(bool shown);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<> loadOf(QPointer<TeamAttendanceTab> self);
    static QCoro::Task<> reviewOf(QPointer<TeamAttendanceTab> self, qint64 requestId,
                                  QString decision, std::optional<QString> note);
    static QCoro::Task<> cancelShiftOf(QPointer<TeamAttendanceTab> self, TeamAttendanceShift shift);
    const TeamAttendanceApi& api();
    QDateTime now() const;
    void reload();
    void snack(const QString& text);
    void setBusy(bool busy);
    void render();
    void renderHeader();
    void rebuildList();
    void refilter();
    void placeCards();
    bool looseShown() const;
    QString looseHeadingText(qint64 count) const;
    QWidget* makeLooseHeading(QWidget* parent) const;
    ApprovalAttendanceCard* makeLooseCard(QWidget* parent);
    TeamAttendanceCard* makeCard(const TeamAttendanceShift& shift,
                                 const TeamAttendancePermissions& permissions, QWidget* parent);

    // One row of the list: the loose reviews' heading, a loose review or a shift, with what
    // its card shows.
    struct BoardRow {
        enum class Kind { LooseHeading, LooseReview, Shift };
        Kind kind = Kind::Shift;
        QString key;
        qint64 looseCount = 0;
        ApprovalAttendanceItem review;
        TeamAttendanceShift shift;
        TeamAttendancePermissions permissions;

        bool operator==(const BoardRow&) const = default;
    };

    MobileSession session_;
    QUrl origin_;
    bool offline_;
    PendingCountHandler onPendingCount_;
    TeamAttendanceTabOptions options_;
    std::optional<TeamAttendanceApi> api_;
    std::optional<TeamAttendanceResponse> answer_;
    bool loading_ = true;
    bool busy_ = false;
    QString error_;
    std::optional<QString> chosenDate_;
    std::optional<qint64> chosenBranch_;
    QString filter_ = QStringLiteral("all");
    QString search_;
    LatestLoadGuard loads_;

    StateView* state_;
    KitListView* list_;
    KitRecordModel<BoardRow>* rows_;
    KitFilterModel* visible_;
    KitButton* date_;
    KitIconView* dateArrow_;
    KitButton* today_;
    QComboBox* branches_;
    GlassIconButton* refresh_;
    KitTextField* searchField_;
    QList<FilterChipPill*> chips_;
    qint64 looseCount_ = 0;
    QWidget* emptyFrame_;
    QLabel* empty_;
    int columns_ = 1;
};
