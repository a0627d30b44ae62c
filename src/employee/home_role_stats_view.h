#pragma once

#include "auth/mobile_auth_api.h"
#include "design_system/glass_card.h"
#include "employee/employee_overview.h"

#include <QList>
#include <QWidget>
#include <functional>

class KitIconView;
class QGridLayout;
class QLabel;
class StatusPill;

// One statistic: an icon in a tinted square, the value large and the label small. A tile
// that is a shortcut is clickable and runs its action.
class StatGlassCard : public GlassCard {
    Q_OBJECT
public:
    StatGlassCard(const QString& label, const QString& value, const QString& icon,
                  QWidget* parent = nullptr);

    QString label() const;
    QString value() const;
    QString iconName() const;
    // Makes the tile a shortcut; an empty action leaves it inert.
    void setAction(std::function<void()> action);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColors();

    KitIconView* icon_;
    QLabel* value_;
    QLabel* label_;
    std::function<void()> action_;
};

// The platform administrator's figures across all stores.
class HomePlatformStats : public QWidget {
    Q_OBJECT
public:
    HomePlatformStats(const EmployeeOverview& overview, std::function<void()> openStaff,
                      std::function<void()> openApprovals, std::function<void()> openStorePicker,
                      QWidget* parent = nullptr);

    QList<StatGlassCard*> tiles() const { return tiles_; }
    QLabel* titleLabel() const { return title_; }
    // None when nobody is on duty.
    StatusPill* onDutyPill() const { return onDuty_; }
    static QString onDutyText(qint64 count);

private:
    QList<StatGlassCard*> tiles_;
    QLabel* title_;
    StatusPill* onDuty_ = nullptr;
};

// The statistics block of the Home tab: the platform set, the store set or the personal set,
// chosen by the session's and the overview's roles (exact comparisons).
class HomeRoleStatsView : public QWidget {
    Q_OBJECT
public:
    enum class Set { Platform, Store, Personal };

    HomeRoleStatsView(const EmployeeOverview& overview, const MobileSession& session,
                      std::function<void()> openStaff, std::function<void()> openApprovals,
                      std::function<void()> openStorePicker, QWidget* parent = nullptr);

    static Set setFor(const EmployeeOverview& overview, const MobileSession& session);
    // "ورديات اليوم" in Arabic, "Today's Shifts" in every other language, Urdu included.
    static QString todaysShiftsLabel(bool arabic);

    Set set() const { return set_; }
    QList<StatGlassCard*> tiles() const;
    // The set's heading text.
    QString title() const;

private:
    QWidget* buildStoreManagerStats(bool arabic, const EmployeeOverview& overview);
    QWidget* buildPersonalStaffStats(const EmployeeOverview& overview);

    Set set_;
    QWidget* body_ = nullptr;
    QLabel* title_ = nullptr;
    QList<StatGlassCard*> tiles_;
    std::function<void()> openStaff_;
    std::function<void()> openApprovals_;
    std::function<void()> openStorePicker_;
};
