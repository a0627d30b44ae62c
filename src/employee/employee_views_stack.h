#pragma once

#include "auth/mobile_auth_api.h"
#include "employee/account_view.h"
#include "employee/attendance_view.h"
#include "employee/employee_overview.h"
#include "platform/storage_options.h"

#include <QMap>
#include <QPointer>
#include <QStackedWidget>
#include <functional>
#include <memory>
#include <optional>

class MenuAdminApi;
class Preferences;

// Which role tabs exist, worked out from the session, the overview shown and the offline
// flag. Role texts are compared exactly, letter case included.
struct EmployeeTabRules {
    bool staffTabVisible = false;
    bool menuTabVisible = false;
    bool commissaryTabVisible = false;

    static EmployeeTabRules of(const MobileSession& session, const EmployeeOverview* overview,
                               bool offline);
};

enum class EmployeeTab { Home, Staff, Attendance, Menu, Commissary, Account };

// The tabs in their order.
QList<EmployeeTab> employeeTabs(const EmployeeTabRules& rules);
// The tab's label in the language of the moment.
QString employeeTabLabel(EmployeeTab tab);

// The tab bodies, one shown at a time; hidden ones keep their state. The menu administration
// and the commissary exist only while their tab is shown, keyed by the store, so leaving the
// tab or switching the store builds them anew.
class EmployeeViewsStack : public QStackedWidget {
    Q_OBJECT
public:
    struct Args {
        int shownIndex = 0;
        std::optional<EmployeeOverview> overview;
        MobileSession session;
        std::optional<MobileAuthApi> api; // bound to the validated origin; none when refused
        bool offline = false;
        bool switchingStore = false;
        std::function<void()> onSignOut;
        std::function<void(qint64)> onSwitchStore;
        std::function<void(QString)> onRequestPhoneChange;
        std::function<void(QString, QString)> onUploadDocument;
        std::function<void()> onChangeLanguage;
        std::function<void()> onChangeAppearance;
        std::function<void()> onCapture;
        std::function<void()> onRefresh;
        int pendingCount = 0;
        std::function<void(std::optional<qint64>)> onPendingCount;
        // The stores behind the workspace's cache (pages that keep secrets of their own, the
        // remembered camera permission); empty when the cache is not the secure one.
        StorageOptions storage;
    };

    explicit EmployeeViewsStack(QWidget* parent = nullptr);
    void update(Args args);

    // The body of a tab, or none when that tab does not exist.
    QWidget* body(EmployeeTab tab) const;
    const Args& args() const { return args_; }

private:
    QWidget* build(EmployeeTab tab);
    AccountView::Args accountArgs() const;
    QUrl origin() const;
    AttendanceView::Args attendanceArgs() const;

    Args args_;
    QMap<EmployeeTab, QPointer<QWidget>> bodies_;
    // What the menu and commissary bodies were built for ("" for the empty stand-in).
    QMap<EmployeeTab, QString> keys_;
};
