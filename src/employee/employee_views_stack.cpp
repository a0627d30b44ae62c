/*
 * Decides which tabs a session may see and keeps one widget per visible tab in a stack, in tab
 * order. Each call of update() stores the new arguments, works out the tabs, drops bodies whose
 * tab or key no longer fits, builds what is lacking, refreshes the bodies that stay and only then
 * selects the shown page. The bodies and their keys live in two maps that must change together.
 * The argument builders and build() read the stored arguments, so these have to be in place first.
 */
#include "employee/employee_views_stack.h"

#include "commissary/commissary_screen.h"
#include "employee/home_view.h"
#include "employee/attendance_view.h"
#include "l10n/app_tr.h"
#include "menu/menu_admin_view.h"
#include "staff/staff_directory_screen.h"

#include <QVBoxLayout>
#include <memory>

namespace {

// A missing role matches nothing, so the callers need no check of their own.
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
    // The client lives on the heap because the view is given a bare pointer to it, which must stay
    // the same for as long as the view uses it.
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

HomeView::Args homeArgs(const EmployeeViewsStack::Args& args) {
    HomeView::Args home;
    // With no overview yet, the home page gets a default-constructed one.
    if (args.overview)
        home.overview = *args.overview;
    home.session = args.session;
    home.api = args.api;
    home.offline = args.offline;
    home.onCapture = args.onCapture;
    home.onRefresh = args.onRefresh;
    home.onSwitchStore = args.onSwitchStore;
    home.switchingStore = args.switchingStore;
    home.storage = args.storage;
    home.permissions.preferences = args.storage.preferences;
    return home;
}

// Store 12 gives "12" for the menu and "commissary_12" for any other tab; a session without a
// store counts as store 0. The result is never empty, which is what tells it apart from the key of
// a hidden tab.
QString tabKey(EmployeeTab tab, const MobileSession& session) {
    const QString id = QString::number(session.cafeId.value_or(0));
    return tab == EmployeeTab::Menu ? id : QStringLiteral("commissary_") + id;
}

} // namespace

EmployeeTabRules EmployeeTabRules::of(const MobileSession& session,
                                      const EmployeeOverview* overview, bool offline) {
    EmployeeTabRules rules;
    // Either source may name a platform administrator, so the staff tab can appear before the
    // overview has arrived. The menu tab, in contrast, needs an overview and a connection.
    rules.staffTabVisible = session.isPlatformAdmin ||
                            (overview && overview->user.is_platform_admin) ||
                            isOneOf(session.role, {"owner", "admin", "manager"});
    rules.menuTabVisible = overview && overview->can_view_menu_admin && !offline;
    // Whoever sees the staff tab sees the commissary as well: a manager gets both, a driver the
    // commissary alone.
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
    // Looked up with find(), as operator[] would add an empty entry for a tab that does not exist.
    // The QPointer also yields null once its widget has been deleted.
    const auto it = bodies_.find(tab);
    return it == bodies_.end() ? nullptr : it->data();
}

