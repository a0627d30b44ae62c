#include "employee/employee_views_stack.h"

#include "app/placeholder_page.h"
#include "commissary/commissary_screen.h"
#include "l10n/app_tr.h"
#include "menu/menu_admin_view.h"
#include "staff/staff_directory_screen.h"

#include <QVBoxLayout>
#include <memory>

namespace {

bool isOneOf(const std::optional<QString>& role, std::initializer_list<const char*> roles) {
    if (!role)
        return false;
    for (const char* r : roles)
        if (*role == QLatin1String(r))
            return true;
    return false;
}

// The menu administration with the client it was built with; the page owns both.
class MenuTabBody : public QWidget {
public:
    explicit MenuTabBody(MenuAdminApi api)
        : api_(std::make_unique<MenuAdminApi>(std::move(api))) {
        setObjectName(QStringLiteral("EmployeeMenuTab"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new MenuAdminView(api_.get());
        layout->addWidget(view_);
    }
    MenuAdminView* view() const { return view_; }

private:
    std::unique_ptr<MenuAdminApi> api_;
    MenuAdminView* view_;
};

QString tabKey(EmployeeTab tab, const MobileSession& session) {
    const QString id = QString::number(session.cafeId.value_or(0));
    return tab == EmployeeTab::Menu ? id : QStringLiteral("commissary_") + id;
}

} // namespace

EmployeeTabRules EmployeeTabRules::of(const MobileSession& session,
                                      const EmployeeOverview* overview, bool offline) {
    EmployeeTabRules rules;
    rules.staffTabVisible = session.isPlatformAdmin ||
                            (overview && overview->user.is_platform_admin) ||
                            isOneOf(session.role, {"owner", "admin", "manager"});
    rules.menuTabVisible = overview && overview->can_view_menu_admin && !offline;
    rules.commissaryTabVisible =
        rules.staffTabVisible ||
        isOneOf(session.role, {"commissary_officer", "driver", "branch_receiver"});
    return rules;
}

QList<EmployeeTab> employeeTabs(const EmployeeTabRules& rules) {
    QList<EmployeeTab> tabs{EmployeeTab::Home};
    if (rules.staffTabVisible)
        tabs.append(EmployeeTab::Staff);
    tabs.append(EmployeeTab::Attendance);
    if (rules.menuTabVisible)
        tabs.append(EmployeeTab::Menu);
    if (rules.commissaryTabVisible)
        tabs.append(EmployeeTab::Commissary);
    tabs.append(EmployeeTab::Account);
    return tabs;
}

QString employeeTabLabel(EmployeeTab tab) {
    switch (tab) {
    case EmployeeTab::Home:
        return appTr(QStringLiteral("الرئيسية"), QStringLiteral("Home"));
    case EmployeeTab::Staff:
        return appTr(QStringLiteral("الموظفين"), QStringLiteral("Staff"));
    case EmployeeTab::Attendance:
        return appTr(QStringLiteral("الحضور"), QStringLiteral("Attendance"));
    case EmployeeTab::Menu:
        return appTr(QStringLiteral("المنيو"), QStringLiteral("Menu"));
    case EmployeeTab::Commissary:
        return appTr(QStringLiteral("العهدة والتجهيز"), QStringLiteral("Commissary"));
    case EmployeeTab::Account:
        return appTr(QStringLiteral("حسابي"), QStringLiteral("My Account"));
    }
    return {};
}

EmployeeViewsStack::EmployeeViewsStack(QWidget* parent)
    : QStackedWidget(parent) {
    setObjectName(QStringLiteral("EmployeeViewsStack"));
}

QUrl EmployeeViewsStack::origin() const {
    return args_.api ? args_.api->origin() : QUrl();
}

QWidget* EmployeeViewsStack::body(EmployeeTab tab) const {
    const auto it = bodies_.find(tab);
    return it == bodies_.end() ? nullptr : it->data();
}

void EmployeeViewsStack::update(Args args) {
    args_ = std::move(args);
    const EmployeeTabRules rules = EmployeeTabRules::of(
        args_.session, args_.overview ? &*args_.overview : nullptr, args_.offline);
    const QList<EmployeeTab> tabs = employeeTabs(rules);
    const int shown = qBound(0, args_.shownIndex, int(tabs.size()) - 1);

    // Bodies of tabs that went away are discarded.
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        if (!tabs.contains(it.key())) {
            if (*it) {
                removeWidget(*it);
                (*it)->deleteLater();
            }
            keys_.remove(it.key());
            it = bodies_.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < tabs.size(); ++i) {
        const EmployeeTab tab = tabs[i];
        QString key;
        if (tab == EmployeeTab::Menu || tab == EmployeeTab::Commissary)
            key = i == shown ? tabKey(tab, args_.session) : QString();
        QPointer<QWidget>& slot = bodies_[tab];
        if (slot && keys_.value(tab) != key) {
            removeWidget(slot);
            slot->deleteLater();
            slot = nullptr;
        }
        if (!slot) {
            const bool onlyWhileShown = tab == EmployeeTab::Menu || tab == EmployeeTab::Commissary;
            if (onlyWhileShown && key.isEmpty()) {
                slot = new QWidget;
                slot->setObjectName(QStringLiteral("EmployeeEmptyTab"));
            } else {
                slot = build(tab);
            }
            keys_[tab] = key;
        } else if (auto* staff = qobject_cast<StaffDirectoryScreen*>(slot.data())) {
            // The directory stays; another store or token reloads it.
            staff->setArguments(args_.session, origin());
        }
    }
    // Children in the tab order.
    for (int i = 0; i < tabs.size(); ++i) {
        QWidget* widget = bodies_.value(tabs[i]);
        if (indexOf(widget) != i) {
            removeWidget(widget);
            insertWidget(i, widget);
        }
    }
    setCurrentIndex(shown);
}

QWidget* EmployeeViewsStack::build(EmployeeTab tab) {
    switch (tab) {
    case EmployeeTab::Home: {
        auto* home = new PlaceholderPage(QStringLiteral("الرئيسية"), QStringLiteral("Home"));
        home->setObjectName(QStringLiteral("EmployeeHomeTab"));
        if (args_.describeSession)
            home->setDetail(args_.describeSession);
        home->addAction(
            QStringLiteral("مسح رمز الحضور"), QStringLiteral("Scan attendance code"),
            [this] {
                if (args_.onScan)
                    args_.onScan();
            },
            QStringLiteral("EmployeeShellScan"));
        home->addAction(
            QStringLiteral("الحضور أوفلاين"), QStringLiteral("Offline Scan"),
            [this] {
                if (args_.onCapture)
                    args_.onCapture();
            },
            QStringLiteral("EmployeeShellCapture"));
        home->addAction(
            QStringLiteral("اعتماد جهاز الحضور"), QStringLiteral("Attendance device approval"),
            [this] {
                if (args_.onDeviceSetup)
                    args_.onDeviceSetup();
            },
            QStringLiteral("EmployeeShellDevice"));
        home->addAction(
            QStringLiteral("مراجعات الحضور"), QStringLiteral("Attendance reviews"),
            [this] {
                if (args_.onAttendanceReviews)
                    args_.onAttendanceReviews();
            },
            QStringLiteral("EmployeeShellReviews"));
        if (args_.onStationSetup)
            home->addAction(
                QStringLiteral("محطة الحضور"), QStringLiteral("Station Key"),
                [this] {
                    if (args_.onStationSetup)
                        args_.onStationSetup();
                },
                QStringLiteral("EmployeeShellStation"));
        return home;
    }
    case EmployeeTab::Staff:
        return new StaffDirectoryScreen(args_.session, origin(), true);
    case EmployeeTab::Attendance: {
        auto* page = new PlaceholderPage(QStringLiteral("الحضور"), QStringLiteral("Attendance"));
        page->setObjectName(QStringLiteral("EmployeeAttendanceTab"));
        return page;
    }
    case EmployeeTab::Menu:
        return new MenuTabBody(MenuAdminApi(origin(), args_.session));
    case EmployeeTab::Commissary:
        return new CommissaryScreen(args_.session, origin(), args_.offline);
    case EmployeeTab::Account: {
        auto* account = new PlaceholderPage(QStringLiteral("حسابي"), QStringLiteral("My Account"));
        account->setObjectName(QStringLiteral("EmployeeAccountTab"));
        if (args_.onChangeLanguage)
            account->addAction(
                QStringLiteral("English"), QStringLiteral("اردو"),
                [this] {
                    if (args_.onChangeLanguage)
                        args_.onChangeLanguage();
                },
                QStringLiteral("EmployeeShellLanguage"), QStringLiteral("العربية"));
        if (args_.onChangeAppearance)
            account->addAction(
                QStringLiteral("تغيير المظهر"), QStringLiteral("Change appearance"),
                [this] {
                    if (args_.onChangeAppearance)
                        args_.onChangeAppearance();
                },
                QStringLiteral("EmployeeShellAppearance"));
        account->addAction(
            QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out"),
            [this] {
                if (args_.onSignOut)
                    args_.onSignOut();
            },
            QStringLiteral("EmployeeShellSignOut"));
        return account;
    }
    }
    return new QWidget;
}
