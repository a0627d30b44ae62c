/*
 * Builds a sideways-scrolling strip of pills, picked once in the constructor from the session's
 * role flags and the optional review count. A tap runs the callback stored in its ActionPill,
 * which either calls a handler from args_ or creates a page and gives it to push(). These
 * callbacks capture the bar and read args_ at tap time, so args_ has to stay intact as long as the
 * pills live. The set of pills is not worked out again later; another role or count needs a new
 * bar.
 */
#include "employee/quick_actions_bar.h"

#include "app/page_navigator.h"
#include "attendance/device/device_setup_screen.h"
#include "attendance/optical_scan_screen.h"
#include "design_system/count_badge.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "l10n/app_tr.h"
#include "security/security_screen.h"
#include "station/station_setup_screen.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>

namespace {

constexpr QRgb kStaffColor = 0xFF0EA5E9;
constexpr QRgb kApprovalsColor = 0xFF8B5CF6;
constexpr QRgb kSecurityColor = 0xFFEF4444;
constexpr QRgb kStationColor = 0xFFF59E0B;
constexpr QRgb kCaptureColor = 0xFF10B981;
constexpr QRgb kDeviceColor = 0xFF6366F1;
constexpr QRgb kLinkColor = 0xFF14B8A6;

// A session without a role gives a string that equals none of the compared role names, so it can
// pass the checks below only through its flags.
QString lowerRole(const MobileSession& session) {
    return session.role ? session.role->toLower() : QString();
}

} // namespace

// A count below 1 is stored as none, which keeps badgeCount() and badge() in agreement: 0 gives
// neither, 1 gives both.
ActionPill::ActionPill(const QString& icon, const QString& label, const QColor& color,
                       std::optional<qint64> badgeCount, std::function<void()> onTap,
                       QWidget* parent)
    : GlassCard(parent)
    , color_(color)
    , badgeCount_(badgeCount && *badgeCount >= 1 ? badgeCount : std::nullopt)
    , onTap_(std::move(onTap)) {
    setClickable(true);
    setRadius(20);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 14, 6);
    row->setSpacing(8);
    auto* iconBox = new QWidget(this);
    iconBox->setFixedSize(30, 30);
    icon_ = new KitIconView(icon, 13, iconBox);
    icon_->setGeometry(0, 0, 30, 30);
    if (badgeCount_) {
        // The count is capped while still 64 bits wide, so the narrowing to int cannot overflow:
        // 5000000000 reaches the badge as 1000, while badgeCount() still returns the full number.
        badge_ = new CountBadge(int(qMin<qint64>(*badgeCount_, 1000)), iconBox);
        badge_->setObjectName(QStringLiteral("ActionPillBadge"));
        const QSize size = badge_->sizeHint();
        // Puts the badge's right edge 4 pixels past the 30-pixel icon: a badge 18 wide starts at
        // 30 - 18 + 4 = 16 and ends at 34. A child is clipped to its parent, hence the widening of
        // iconBox to 34 below.
        badge_->setGeometry(30 - size.width() + 4, -2, size.width(), size.height());
        badge_->raise();
        iconBox->setFixedSize(34, 30);
    }
    row->addWidget(iconBox, 0, Qt::AlignVCenter);
    label_ = new QLabel(label, this);
    label_->setTextFormat(Qt::PlainText);
    QFont font = label_->font();
    font.setWeight(QFont::DemiBold);
    label_->setFont(font);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    connect(this, &GlassCard::clicked, this, [this] {
        if (onTap_)
            onTap_();
    });
    // Must come after icon_ is created, since refreshColors() uses it without a check.
    refreshColors();
}

QString ActionPill::label() const {
    return label_->text();
}

