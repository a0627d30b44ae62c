/*
 * Builds the column shown to a signed-in session: a header card with the name, role line and
 * sign-out button, then a tile for each place the session may open. The constructor lays
 * everything out once from the values it is given, so a changed session, language or busy flag
 * needs a new widget. A tile looks up the navigator when it is tapped and pushes a freshly made
 * page. The header button and the employee workspace share one way out, which closes the pages
 * above before it calls the caller's sign-out.
 */
#include "auth/signed_in_actions.h"

#include "app/page_navigator.h"
#include "approvals/approvals_screen.h"
#include "attendance/device/device_setup_screen.h"
#include "auth/action_tile_item.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"
#include "security/security_screen.h"
#include "staff/staff_directory_screen.h"
#include "station/station_setup_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Closes every page above the sign-in screen's own, then signs out. Holds no pointer to the
// hub: the hub is rebuilt while the pages it opened stay open.
std::function<void()> hubSignOut(QWidget* hub, std::function<void()> onSignOut) {
    // Both lookups happen now, while the hub is alive; the QPointers turn null if the navigator or
    // the page is destroyed before the returned action runs.
    PageNavigator* navigator = PageNavigator::of(hub);
    const QPointer<PageNavigator> nav(navigator);
    const QPointer<QWidget> page(navigator ? navigator->pageOf(hub) : nullptr);
    return [nav, page, onSignOut = std::move(onSignOut)] {
        // When either is gone the popping is skipped, but the sign-out below still runs.
        if (nav && page)
            nav->popUntil(page);
        // Calling an empty std::function throws, so a hub made without a callback only closes the
        // pages.
        if (onSignOut)
            onSignOut();
    };
}

} // namespace

// The administrator flag wins over the role: an administrator whose role is "cashier" still reads
// as platform admin. A session with neither gets an empty line.
QString SignedInActions::roleLabel(const MobileSession& session) {
    if (session.isPlatformAdmin)
        return appTr(QStringLiteral("إدارة المنصة المركزية والمالك"),
                     QStringLiteral("Platform Admin & Owner"));
    if (!session.role)
        return {};
    // Lower-cased for the label only. "Manager" gets the manager label here, while
    // hasManagerRights compares the exact spelling and does not count it.
    const QString role = session.role->toLower();
    if (role == QLatin1String("owner"))
        return appTr(QStringLiteral("المالك والمدير العام"),
                     QStringLiteral("Owner & General Manager"));
    if (role == QLatin1String("manager"))
        return appTr(QStringLiteral("المدير العام"), QStringLiteral("General Manager"));
    if (role == QLatin1String("supervisor"))
        return appTr(QStringLiteral("مشرف وردية"), QStringLiteral("Shift Supervisor"));
    if (role == QLatin1String("cashier"))
        return appTr(QStringLiteral("أمين صندوق"), QStringLiteral("Cashier"));
    if (role == QLatin1String("kitchen"))
        return appTr(QStringLiteral("فريق المطبخ"), QStringLiteral("Kitchen Staff"));
    if (role == QLatin1String("staff"))
        return appTr(QStringLiteral("عضو في الفريق"), QStringLiteral("Staff Member"));
    // An unknown role is shown in its original spelling, not the lower-cased copy.
    return *session.role;
}

// Comparing optionals covers the missing role too: an empty one equals neither value, so the
// result is false without a separate check.
bool SignedInActions::hasManagerRights(const MobileSession& session) {
    return session.isPlatformAdmin || session.role == std::optional(QStringLiteral("owner")) ||
           session.role == std::optional(QStringLiteral("manager"));
}