void EmployeeViewsStack::update(Args args) {
    args_ = std::move(args);
    // The overview pointer refers into args_, so the arguments must be stored before the rules are
    // worked out.
    const EmployeeTabRules rules = EmployeeTabRules::of(
        args_.session, args_.overview ? &*args_.overview : nullptr, args_.offline);
    const QList<EmployeeTab> tabs = employeeTabs(rules);
    // Home, Attendance and Account are in every list, so the upper bound is at least 2. With just
    // those three, a requested index of 5 shows page 2.
    const int shown = qBound(0, args_.shownIndex, int(tabs.size()) - 1);

    // Bodies of tabs that went away are discarded.
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        if (!tabs.contains(it.key())) {
            if (*it) {
                // removeWidget() takes the page out of the stack but does not delete it. The
                // deletion waits for the event loop, since this update may have been started from
                // a signal of that very page.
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
        // Only the shown menu or commissary has a key. Leaving the menu of store 7 changes its key
        // from "7" to empty and coming back changes it again, so the body is replaced both times.
        QString key;
        if (tab == EmployeeTab::Menu || tab == EmployeeTab::Commissary)
            key = i == shown ? tabKey(tab, args_.session) : QString();
        QPointer<QWidget>& slot = bodies_[tab];
        // The other tabs have an empty key on both sides of this comparison, so they are never
        // discarded here.
        if (slot && keys_.value(tab) != key) {
            removeWidget(slot);
            slot->deleteLater();
            slot = nullptr;
        }
        if (slot && tab == EmployeeTab::Account) {
            // The account page keeps nothing of its own: it shows the shell's state anew.
            if (auto* account = qobject_cast<AccountView*>(slot.data()))
                account->update(accountArgs());
        }
        // The same store's commissary keeps what it shows and follows the offline flag.
        if (auto* commissary = qobject_cast<CommissaryScreen*>(slot.data()))
            commissary->setOffline(args_.offline);
        if (!slot) {
            const bool onlyWhileShown = tab == EmployeeTab::Menu || tab == EmployeeTab::Commissary;
            // A hidden menu or commissary still takes up a page, because page numbers must equal
            // tab numbers for setCurrentIndex() below.
            if (onlyWhileShown && key.isEmpty()) {
                slot = new QWidget;
                slot->setObjectName(QStringLiteral("EmployeeEmptyTab"));
            } else {
                // Built without a parent; the stack takes ownership when the page is inserted
                // further down.
                slot = build(tab);
            }
            keys_[tab] = key;
        } else if (auto* staff = qobject_cast<StaffDirectoryScreen*>(slot.data())) {
            // The directory stays; another store or token reloads it.
            staff->setArguments(args_.session, origin());
        }
    }
    // Home is drawn from the state of the moment; built just now, it already is.
    if (auto* home = qobject_cast<HomeView*>(bodies_.value(EmployeeTab::Home).data()))
        home->update(homeArgs(args_));
    // Children in the tab order.
    for (int i = 0; i < tabs.size(); ++i) {
        QWidget* widget = bodies_.value(tabs[i]);
        // A new widget has index -1, so this one test covers both new and misplaced pages. Going
        // from the front, the pages before i are already settled and a later insertion does not
        // move them.
        if (indexOf(widget) != i) {
            removeWidget(widget);
            insertWidget(i, widget);
        }
    }
    // The Attendance tab follows every update; its team board stays while its store does.
    if (auto* attendance = qobject_cast<AttendanceView*>(body(EmployeeTab::Attendance)))
        attendance->update(attendanceArgs());
    // Selected last, because inserting and removing pages can shift the current index.
    setCurrentIndex(shown);
}

AccountView::Args EmployeeViewsStack::accountArgs() const {
    AccountView::Args account;
    if (args_.overview)
        account.overview = *args_.overview;
    account.onSignOut = args_.onSignOut;
    account.session = args_.session;
    account.onSwitchStore = args_.onSwitchStore;
    account.onRequestPhoneChange = args_.onRequestPhoneChange;
    account.onUploadDocument = args_.onUploadDocument;
    account.switching = args_.switchingStore;
    account.onChangeLanguage = args_.onChangeLanguage;
    account.onChangeAppearance = args_.onChangeAppearance;
    if (args_.api)
        account.origin = args_.api->origin();
    account.storage = args_.storage;
    return account;
}

AttendanceView::Args EmployeeViewsStack::attendanceArgs() const {
    AttendanceView::Args args;
    if (args_.overview)
        args.overview = *args_.overview;
    args.onCapture = args_.onCapture;
    args.session = args_.session;
    args.origin = origin();
    args.offline = args_.offline;
    args.pendingCount = args_.pendingCount;
    args.onPendingCount = args_.onPendingCount;
    return args;
}

QWidget* EmployeeViewsStack::build(EmployeeTab tab) {
    switch (tab) {
    case EmployeeTab::Home:
        return new HomeView(homeArgs(args_));
    case EmployeeTab::Staff:
        return new StaffDirectoryScreen(args_.session, origin(), true);
    case EmployeeTab::Attendance: {
        auto* view = new AttendanceView(attendanceArgs());
        view->setObjectName(QStringLiteral("EmployeeAttendanceTab"));
        return view;
    }
    case EmployeeTab::Menu:
        return new MenuTabBody(MenuAdminApi(origin(), args_.session));
    case EmployeeTab::Commissary:
        return new CommissaryScreen(args_.session, origin(), args_.offline, args_.storage.preferences);
    case EmployeeTab::Account:
        return new AccountView(accountArgs());
    }
    // Reached only with a value outside the enum; callers get a widget in every case.
    return new QWidget;
}
