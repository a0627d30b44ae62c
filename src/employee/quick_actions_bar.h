#pragma once

#include "auth/mobile_auth_api.h"
#include "design_system/glass_card.h"
#include "platform/storage_options.h"

#include <QList>
#include <QScrollArea>
#include <functional>
#include <optional>

class CountBadge;
class KitIconView;
class QLabel;

// One rounded glass chip of the quick actions: the icon in a tinted circle (with a count
// badge from 1 up) and the label.
class ActionPill : public GlassCard {
    Q_OBJECT
public:
    ActionPill(const QString& icon, const QString& label, const QColor& color,
               std::optional<qint64> badgeCount, std::function<void()> onTap,
               QWidget* parent = nullptr);

    QString label() const;
    // None when the pill carries no badge.
    std::optional<qint64> badgeCount() const { return badgeCount_; }
    CountBadge* badge() const { return badge_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColors();

    QColor color_;
    std::optional<qint64> badgeCount_;
    KitIconView* icon_;
    QLabel* label_;
    CountBadge* badge_ = nullptr;
    std::function<void()> onTap_;
};

ActionPill* actionPill(const QString& icon, const QString& label, const QColor& color,
                       std::optional<qint64> badgeCount, std::function<void()> onTap);

// The Home tab's row of pills that lead to the attendance tools and, for managers, to the
// staff, approvals and security pages. The pages it opens itself are pushed and forgotten.
class QuickActionsBar : public QScrollArea {
    Q_OBJECT
public:
    struct Args {
        MobileSession session;
        // Bound to the validated origin; none: the pages that need it stay closed.
        std::optional<MobileAuthApi> api;
        std::function<void()> onCapture;
        std::function<void()> onStaff;
        std::function<void()> onApprovals;
        std::function<void()> onAttendanceReviews;
        // Pending attendance reviews; none: no reviews pill.
        std::optional<qint64> reviewsCount;
        // The stores behind the workspace's cache, for the station and device pages.
        StorageOptions storage;
    };

    explicit QuickActionsBar(Args args, QWidget* parent = nullptr);

    // Managers, supervisors and platform administrators (role lower-cased).
    static bool isManagerLike(const MobileSession& session);
    static bool hasStationAccess(const MobileSession& session);

    QList<ActionPill*> pills() const { return pills_; }
    // The pill by its object name ("QuickActionStaff", ...), or none.
    ActionPill* pill(const QString& objectName) const;

private:
    void push(QWidget* page);

    Args args_;
    QList<ActionPill*> pills_;
};
