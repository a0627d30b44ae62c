#pragma once

#include "approvals/approval_card_frame.h"
#include "approvals/approvals_records.h"
#include "design_system/status_pill.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class KitButton;
class QHBoxLayout;
class QLabel;
class TextInputDialog;

// A small evidence badge of an attendance request: icon and label in the colour of its
// meaning (red against, green in favour, amber outside the radius, blue information).
class ApprovalStatusBadge : public StatusPill {
    Q_OBJECT
public:
    ApprovalStatusBadge(const QString& text, const QColor& color, const QString& iconName,
                        QWidget* parent = nullptr);
};

// One attendance request or punch location review with what a manager needs to decide it,
// and Reject and Approve. It decides nothing: the decisions go to its owner's callbacks, each
// with the id of the request it was taken on.
class ApprovalAttendanceCard : public ApprovalCardFrame {
    Q_OBJECT
public:
    using ApproveHandler = std::function<void(qint64 requestId)>;
    // The rejection note, or none when the reason was left empty. The request is the one the
    // dialog was opened for, also when a list has given the card another one by its answer.
    using RejectForHandler = std::function<void(qint64 requestId, std::optional<QString> note)>;

    static inline const QColor kRed{0xEF, 0x44, 0x44};
    static inline const QColor kGreen{0x10, 0xB9, 0x81};
    static inline const QColor kAmber{0xF5, 0x9E, 0x0B};
    static inline const QColor kBlue{0x60, 0xA5, 0xFA};
    static constexpr int kMaxNoteLength = 1000;

    ApprovalAttendanceCard(ApprovalAttendanceItem item, bool busy, ApproveHandler onApprove,
                           RejectForHandler onReject, QWidget* parent = nullptr);

    const ApprovalAttendanceItem& item() const { return item_; }
    void setItem(ApprovalAttendanceItem item);
    bool isBusy() const { return busy_; }
    // Both decision buttons are disabled while busy; the map link stays usable.
    void setBusy(bool busy);

    QString nameText() const;
    QString headerLine() const;
    QString reasonText() const;
    QList<ApprovalStatusBadge*> badges() const;
    // Empty when the item has no punch time.
    QString punchLine() const;
    // "lat, lng" with five decimals, or empty without both coordinates.
    QString positionText() const;
    KitButton* approveButton() const { return approve_; }
    KitButton* rejectButton() const { return reject_; }
    // Shown only with both coordinates.
    KitButton* mapButton() const { return map_; }

    // The map service's page of the item's position, or an empty address without one.
    static QUrl mapLink(const ApprovalAttendanceItem& item);
    // The accuracy in whole metres, halves away from zero; none for a value that is not a
    // finite number.
    static std::optional<QString> roundedMetres(double metres);

    // Asks for the optional reason and passes it on to onReject with the request shown now,
    // while the card exists.
    TextInputDialog* showRejectDialog();

private:
    void render() override;
    void renderBadges();

    ApprovalAttendanceItem item_;
    bool busy_ = false;
    ApproveHandler onApprove_;
    RejectForHandler onReject_;

    QLabel* reason_;
    QWidget* badgeRow_;
    QHBoxLayout* badgeLayout_;
    QList<ApprovalStatusBadge*> badges_;
    QLabel* punch_;
    QWidget* positionRow_;
    QLabel* position_;
    KitButton* map_;
    KitButton* reject_;
    KitButton* approve_;
};
