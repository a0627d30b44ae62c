/*
 * Shows four figures on the home page, chosen by who is looking: platform administrators, those
 * who run a store, or the rest of the staff. setFor() picks the set in the constructor, and one
 * builder then makes the heading and passes four tile descriptions to tileGrid(), which creates
 * the cards and appends them to tiles_. Figures come from the overview's aggregate when it has
 * one; some counts fall back to the overview's own lists. A tile is clickable only if its
 * description carries a function.
 */
#include "employee/home_role_stats_view.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Compared exactly, letter case included: "Owner" does not match "owner". A missing role matches
// nothing.
bool isRole(const std::optional<QString>& role, std::initializer_list<const char*> roles) {
    if (!role)
        return false;
    for (const char* r : roles)
        if (*role == QLatin1String(r))
            return true;
    return false;
}

// Gives plain digits without grouping and regardless of the locale: 1250 becomes "1250".
QString count(qint64 n) {
    return QString::number(n);
}

// A heading row: an icon and the bold title, and room at the far end.
QHBoxLayout* headingRow(QWidget* parent, const QString& icon, const QColor& color, QLabel** title,
                        const QString& text) {
    // The row has no parent layout yet; the caller must add it to one. The new label is also
    // handed back through title, so the caller can read its text later.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* glyph = new KitIconView(icon, 20, parent);
    // An invalid colour leaves the icon with the one it already has.
    if (color.isValid())
        glyph->setColor(color);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    *title = new QLabel(text, parent);
    (*title)->setTextFormat(Qt::PlainText);
    (*title)->setObjectName(QStringLiteral("HomeStatsTitle"));
    QFont bold = (*title)->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    (*title)->setFont(bold);
    alignToReading(*title);
    // The title takes all the spare width, which pushes anything the caller appends, such as the
    // on-duty pill, to the far end.
    row->addWidget(*title, 1);
    return row;
}

// What one tile shows and does. An empty action makes a tile that only displays its value.
struct TileSpec {
    QString label;
    QString value;
    QString icon;
    std::function<void()> action;
};

// Two rows of two equal tiles.
QGridLayout* tileGrid(QWidget* parent, const QList<TileSpec>& specs, QList<StatGlassCard*>& out) {
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    for (int i = 0; i < specs.size(); ++i) {
        auto* tile = new StatGlassCard(specs[i].label, specs[i].value, specs[i].icon, parent);
        tile->setAction(specs[i].action);
        // Fills row by row: indexes 0 and 1 go to the first row, 2 and 3 to the second. The order
        // of the descriptions is therefore the order on screen.
        grid->addWidget(tile, i / 2, i % 2);
        // Appends without clearing, so the list passed in should be empty if it is to hold this
        // grid alone.
        out.append(tile);
    }
    // Equal stretch gives both columns the same share of the spare width, whatever the length of
    // their labels.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return grid;
}

} // namespace

