#pragma once

#include "auth/mobile_auth_api.h"
#include "design_system/glass_card.h"
#include "employee/employee_overview.h"

#include <QUrl>
#include <functional>
#include <optional>

class ElidedLabel;
class KitIconView;
class LocalCachedImage;
class QLabel;
class StatusPill;

// The role as the profile card's chip names it: upper-cased in English (and Urdu); in Arabic
// the lower-cased role's Arabic name, "موظف" for any other.
QString roleLabel(const QString& role, bool arabic);

// Who and where the user is: the portrait in a ring, the current store (a tap opens the store
// picker when there are several), the welcome line and the role chip.
class HomeProfileCard : public GlassCard {
    Q_OBJECT
public:
    struct Args {
        EmployeeOverview overview;
        MobileSession session;
        std::function<void(qint64)> onSwitchStore;
        bool switchingStore = false;
        // The workspace's validated origin, the origin the token belongs to.
        std::optional<QUrl> tokenOrigin;
    };

    explicit HomeProfileCard(Args args, QWidget* parent = nullptr);

    // Owners and managers (role lower-cased) get the amber accent and the crown.
    static bool isLeader(const QString& role);

    ElidedLabel* storeName() const { return storeName_; }
    // None with one store or none.
    KitIconView* unfoldIcon() const { return unfold_; }
    QWidget* storeRow() const { return storeRow_; }
    QLabel* welcomeLabel() const { return welcome_; }
    StatusPill* roleChip() const { return roleChip_; }
    LocalCachedImage* avatarImage() const { return image_; }
    KitIconView* fallbackIcon() const { return fallback_; }
    // Opens the store picker when the overview lists more than one store.
    void openStorePicker();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Args args_;
    QWidget* storeRow_ = nullptr;
    ElidedLabel* storeName_ = nullptr;
    KitIconView* unfold_ = nullptr;
    QLabel* welcome_ = nullptr;
    StatusPill* roleChip_ = nullptr;
    LocalCachedImage* image_ = nullptr;
    KitIconView* fallback_ = nullptr;
};
