#pragma once

#include "attendance/team/team_attendance_api.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class ApprovalAttendanceCard;
class GlassIconButton;
class KitButton;
class QLabel;
class StatusPill;

// One label and value of a recorded punch: the label small and faded, the value bold on one
// line (cut with an ellipsis), in its colour when it has one.
class PunchCell : public QWidget {
    Q_OBJECT
public:
    PunchCell(const QString& label, const QString& value, std::optional<QColor> color,
              QWidget* parent = nullptr);

    QString label() const { return labelText_; }
    QString value() const { return valueText_; }
    std::optional<QColor> color() const { return color_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString labelText_;
    QString valueText_;
    std::optional<QColor> color_;
    QLabel* label_;
    QLabel* value_;
};

// A pending request of a shift: the approval card when the manager may review, else an amber
// box with its kind and reason and no actions.
class InlinePendingRequestBox : public QWidget {
    Q_OBJECT
public:
    InlinePendingRequestBox(ApprovalAttendanceItem item, bool canReview, bool busy,
                            std::function<void(qint64 id)> onApprove,
                            std::function<void(qint64 id, std::optional<QString>)> onReject,
                            QWidget* parent = nullptr);

    const ApprovalAttendanceItem& item() const { return item_; }
    // None without the right to review.
    ApprovalAttendanceCard* approvalCard() const { return card_; }
    // The amber box's text, or empty with an approval card.
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ApprovalAttendanceItem item_;
    ApprovalAttendanceCard* card_ = nullptr;
    QLabel* text_ = nullptr;
};

// One shift of the team board: the employee, the status pill, planned times and lateness,
// the recorded punches, its pending requests and the actions the permissions allow. It
// decides nothing: every action goes to the board's callbacks.
class TeamAttendanceCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onManualPunch;
        std::function<void(qint64 requestId, QString decision, std::optional<QString> note)>
            onReview;
        std::function<void()> onCancelShift;
        std::function<void()> onOpenProfile; // optional
    };

    static inline const QColor kGreen{0x10, 0xB9, 0x81};
    static inline const QColor kAmber{0xF5, 0x9E, 0x0B};
    static inline const QColor kRed{0xEF, 0x44, 0x44};
    static inline const QColor kIndigo{0x63, 0x66, 0xF1};
    static inline const QColor kBlue{0x3B, 0x82, 0xF6};
    static inline const QColor kGrey{0x6B, 0x72, 0x80};
    static inline const QColor kViolet{0x8B, 0x5C, 0xF6};

    TeamAttendanceCard(TeamAttendanceShift shift, TeamAttendancePermissions permissions, bool busy,
                       Actions actions, QWidget* parent = nullptr);

    static QColor statusColor(const TeamAttendanceShift& shift);
    // The trimmed name's first letter (grapheme) upper-cased; "؟" for a blank name.
    static QString initial(const QString& userName);
    // The job title (or the role label), then the branch, joined with " · ".
    static QString detailLine(const TeamAttendanceShift& shift);

    const TeamAttendanceShift& shift() const { return shift_; }
    QString initialText() const;
    QString detailText() const;
    QString shiftLine() const;
    // Empty without lateness.
    QString latenessText() const;
    StatusPill* statusPill() const { return pill_; }
    QWidget* extraBadge() const { return extra_; }
    PunchCell* inCell() const { return in_; }
    PunchCell* outCell() const { return out_; }
    QList<InlinePendingRequestBox*> pendingBoxes() const { return boxes_; }
    // None when the condition for the action does not hold.
    KitButton* manualButton() const { return manual_; }
    KitButton* cancelButton() const { return cancel_; }
    GlassIconButton* profileButton() const { return profile_; }

private:
    TeamAttendanceShift shift_;
    QLabel* initial_;
    QLabel* detail_;
    QLabel* shiftRow_;
    QLabel* lateness_ = nullptr;
    StatusPill* pill_;
    QWidget* extra_ = nullptr;
    PunchCell* in_;
    PunchCell* out_;
    QList<InlinePendingRequestBox*> boxes_;
    KitButton* manual_ = nullptr;
    KitButton* cancel_ = nullptr;
    GlassIconButton* profile_ = nullptr;
};