StatGlassCard::StatGlassCard(const QString& label, const QString& value, const QString& icon,
                             QWidget* parent)
    : GlassCard(parent) {
    setObjectName(QStringLiteral("StatGlassCard"));
    setPadding(14);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(6);
    icon_ = new KitIconView(icon, 18, this);
    column->addWidget(icon_, 0, Qt::AlignLeading);
    value_ = new QLabel(value, this);
    value_->setTextFormat(Qt::PlainText);
    value_->setObjectName(QStringLiteral("StatValue"));
    QFont big = value_->font();
    big.setPixelSize(22);
    big.setBold(true);
    value_->setFont(big);
    alignToReading(value_);
    column->addWidget(value_);
    label_ = new QLabel(label, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setObjectName(QStringLiteral("StatLabel"));
    label_->setWordWrap(true);
    QFont small = label_->font();
    small.setPixelSize(12);
    label_->setFont(small);
    alignToReading(label_);
    column->addWidget(label_);
    // Has to come last, as it colours the icon and the label created above.
    refreshColors();
}

QString StatGlassCard::label() const {
    return label_->text();
}
QString StatGlassCard::value() const {
    return value_->text();
}
QString StatGlassCard::iconName() const {
    return icon_->iconName();
}

// Can be called repeatedly: the new function replaces the old one, and an empty one makes the card
// unclickable again.
void StatGlassCard::setAction(std::function<void()> action) {
    action_ = std::move(action);
    setClickable(bool(action_));
    // Drops the connection of an earlier call. Without this, a second call would leave two
    // connections and one click would run the new action twice. Connections from the signal to
    // other receivers are untouched.
    disconnect(this, &GlassCard::clicked, this, nullptr);
    if (action_)
        connect(this, &GlassCard::clicked, this, [this] {
            // The function is read at the moment of the click, not captured when connecting, so
            // the test guards against one that has been emptied since.
            if (action_)
                action_();
        });
}

void StatGlassCard::changeEvent(QEvent* event) {
    GlassCard::changeEvent(event);
    // The colours were worked out from the theme and set as fixed values, so they do not follow a
    // light or dark switch by themselves and must be computed again.
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

void StatGlassCard::refreshColors() {
    const KaveloraTheme& theme = themeFor(this);
    icon_->setColor(theme.primary);
    // The tint behind the icon is stronger on a dark theme, 0.25 against 0.12.
    icon_->setBox(34, KaveloraTheme::withOpacity(theme.primary, theme.dark() ? 0.25 : 0.12), 10);
    setTextColor(label_, KaveloraTheme::withOpacity(theme.onSurface, 0.65));
}

// The number is put in after the language is chosen, so each text places it where it needs to: 3
// gives "🟢 3 on duty" in English.
QString HomePlatformStats::onDutyText(qint64 n) {
    return appTr(QStringLiteral("🟢 %1 على العمل"), QStringLiteral("🟢 %1 on duty"))
        .arg(leftToRightRun(count(n)));
}

HomePlatformStats::HomePlatformStats(const EmployeeOverview& overview,
                                     std::function<void()> openStaff,
                                     std::function<void()> openApprovals,
                                     std::function<void()> openStorePicker, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("HomePlatformStats"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QHBoxLayout* heading =
        headingRow(this, QStringLiteral("crown"), QColor::fromRgba(KitColors::amber), &title_,
                   appTr(QStringLiteral("إحصائيات المنصة المركزية"),
                         QStringLiteral("Platform Executive Stats")));
    const std::optional<EmployeeAggregated>& aggregated = overview.aggregated;
    // A missing aggregate counts as nobody on duty. The pill is made only for a positive number,
    // so a zero is never shown.
    const qint64 onDuty = aggregated ? aggregated->on_duty_count : 0;
    if (onDuty > 0) {
        onDuty_ = new StatusPill(onDutyText(onDuty), QColor::fromRgba(KitColors::green), {}, this);
        onDuty_->setObjectName(QStringLiteral("HomeOnDutyPill"));
        heading->addWidget(onDuty_, 0, Qt::AlignVCenter);
    }
    column->addLayout(heading);
    // Without an aggregate the tiles are still built, from default-constructed figures, so the
    // grid keeps its four places.
    const EmployeeAggregated figures = aggregated.value_or(EmployeeAggregated{});
    // Only the store count has a substitute: with no aggregate and three stores in the overview's
    // list, the tile shows 3.
    const qint64 stores = aggregated ? figures.total_stores : overview.stores.size();
    column->addLayout(
        tileGrid(this,
                 {{appTr(QStringLiteral("إجمالي المتاجر"), QStringLiteral("Active Stores")),
                   count(stores), QStringLiteral("storefront"), std::move(openStorePicker)},
                  {appTr(QStringLiteral("إجمالي الكادر"), QStringLiteral("Total Staff")),
                   count(figures.total_employees), QStringLiteral("group"), std::move(openStaff)},
                  {HomeRoleStatsView::todaysShiftsLabel(appLanguage() == QLatin1String("ar")),
                   count(figures.today_shifts_count),
                   QStringLiteral("calendar_day"),
                   {}},
                  {appTr(QStringLiteral("طلبات الاعتماد"), QStringLiteral("Approvals")),
                   count(figures.pending_approvals_count), QStringLiteral("shield"),
                   std::move(openApprovals)}},
                 tiles_));
}

// The order of the tests matters: a platform administrator who also has the role "owner" gets the
// platform set. The session's role is checked against the longer list, the overview's only for
// owner and admin. So "manager" in the session gives the store set, while "manager" in the
// overview alone gives the personal one.
HomeRoleStatsView::Set HomeRoleStatsView::setFor(const EmployeeOverview& overview,
                                                 const MobileSession& session) {
    if (session.isPlatformAdmin || overview.user.is_platform_admin)
        return Set::Platform;
    if (isRole(session.role, {"owner", "admin", "manager", "role_a3e9e3f905fe", "supervisor"}) ||
        overview.user.role == QLatin1String("owner") ||
        overview.user.role == QLatin1String("admin"))
        return Set::Store;
    return Set::Personal;
}

QString HomeRoleStatsView::todaysShiftsLabel(bool arabic) {
    return arabic ? QStringLiteral("ورديات اليوم") : QStringLiteral("Today's Shifts");
}

// The set and the three functions are stored in the initialiser list because the body relies on
// them: the switch reads the set, and the tiles get copies of the functions.
HomeRoleStatsView::HomeRoleStatsView(const EmployeeOverview& overview, const MobileSession& session,
                                     std::function<void()> openStaff,
                                     std::function<void()> openApprovals,
                                     std::function<void()> openStorePicker, QWidget* parent)
    : QWidget(parent)
    , set_(setFor(overview, session))
    , openStaff_(std::move(openStaff))
    , openApprovals_(std::move(openApprovals))
    , openStorePicker_(std::move(openStorePicker)) {
    setObjectName(QStringLiteral("HomeRoleStatsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    switch (set_) {
    case Set::Platform: {
        auto* platform =
            new HomePlatformStats(overview, openStaff_, openApprovals_, openStorePicker_, this);
        // The platform view creates its own heading and tiles. Taking over the pointers lets
        // title() and tiles() answer in the same way for all three sets; the widgets still belong
        // to the platform view.
        title_ = platform->titleLabel();
        tiles_ = platform->tiles();
        body_ = platform;
        break;
    }
    case Set::Store:
        body_ = buildStoreManagerStats(appLanguage() == QLatin1String("ar"), overview);
        break;
    case Set::Personal:
        body_ = buildPersonalStaffStats(overview);
        break;
    }
    // Every branch above must have set body_ by now, so a new set needs its own case.
    column->addWidget(body_);
}

QList<StatGlassCard*> HomeRoleStatsView::tiles() const {
    return tiles_;
}

QString HomeRoleStatsView::title() const {
    // Gives an empty text when no heading has been recorded.
    return title_ ? title_->text() : QString();
}

// Besides returning the box, this sets title_ and appends to tiles_. It is meant to run once per
// view, since a second run would add four more tiles to the list.
QWidget* HomeRoleStatsView::buildStoreManagerStats(bool arabic, const EmployeeOverview& overview) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("HomeStoreStats"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addLayout(headingRow(
        box, QStringLiteral("storefront"), themeFor(this).primary, &title_,
        appTr(QStringLiteral("إحصائيات إدارة المتجر"), QStringLiteral("Store Operations Stats"))));
    const std::optional<EmployeeAggregated>& aggregated = overview.aggregated;
    const EmployeeAggregated figures = aggregated.value_or(EmployeeAggregated{});
    // With an aggregate its count is used even when it is 0; without one, the overview's requests
    // are counted instead. The other three figures have no such substitute.
    const qint64 pending = aggregated ? figures.pending_approvals_count : overview.requests.size();
    column->addLayout(
        tileGrid(box,
                 {{appTr(QStringLiteral("كادر المتجر"), QStringLiteral("Store Staff")),
                   count(figures.store_employees_count), QStringLiteral("group"), openStaff_},
                  {todaysShiftsLabel(arabic),
                   count(figures.store_today_shifts_count),
                   QStringLiteral("calendar_check"),
                   {}},
                  {appTr(QStringLiteral("الحاضرون الآن"), QStringLiteral("On Duty Now")),
                   count(figures.store_on_duty_count),
                   QStringLiteral("person_check"),
                   {}},
                  {appTr(QStringLiteral("طلبات الاعتماد"), QStringLiteral("Pending Requests")),
                   count(pending), QStringLiteral("signed_document"), openApprovals_}},
                 tiles_));
    return box;
}

// Counts the overview's own lists and does not use the aggregate. None of these tiles has an
// action, so none can be clicked. Like the store builder, it sets title_ and fills tiles_ on the
// way.
QWidget* HomeRoleStatsView::buildPersonalStaffStats(const EmployeeOverview& overview) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("HomePersonalStats"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    title_ = new QLabel(
        appTr(QStringLiteral("نظرة عامة على نشاطك"), QStringLiteral("My Activity Overview")), box);
    title_->setTextFormat(Qt::PlainText);
    // The same object name as in headingRow(), so a style or lookup by name finds the heading in
    // each set, although this one has no icon.
    title_->setObjectName(QStringLiteral("HomeStatsTitle"));
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    title_->setFont(bold);
    alignToReading(title_);
    column->addWidget(title_);
    // One shift with a clock-in time is enough. If only the second of three shifts has one, the
    // tile reads "Clocked In"; with no shifts today it reads "Pending".
    bool clockedIn = false;
    for (const EmployeeShift& shift : overview.today_shifts)
        clockedIn = clockedIn || shift.clock_in.has_value();
    column->addLayout(
        tileGrid(box,
                 {{appTr(QStringLiteral("الورديات اليوم"), QStringLiteral("Today shifts")),
                   count(overview.today_shifts.size()),
                   QStringLiteral("calendar_day"),
                   {}},
                  {appTr(QStringLiteral("طلباتي"), QStringLiteral("My Requests")),
                   count(overview.requests.size()),
                   QStringLiteral("document"),
                   {}},
                  {appTr(QStringLiteral("ورديات الشهر"), QStringLiteral("Recent Shifts")),
                   count(overview.recent_shifts.size()),
                   QStringLiteral("history"),
                   {}},
                  {appTr(QStringLiteral("حالة الحضور"), QStringLiteral("Clock Status")),
                   clockedIn ? appTr(QStringLiteral("مسجّل"), QStringLiteral("Clocked In"))
                             : appTr(QStringLiteral("بانتظار"), QStringLiteral("Pending")),
                   QStringLiteral("fingerprint"),
                   {}}},
                 tiles_));
    return box;
}
