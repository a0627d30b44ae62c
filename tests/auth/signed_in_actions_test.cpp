// The signed-in hub: role labels, who gets the manager entries, what each entry opens, and
// the sign-out that first closes every page the hub opened.
#include "app/page_navigator.h"
#include "approvals/approvals_screen.h"
#include "attendance/device/device_setup_screen.h"
#include "auth/action_tile_item.h"
#include "auth/signed_in_actions.h"
#include "design_system/kit_button.h"
#include "design_system/kit_test_support.h"
#include "design_system/kit_icon_view.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "security/security_screen.h"
#include "staff/staff_directory_screen.h"
#include "station/station_setup_screen.h"
#include "support/app_harness.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace harness;

namespace {

MobileSession session(std::optional<QString> role, bool platformAdmin = false) {
    MobileSession s;
    s.token = QStringLiteral("hub-token");
    s.name = QStringLiteral("Omar");
    s.userId = 12;
    s.role = std::move(role);
    s.isPlatformAdmin = platformAdmin;
    return s;
}

const QUrl kOrigin(QStringLiteral("https://hub.kavlora.test"));

struct Hub {
    PageNavigator navigator;
    QWidget* home = new QWidget;
    SignedInActions* hub = nullptr;
    int signOuts = 0;

    Hub(const MobileSession& s, bool busy = false) {
        hub = new SignedInActions(
            MobileAuthApi(kOrigin), s, busy, [this] { ++signOuts; },
            std::make_shared<SecureEmployeeLocalStore>(StorageOptions{}), home);
        navigator.setHome(home);
        navigator.resize(600, 900);
        navigator.show();
    }
    QStringList tiles() const {
        QStringList names;
        for (auto* tile : hub->findChildren<ActionTileItem*>())
            names << tile->objectName();
        return names;
    }
    ActionTileItem* tile(const QString& name) const {
        return hub->findChild<ActionTileItem*>(name);
    }
};

} // namespace

TEST(SignedInActions, RoleLabels) {
    setAppLanguage(QStringLiteral("en"));
    struct Case {
        std::optional<QString> role;
        bool platformAdmin;
        const char* label;
    };
    const Case cases[] = {
        {QStringLiteral("staff"), true, "Platform Admin & Owner"},
        {QStringLiteral("OWNER"), false, "Owner & General Manager"},
        {QStringLiteral("Manager"), false, "General Manager"},
        {QStringLiteral("supervisor"), false, "Shift Supervisor"},
        {QStringLiteral("cashier"), false, "Cashier"},
        {QStringLiteral("kitchen"), false, "Kitchen Staff"},
        {QStringLiteral("staff"), false, "Staff Member"},
        {QStringLiteral("Night Baker"), false, "Night Baker"},
        {std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SignedInActions::roleLabel(session(c.role, c.platformAdmin)), c.label);
    }
    setAppLanguage(QStringLiteral("ar"));
    EXPECT_EQ(SignedInActions::roleLabel(session(QStringLiteral("Owner"))),
              QStringLiteral("المالك والمدير العام"));
}

