#pragma once

#include "approvals/approval_card_frame.h"
#include "approvals/approvals_records.h"

#include <QColor>
#include <functional>

class KitButton;
class QLabel;
class StatusPill;

// An employee's attendance device with its status and the one decision that fits it:
// approve (a pending or revoked device) or revoke (an approved one). It decides nothing:
// the action goes to its owner's callback.
class ApprovalDeviceCard : public ApprovalCardFrame {
    Q_OBJECT
public:
    // "approve" or "revoke".
    using ActionHandler = std::function<void(const QString& action)>;

    static inline const QColor kGreen{0x10, 0xB9, 0x81};
    static inline const QColor kAmber{0xF5, 0x9E, 0x0B};
    static inline const QColor kRed{0xEF, 0x44, 0x44};

    ApprovalDeviceCard(ApprovalDeviceItem item, bool busy, ActionHandler onAction,
                       QWidget* parent = nullptr);

    const ApprovalDeviceItem& item() const { return item_; }
    bool isBusy() const { return busy_; }
    // The decision button is disabled while busy.
    void setBusy(bool busy);

    QString nameText() const;
    QString userText() const;
    StatusPill* statusPill() const { return status_; }
    // The unlink request line, or empty when the employee asked for none.
    QString unlinkText() const;
    // Approve for a device that is not approved, Revoke for one that is; never both.
    KitButton* actionButton() const { return action_; }
    // The action the button sends.
    QString action() const;

private:
    void render() override;

    ApprovalDeviceItem item_;
    bool busy_ = false;
    ActionHandler onAction_;

    StatusPill* status_;
    QWidget* unlinkRow_;
    QLabel* unlink_;
    KitButton* action_;
};
