#pragma once

#include "approvals/approval_card_frame.h"
#include "approvals/approvals_records.h"

#include <QColor>
#include <QList>
#include <functional>
#include <optional>

class ApprovalStatusBadge;
class KitButton;
class QHBoxLayout;
class QLabel;
class TextInputDialog;

// An employee's request to change the phone number or the portrait and identity-card photos,
// with Reject and Approve; the signed-in user's own request shows a notice instead. It decides
// nothing: the decisions go to its owner's callbacks.
class ApprovalProfileCard : public ApprovalCardFrame {
    Q_OBJECT
public:
    static inline const QColor kPurple{0x8B, 0x5C, 0xF6};
    static inline const QColor kTeal{0x14, 0xB8, 0xA6};
    static inline const QColor kAmber{0xF5, 0x9E, 0x0B};

    ApprovalProfileCard(ApprovalProfileItem item, bool busy, std::function<void()> onApprove,
                        RejectHandler onReject, QWidget* parent = nullptr);

    const ApprovalProfileItem& item() const { return item_; }
    bool isBusy() const { return busy_; }
    // Both decision buttons are disabled while busy.
    void setBusy(bool busy);

    QString nameText() const;
    QString subtitleText() const;
    // The new phone line, or empty without a new phone.
    QString phoneText() const;
    // One badge per new photo of the request, in the order portrait, ID front, ID back.
    QList<ApprovalStatusBadge*> badges() const { return badges_; }
    // The notice on the signed-in user's own request, or empty.
    QString selfNoticeText() const;
    // None on the signed-in user's own request.
    KitButton* approveButton() const;
    KitButton* rejectButton() const;

    // Asks for the optional reason (no length limit) and passes it on to onReject at once,
    // while the card is shown. None while busy or on the user's own request.
    TextInputDialog* showRejectDialog();

private:
    void render() override;

    ApprovalProfileItem item_;
    bool busy_ = false;
    std::function<void()> onApprove_;
    RejectHandler onReject_;

    QWidget* phoneRow_;
    QLabel* phone_;
    QWidget* badgeRow_;
    QList<ApprovalStatusBadge*> badges_;
    QLabel* selfNotice_;
    QWidget* decisionRow_;
    KitButton* reject_;
    KitButton* approve_;
};