void ActionPill::changeEvent(QEvent* event) {
    GlassCard::changeEvent(event);
    // The icon's colours are computed from the theme rather than inherited, so they have to be
    // worked out again when the palette changes.
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

void ActionPill::refreshColors() {
    const KaveloraTheme& theme = themeFor(this);
    // color_ keeps the colour as it was given and is adapted afresh on each call, so repeated
    // theme switches do not build on an already adapted colour.
    const QColor c = followTheme(color_, theme);
    icon_->setColor(c);
    icon_->setBox(30, KaveloraTheme::withOpacity(c, theme.dark() ? 0.25 : 0.14), -1);
}

// The pill is returned without a parent, so the caller has to give it one or delete it.
ActionPill* actionPill(const QString& icon, const QString& label, const QColor& color,
                       std::optional<qint64> badgeCount, std::function<void()> onTap) {
    return new ActionPill(icon, label, color, badgeCount, std::move(onTap));
}

bool QuickActionsBar::isManagerLike(const MobileSession& session) {
    // The role is compared as a whole word after lower-casing: "Owner" passes, "co-owner" does
    // not. A platform administrator passes whatever the role says.
    const QString role = lowerRole(session);
    return session.isPlatformAdmin || role == QLatin1String("owner") ||
           role == QLatin1String("admin") || role == QLatin1String("manager") ||
           role == QLatin1String("supervisor");
}

// Everyone who is manager-like passes here too; a kiosk is accepted through either its flag or its
// role.
bool QuickActionsBar::hasStationAccess(const MobileSession& session) {
    return isManagerLike(session) || session.isKiosk ||
           lowerRole(session) == QLatin1String("kiosk");
}

QuickActionsBar::QuickActionsBar(Args args, QWidget* parent)
    : QScrollArea(parent)
    , args_(std::move(args)) {
    setObjectName(QStringLiteral("QuickActionsBar"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);

    const KaveloraTheme& theme = themeFor(this);
    const bool manager = isManagerLike(args_.session);
    // This helper captures locals by reference and is valid only inside the constructor. The onTap
    // callbacks outlive it, so they capture nothing but the bar itself.
    const auto add = [&](const char* name, const QString& icon, const QString& label,
                         const QColor& color, std::optional<qint64> badge,
                         std::function<void()> onTap) {
        ActionPill* pill = actionPill(icon, label, color, badge, std::move(onTap));
        pill->setObjectName(QString::fromLatin1(name));
        // From here the strip owns the pill; pills_ only points to it.
        pill->setParent(strip);
        row->addWidget(pill);
        pills_.append(pill);
    };

    // Tests whether a count was given, not its size: with 0 the pill is added without a badge,
    // with none there is no pill at all.
    if (args_.reviewsCount)
        add("QuickActionReviews", QStringLiteral("clipboard_check"),
            appTr(QStringLiteral("مراجعات الحضور"), QStringLiteral("Attendance reviews")),
            theme.primary, args_.reviewsCount, [this] {
                // The handlers are optional, and calling an empty std::function throws, so a tap
                // with no handler set does nothing.
                if (args_.onAttendanceReviews)
                    args_.onAttendanceReviews();
            });
    if (manager) {
        add("QuickActionStaff", QStringLiteral("group"),
            appTr(QStringLiteral("الموظفين"), QStringLiteral("Staff")),
            QColor::fromRgba(kStaffColor), std::nullopt, [this] {
                if (args_.onStaff)
                    args_.onStaff();
            });
        add("QuickActionApprovals", QStringLiteral("clipboard_check"),
            appTr(QStringLiteral("طلبات الاعتماد"), QStringLiteral("Approvals")),
            QColor::fromRgba(kApprovalsColor), std::nullopt, [this] {
                if (args_.onApprovals)
                    args_.onApprovals();
            });
        add("QuickActionSecurity", QStringLiteral("shield"),
            appTr(QStringLiteral("مركز الأمان"), QStringLiteral("Security")),
            QColor::fromRgba(kSecurityColor), std::nullopt,
            [this] { push(new SecurityScreen(args_.session)); });
    }
    if (hasStationAccess(args_.session))
        add("QuickActionStation", QStringLiteral("storefront"),
            appTr(QStringLiteral("محطة الحضور"), QStringLiteral("Station Key")),
            QColor::fromRgba(kStationColor), std::nullopt, [this] {
                // The pill is shown even without an api. The check has to come before the
                // dereference below, and a tap then only leaves a log line.
                if (!args_.api) {
                    qDebug().noquote() << "[QuickActionsBar] station setup error: no origin";
                    return;
                }
                push(new StationSetupScreen(*args_.api, args_.session, args_.storage));
            });
    add("QuickActionCapture", QStringLiteral("qr_code"),
        appTr(QStringLiteral("الحضور أوفلاين"), QStringLiteral("Offline Scan")),
        QColor::fromRgba(kCaptureColor), std::nullopt, [this] {
            if (args_.onCapture)
                args_.onCapture();
        });
    add("QuickActionDevice", QStringLiteral("smartphone"),
        appTr(QStringLiteral("اعتماد جهازي"), QStringLiteral("Device Setup")),
        QColor::fromRgba(kDeviceColor), std::nullopt, [this] {
            if (!args_.api) {
                qDebug().noquote() << "[QuickActionsBar] device setup error: no origin";
                return;
            }
            push(new DeviceSetupScreen(*args_.api, args_.session, args_.storage));
        });
    add("QuickActionScanLink", QStringLiteral("link"),
        appTr(QStringLiteral("مسح Tuvani Link"), QStringLiteral("Scan Link")),
        QColor::fromRgba(kLinkColor), std::nullopt, [this] {
            OpticalScanOptions options;
            options.session = args_.session;
            push(new OpticalScanScreen(std::move(options)));
        });
    // Takes up the spare width when the view is wider than the pills, which would otherwise be
    // spread along the row.
    row->addStretch(1);
    setWidget(strip);
    // setWidget turns the strip's fill on; the page is to show behind the pills.
    strip->setAutoFillBackground(false);
    // Measured only now because the strip's height depends on its pills. Room for the scroll bar
    // is always included, so its appearance does not cut into them: a strip of 46 and a bar of 14
    // give 60.
    setFixedHeight(strip->sizeHint().height() + horizontalScrollBar()->sizeHint().height());
}

// Returns null for a pill that the role or the missing count left out, so callers must check the
// result.
ActionPill* QuickActionsBar::pill(const QString& objectName) const {
    for (ActionPill* p : pills_)
        if (p->objectName() == objectName)
            return p;
    return nullptr;
}

// Takes ownership of a page made without a parent. If no navigator is found, nobody else would
// free the page, so it is deleted here.
void QuickActionsBar::push(QWidget* page) {
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator) {
        delete page;
        return;
    }
    navigator->push(page);
}
