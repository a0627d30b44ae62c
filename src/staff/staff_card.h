#pragma once

#include "design_system/glass_card.h"
#include "staff/staff_models.h"

#include <QColor>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class KitButton;
class LocalCachedImage;
class QLabel;
class StatusPill;

// The colour of a member's role: amber for a platform administrator whatever the role, else
// by the role in lower case (owner amber, managers violet, supervisor cyan, employee the
// theme's primary colour, any other slate).
QColor staffRoleColor(const StaffMember& member, const QWidget* themeContext = nullptr);
// The card's salary text: the digits grouped by three (no currency).
QString formatSalary(qint64 salary);

// One employee of the directory: avatar, name, e-mail and role; store and job chips; the
// phone (a tap copies it) and the salary; for the trash the badge and Restore, otherwise
// Delete when a delete action is given. A tap opens the employee unless the card is busy or
// the employee is in the trash.
class StaffCard : public GlassCard {
    Q_OBJECT
public:
    struct Args {
        StaffMember member;
        std::function<void()> onOpen;
        std::function<void()> onDelete;  // none: no Delete button
        std::function<void()> onRestore; // none: no Restore button
        QString token;                   // for the portrait
        // The origin the token belongs to; portrait paths are resolved against it.
        std::optional<QUrl> origin;
        bool busy = false;
    };

    explicit StaffCard(Args args, QWidget* parent = nullptr);

    const StaffMember& member() const { return args_.member; }
    bool isBusy() const { return args_.busy; }
    void setBusy(bool busy);
    // What a tap does: opens the employee unless busy or in the trash.
    void open();
    // Copies the phone number and confirms it for a second.
    void copyPhone();

    LocalCachedImage* portrait() const { return portrait_; }
    QLabel* avatarLetter() const { return letter_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* emailLabel() const { return email_; }
    StatusPill* roleChip() const { return role_; }
    QList<StatusPill*> chips() const { return chips_; }
    KitButton* phoneButton() const { return phone_; }
    QLabel* salaryLabel() const { return salary_; }
    StatusPill* trashBadge() const { return trashBadge_; }
    KitButton* restoreButton() const { return restore_; }
    KitButton* deleteButton() const { return delete_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refreshEnabled();

    Args args_;
    LocalCachedImage* portrait_;
    QLabel* letter_;
    QLabel* name_;
    QLabel* email_;
    StatusPill* role_;
    QList<StatusPill*> chips_;
    KitButton* phone_ = nullptr;
    QLabel* salary_ = nullptr;
    StatusPill* trashBadge_ = nullptr;
    KitButton* restore_ = nullptr;
    KitButton* delete_ = nullptr;
};