// A Latin name in the right-to-left header keeps to the same edge as the Arabic role line.
TEST(SignedInActions, HeaderTextsKeepToTheReadingEdge) {
    for (const char* language : {"ar", "ur", "en"}) {
        SCOPED_TRACE(language);
        setAppLanguage(QString::fromLatin1(language));
        kittest::applyTheme(ThemeMode::Light, QString::fromLatin1(language));
        Hub hub(session(QStringLiteral("owner")));
        waitUntil([&] { return hub.hub->isVisible(); });
        auto* name = hub.hub->findChild<QLabel*>(QStringLiteral("SignedInName"));
        auto* role = hub.hub->findChild<QLabel*>(QStringLiteral("SignedInRole"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(role, nullptr);
        const kittest::Extent nameInk = kittest::textExtentOf(name);
        const kittest::Extent roleInk = kittest::textExtentOf(role);
        ASSERT_FALSE(nameInk.isEmpty());
        ASSERT_FALSE(roleInk.isEmpty());
        const int nameAt = name->mapTo(hub.hub, QPoint(0, 0)).x();
        const int roleAt = role->mapTo(hub.hub, QPoint(0, 0)).x();
        if (layoutDirectionForLanguage(QString::fromLatin1(language)) == Qt::RightToLeft) {
            EXPECT_LE(name->width() - 1 - nameInk.right, 3);
            EXPECT_LE(std::abs(nameAt + nameInk.right - (roleAt + roleInk.right)), 3);
        } else {
            EXPECT_LE(nameInk.left, 3);
            EXPECT_LE(std::abs(nameAt + nameInk.left - (roleAt + roleInk.left)), 3);
        }
    }
    setAppLanguage(QStringLiteral("ar"));
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
}

TEST(SignedInActions, ManagerEntriesFollowTheExactRole) {
    const QStringList everyone = {"HubEmployee", "HubOffline", "HubDevice", "HubStation"};
    const QStringList managers = everyone + QStringList{"HubStaff", "HubApprovals", "HubSecurity"};
    struct Case {
        std::optional<QString> role;
        bool platformAdmin;
        QStringList tiles;
    };
    const Case cases[] = {
        {QStringLiteral("owner"), false, managers}, {QStringLiteral("manager"), false, managers},
        {QStringLiteral("Owner"), false, everyone}, {QStringLiteral("MANAGER"), false, everyone},
        {QStringLiteral("staff"), false, everyone}, {std::nullopt, false, everyone},
        {QStringLiteral("staff"), true, managers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role.value_or("(none)").toStdString());
        Hub hub(session(c.role, c.platformAdmin));
        EXPECT_EQ(hub.tiles(), c.tiles);
        EXPECT_TRUE(hub.tile("HubEmployee")->isHighlighted());
        EXPECT_FALSE(hub.tile("HubDevice")->isHighlighted());
        EXPECT_FALSE(hub.tile("HubOffline")->hasAction());
        // Without an action it is inert: no focus, no chevron, the plain cursor.
        EXPECT_EQ(hub.tile("HubOffline")->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(hub.tile("HubOffline")->chevron()->isVisibleTo(hub.tile("HubOffline")));
        EXPECT_EQ(hub.tile("HubOffline")->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(hub.tile("HubDevice")->focusPolicy(), Qt::StrongFocus);
    }
}

TEST(SignedInActions, EntriesOpenTheirPagesForTheHubOrigin) {
    Hub hub(session(QStringLiteral("owner")));
    const auto open = [&](const char* name) -> QWidget* {
        hub.navigator.popUntil(hub.home);
        tap(hub.tile(QString::fromLatin1(name)));
        return hub.navigator.depth() == 2 ? hub.navigator.top() : nullptr;
    };

    auto* device = qobject_cast<DeviceSetupScreen*>(open("HubDevice"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->api().origin(), kOrigin);
    auto* station = qobject_cast<StationSetupScreen*>(open("HubStation"));
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->api().origin(), kOrigin);
    EXPECT_FALSE(station->isKioskMode());
    auto* staff = qobject_cast<StaffDirectoryScreen*>(open("HubStaff"));
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->origin(), kOrigin);
    EXPECT_FALSE(staff->isEmbedded());
    auto* approvals = qobject_cast<ApprovalsScreen*>(open("HubApprovals"));
    ASSERT_NE(approvals, nullptr);
    EXPECT_EQ(approvals->baseAddress(), kOrigin);
    auto* security = qobject_cast<SecurityScreen*>(open("HubSecurity"));
    ASSERT_NE(security, nullptr);
    EXPECT_EQ(security->session().token, "hub-token");
    auto* shell = qobject_cast<EmployeeShell*>(open("HubEmployee"));
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(shell->api().has_value());
    EXPECT_EQ(shell->api()->origin(), kOrigin);
    EXPECT_FALSE(shell->hasIdentityStore());
    EXPECT_FALSE(shell->hasSessionChanged());
    EXPECT_FALSE(shell->hasLanguageAction());
    EXPECT_FALSE(shell->hasCapture());

    EXPECT_EQ(open("HubOffline"), nullptr);
}

TEST(SignedInActions, SignOutClosesThePagesAboveFirst) {
    Hub hub(session(QStringLiteral("manager")));
    tap(hub.tile("HubEmployee"));
    auto* shell = qobject_cast<EmployeeShell*>(hub.navigator.top());
    ASSERT_NE(shell, nullptr);
    hub.navigator.push(new QLabel("opened inside the workspace"));
    ASSERT_EQ(hub.navigator.depth(), 3);

    shell->signOut();
    EXPECT_EQ(hub.navigator.depth(), 1);
    EXPECT_EQ(hub.signOuts, 1);

    tap(hub.tile("HubSecurity"));
    hub.hub->signOutButton()->click();
    EXPECT_EQ(hub.navigator.depth(), 1);
    EXPECT_EQ(hub.signOuts, 2);
}

TEST(SignedInActions, NothingReactsWhileBusy) {
    Hub hub(session(QStringLiteral("owner")), true);
    EXPECT_FALSE(hub.hub->signOutButton()->isEnabled());
    for (auto* tile : hub.hub->findChildren<ActionTileItem*>()) {
        SCOPED_TRACE(tile->objectName().toStdString());
        EXPECT_TRUE(tile->isBusy());
        tap(tile);
    }
    hub.hub->signOutButton()->click();
    EXPECT_EQ(hub.navigator.depth(), 1);
    EXPECT_EQ(hub.signOuts, 0);
}