SignedInActions::SignedInActions(MobileAuthApi api, MobileSession session, bool busy,
                                 std::function<void()> onSignOut,
                                 std::shared_ptr<EmployeeLocalStore> localStore, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SignedInActions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const KaveloraTheme& theme = themeFor(this);

    auto* header = new GlassCard(this);
    header->setObjectName(QStringLiteral("SignedInHeader"));
    header->setRadius(20);
    // Made without a parent; addLayout further down hands it to the card's layout, which then owns
    // it.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* avatar = new KitIconView(QStringLiteral("person"), 24, header);
    avatar->setColor(theme.primary);
    avatar->setBox(48, KaveloraTheme::withOpacity(theme.primary, 0.15), -1);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(session.name, header);
    name->setObjectName(QStringLiteral("SignedInName"));
    // QLabel guesses the format by default, so a name containing markup would be rendered as rich
    // text. Plain text shows it as typed.
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    // A Latin name keeps to the same edge as the Arabic role line under it.
    alignToReading(name);
    auto* role = new QLabel(roleLabel(session), header);
    role->setObjectName(QStringLiteral("SignedInRole"));
    // The same holds here, because an unknown role reaches the label unchanged.
    role->setTextFormat(Qt::PlainText);
    QFont small = role->font();
    small.setPixelSize(12);
    role->setFont(small);
    QPalette muted = role->palette();
    muted.setColor(QPalette::WindowText, theme.onSurfaceMuted);
    role->setPalette(muted);
    alignToReading(role);
    texts->addWidget(name);
    texts->addWidget(role);
    // The stretch gives the texts all spare width, which keeps the button at the far edge.
    row->addLayout(texts, 1);
    signOut_ = new KitButton(appTr(QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out")),
                             ButtonVariant::Text, {}, header);
    signOut_->setObjectName(QStringLiteral("SignedInSignOut"));
    signOut_->setEnabled(!busy);
    row->addWidget(signOut_, 0, Qt::AlignVCenter);
    header->contentLayout()->addLayout(row);
    column->addWidget(header);

    // The sign-out action is made at the click, not here: during construction the widget may not
    // yet sit under a navigator, and the lookup would find none to pop.
    connect(signOut_, &QPushButton::clicked, this,
            [this, onSignOut] { hubSignOut(this, onSignOut)(); });

    const QUrl origin = api.origin();
    // Tile actions are stored as std::function, so they watch the hub through this pointer instead
    // of holding a bare this.
    const QPointer<QWidget> self(this);
    // Wraps a page factory into a tile action. The factory runs only once a navigator is found, so
    // no page is created without someone to take it.
    const auto open = [self](std::function<QWidget*()> make) {
        return [self, make = std::move(make)] {
            if (PageNavigator* navigator = self ? PageNavigator::of(self) : nullptr)
                navigator->push(make());
        };
    };
    // Reached only through open, which has just tested self, so hubSignOut receives a live hub.
    // The action it returns then outlives the hub, as the workspace may.
    const auto workspace = [self, session, origin, localStore, onSignOut]() -> QWidget* {
        // Optional, so that a failing constructor leaves it empty and the workspace still opens.
        std::optional<EmployeeApi> employeeApi;
        try {
            employeeApi.emplace(origin);
        } catch (const std::exception& error) {
            // The workspace then makes its own client for the session.
            qDebug().noquote() << "[SignedInActions] employee client error:" << error.what();
        }
        return new EmployeeShell(session, hubSignOut(self, onSignOut), employeeApi, localStore);
    };

    // The texts stay plain char pointers until a tile is built. A set managers flag limits the
    // entry to sessions with manager rights, and name becomes the tile's object name.
    struct Entry {
        const char* icon;
        const char* arabicTitle;
        const char* englishTitle;
        const char* arabicSubtitle;
        const char* englishSubtitle;
        std::function<void()> action;
        bool highlighted;
        bool managers;
        const char* name;
    };
    // The order here is the order on screen. Each action captures copies, since it runs long after
    // the constructor has returned.
    const Entry entries[] = {
        {"dashboard", "لوحة الموظف", "Enter as Employee", "الورديات وسجل الحضور",
         "Shifts and attendance records", open(workspace), true, false, "HubEmployee"},
        // Offline capture needs a store id of 1 or more, which a hub session never has.
        {"qr_scanner",
         "الحضور والانصراف أوفلاين",
         "Offline Attendance",
         "مسح رمز المحطة فورياً",
         "Instant offline station scan",
         {},
         false,
         false,
         "HubOffline"},
        {"smartphone", "اعتماد جهاز الحضور", "Attendance device approval",
         "ربط هذا الجهاز بالمؤسسة", "Authorize this mobile device",
         open([api, session, localStore] {
             return new DeviceSetupScreen(api, session, storageBehind(localStore));
         }),
         false, false, "HubDevice"},
        {"storefront", "إعداد محطة الحضور", "Station Setup", "توليد مفتاح المحطة وعرض الرمز",
         "Provision station key & visual", open([api, session, localStore] {
             return new StationSetupScreen(api, session, storageBehind(localStore));
         }),
         false, false, "HubStation"},
        {"badge", "دليل وإدارة الموظفين", "Staff Directory", "عرض كادر الفروع وتحديث الرتب",
         "Browse staff, roles & affiliations",
         open([session, origin] { return new StaffDirectoryScreen(session, origin, false); }),
         false, true, "HubStaff"},
        {"approval", "طلبات الاعتماد", "Approvals", "مراجعة الأجهزة والبيانات والورديات",
         "Approve devices, profiles & shifts",
         open([session, origin] { return new ApprovalsScreen(session, origin); }), false, true,
         "HubApprovals"},
        {"shield", "مركز الأمان والسياسات", "Security Center", "إدارة التنبيهات والصلاحيات",
         "Security alerts & policy governance",
         open([session] { return new SecurityScreen(session); }), false, true, "HubSecurity"},
    };
    // Worked out once for the whole list. A cashier gets the four entries without the managers
    // flag; an owner, manager or administrator gets all seven.
    const bool manager = hasManagerRights(session);
    for (const Entry& entry : entries) {
        if (entry.managers && !manager)
            continue;
        // Titles and subtitles are decoded as UTF-8 because they hold Arabic; icon and object
        // names are ASCII, for which Latin-1 is enough.
        auto* tile = new ActionTileItem(
            QString::fromLatin1(entry.icon),
            appTr(QString::fromUtf8(entry.arabicTitle), QString::fromUtf8(entry.englishTitle)),
            appTr(QString::fromUtf8(entry.arabicSubtitle),
                  QString::fromUtf8(entry.englishSubtitle)),
            entry.action, busy, entry.highlighted, this);
        tile->setObjectName(QString::fromLatin1(entry.name));
        column->addWidget(tile);
    }
}
