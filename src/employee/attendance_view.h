#pragma once

#include "auth/mobile_auth_api.h"
#include "design_system/glass_card.h"
#include "employee/employee_overview.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class GlassTabBar;
class KitButton;
class KitIconView;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class StatusPill;
class TeamAttendanceTab;

// How a shift's status reads, by keywords of the text as the service sent it.
enum class ShiftTone { Absent, Present, Late, Neutral };
ShiftTone shiftToneOf(const QString& status);
// The tone's colour; Neutral gives an invalid colour, which follows the theme's primary one.
QColor shiftToneColor(ShiftTone tone);

// The title of a request kind: the three known kinds by `arabic`, any other as sent.
QString kindLabel(const QString& kind, bool arabic);

// One recent shift: the tone icon, branch, date and times, lateness and the status chip.
class ShiftRow : public GlassCard {
    Q_OBJECT
public:
    ShiftRow(const EmployeeShift& shift, bool arabic, QWidget* parent = nullptr);

    ShiftTone tone() const { return tone_; }
    KitIconView* icon() const { return icon_; }
    QLabel* branchLabel() const { return branch_; }
    QLabel* dateLabel() const { return date_; }
    QLabel* latenessLabel() const { return lateness_; }
    StatusPill* statusChip() const { return chip_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    ShiftTone tone_;
    KitIconView* icon_;
    QLabel* branch_;
    QLabel* date_;
    QLabel* lateness_ = nullptr;
    StatusPill* chip_;
};

// One change or leave request: its kind, its status chip (green only for "approved") and the
// reason.
class AttendanceRequestRow : public GlassCard {
    Q_OBJECT
public:
    AttendanceRequestRow(const EmployeeRequest& request, bool arabic, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* reasonLabel() const { return reason_; }
    StatusPill* statusChip() const { return chip_; }
    bool isApproved() const { return approved_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    bool approved_;
    QLabel* title_;
    QLabel* reason_;
    StatusPill* chip_;
};

// The Attendance tab: the user's own attendance (offline attendance card, the custom export
// for permitted users, recent shifts and requests) and, for managers, a second tab with the
// day's team board. It holds nothing of its own: every update rebuilds the personal list from
// what the workspace gives; the team board lives on as long as its store stays the same.
class AttendanceView : public QWidget {
    Q_OBJECT
public:
    struct Args {
        EmployeeOverview overview;
        std::function<void()> onCapture;
        MobileSession session;
        QUrl origin;
        bool offline = false;
        int pendingCount = 0;
        std::function<void(std::optional<qint64>)> onPendingCount;
    };

    explicit AttendanceView(Args args, QWidget* parent = nullptr);
    void update(Args args);

    // Whether the team tab exists: never offline; otherwise for "can_view_team_attendance",
    // platform administrators and the roles "owner", "admin" and "manager" (exactly).
    static bool showTeamTab(const MobileSession& session, const EmployeeOverview& overview,
                            bool offline);
    bool showTeamTab() const;
    bool showsExportButton() const;

    // None without the team tab.
    GlassTabBar* tabBar() const;
    TeamAttendanceTab* teamTab() const;
    KitButton* exportButton() const;
    QWidget* personalList() const;
    QList<ShiftRow*> shiftRows() const;
    QList<AttendanceRequestRow*> requestRows() const;
    // The empty-state panels shown in place of the lists, in their order.
    QList<GlassCard*> emptyPanels() const;
    // The headings of the list, in their order.
    QStringList headings() const;
    int currentTab() const;
    void selectTab(int index);

private:
    void rebuild();
    void rebuildPersonal();
    QString teamKey() const;

    struct PersonalContent {
        QList<EmployeeShift> shifts;
        QList<EmployeeRequest> requests;
        bool exportButton = false;
        QString language;
        bool operator==(const PersonalContent&) const = default;
    };

    Args args_;
    PersonalContent shownContent_;
    QVBoxLayout* layout_;
    GlassTabBar* tabBar_;
    QStackedWidget* pages_;
    QWidget* personalPage_;
    QPointer<QWidget> personal_;
    QPointer<TeamAttendanceTab> team_;
    QString teamKey_;
    QPointer<KitButton> export_;
    bool hadTabs_ = false;
};
