/*
 * Builds the attendance screen of an employee: a personal page with a scan button, an optional
 * export button, recent shifts and requests, and beside it a team board for those allowed to see
 * it. The view holds one set of arguments; construction and each update() pass through rebuild(),
 * which refreshes the personal list first and then adds, replaces or removes the team page. Shift
 * rows turn the free-text status into a tone, and both kinds of row recolour themselves when the
 * palette changes. The accessors near the end find widgets by type and object name inside the
 * current personal list, so those names are part of how the code works.
 */
#include "employee/attendance_view.h"

#include "attendance/optical_scan_button.h"
#include "attendance/team/team_attendance_tab.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_motion.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "design_system/time_format.h"
#include "employee/attendance_export_sheet.h"
#include "employee/shift_card.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr QRgb kGreen = KitColors::green;
constexpr QRgb kAmber = KitColors::amber;
constexpr QRgb kRed = KitColors::red;

// A missing role matches nothing. The comparison is exact and case-sensitive, so "Owner" does not
// match "owner".
bool isOneOf(const std::optional<QString>& role, std::initializer_list<const char*> roles) {
    if (!role)
        return false;
    for (const char* r : roles)
        if (*role == QLatin1String(r))
            return true;
    return false;
}

bool isArabic() {
    return appLanguage() == QLatin1String("ar");
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // headings() finds these labels by this object name, so the two must change together.
    label->setObjectName(QStringLiteral("AttendanceHeading"));
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(16);
    f.setBold(true);
    label->setFont(f);
    alignToReading(label);
    return label;
}

GlassCard* emptyPanel(const QString& text, QWidget* parent) {
    auto* panel = new GlassCard(parent);
    // emptyPanels() tells these panels from the shift and request rows, which are GlassCards too,
    // by this name alone.
    panel->setObjectName(QStringLiteral("AttendanceEmptyPanel"));
    auto* label = new QLabel(text, panel);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(label, Qt::AlignCenter);
    panel->contentLayout()->addWidget(label);
    return panel;
}

QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so a request's reason that contains markup would be
    // rendered as rich text; plain text shows it as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(label);
    return label;
}

} // namespace

// Searches for fragments rather than whole values, and the first match wins. Absence is tested
// first, so a status holding both "غياب" and "حاضر" gives Absent. The Latin "absent" matches in
// any letter case, while other Latin words fall through to Neutral, as does an empty status.
ShiftTone shiftToneOf(const QString& status) {
    if (status.contains(QStringLiteral("غياب")) ||
        status.toLower().contains(QLatin1String("absent")))
        return ShiftTone::Absent;
    if (status.contains(QStringLiteral("حاضر")) || status.contains(QStringLiteral("انتهى الدوام")))
        return ShiftTone::Present;
    if (status.contains(QStringLiteral("تأخير")) || status.contains(QStringLiteral("لم يحضر")))
        return ShiftTone::Late;
    return ShiftTone::Neutral;
}

// Neutral has no fixed colour and returns an invalid QColor. A caller that paints with the result
// has to supply its own, as ShiftRow::refresh() does with the theme's primary colour.
QColor shiftToneColor(ShiftTone tone) {
    switch (tone) {
    case ShiftTone::Absent:
        return QColor::fromRgba(kRed);
    case ShiftTone::Present:
        return QColor::fromRgba(kGreen);
    case ShiftTone::Late:
        return QColor::fromRgba(kAmber);
    case ShiftTone::Neutral:
        break;
    }
    return {};
}

// An unknown kind is returned as it came, so a new request type shows its raw key instead of an
// empty title.
QString kindLabel(const QString& kind, bool arabic) {
    if (kind == QLatin1String("correction"))
        return arabic ? QStringLiteral("تصحيح حضور") : QStringLiteral("Attendance correction");
    if (kind == QLatin1String("leave"))
        return arabic ? QStringLiteral("طلب إجازة") : QStringLiteral("Leave request");
    if (kind == QLatin1String("swap"))
        return arabic ? QStringLiteral("تبديل وردية") : QStringLiteral("Shift swap");
    return kind;
}

// The tone is worked out once, in the initializer list, because the icon choice, the chip colour
// and later refreshes depend on it. The language is fixed at construction too; a language change
// reaches the rows through a rebuilt list.
ShiftRow::ShiftRow(const EmployeeShift& shift, bool arabic, QWidget* parent)
    : GlassCard(parent)
    , tone_(shiftToneOf(shift.status)) {
    setObjectName(QStringLiteral("ShiftRow"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    icon_ = new KitIconView(tone_ == ShiftTone::Absent ? QStringLiteral("person_off")
                                                       : QStringLiteral("clock"),
                            20, this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    branch_ = new QLabel(shift.branch_name, this);
    branch_->setTextFormat(Qt::PlainText);
    QFont bold = branch_->font();
    bold.setBold(true);
    branch_->setFont(bold);
    alignToReading(branch_);
    texts->addWidget(branch_);
    // Missing start or end times go in as empty strings. If the formatted range comes back empty,
    // the line below carries the date alone, with no dangling separator.
    const QString range = formatTimeRange12(shift.starts_at.value_or(QString()),
                                            shift.ends_at.value_or(QString()), arabic);
    const QString date = leftToRightRun(shift.work_date);
    date_ = mutedLabel(
        joinedLine(range.isEmpty() ? QStringList{date} : QStringList{date, isolatedRun(range)}),
        this);
    texts->addWidget(date_);
    // The lateness widget exists only for a positive number of minutes: 0 or a negative value adds
    // nothing to the row, 1 adds it.
    if (shift.late_minutes > 0) {
        lateness_ = new ShiftLateness(shift.late_minutes, arabic, this);
        texts->addWidget(lateness_);
    }
    row->addLayout(texts, 1);

    chip_ = new StatusPill(shift.status, shiftToneColor(tone_), {}, this);
    chip_->setObjectName(QStringLiteral("ShiftStatusChip"));
    row->addWidget(chip_, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);
    // Runs last because refresh() uses both icon_ and chip_, which must exist by then.
    refresh();
}

// Colours derived from the theme are stored in the icon and chip, so they have to be set again
// after a palette change. The base class handles the event first.
void ShiftRow::changeEvent(QEvent* event) {
    GlassCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// Applies one tint to the icon box and the chip so that they match: 0.25 on a dark theme, 0.12 on
// a light one. The chip's own colour is left as the constructor set it.
void ShiftRow::refresh() {
    const KaveloraTheme& theme = themeFor(this);
    const QColor color = tone_ == ShiftTone::Neutral ? theme.primary : shiftToneColor(tone_);
    const qreal tint = theme.dark() ? 0.25 : 0.12;
    icon_->setColor(color);
    icon_->setBox(40, KaveloraTheme::withOpacity(color, tint), -1);
    chip_->setOpacities(tint, 0);
}

AttendanceRequestRow::AttendanceRequestRow(const EmployeeRequest& request, bool arabic,
                                           QWidget* parent)
    : GlassCard(parent)
    , approved_(request.status == QLatin1String("approved")) {
    setObjectName(QStringLiteral("AttendanceRequestRow"));
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    title_ = new QLabel(kindLabel(request.kind, arabic), this);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    alignToReading(title_);
    top->addWidget(title_, 1);
    chip_ = new StatusPill(request.status, {}, {}, this);
    chip_->setObjectName(QStringLiteral("RequestStatusChip"));
    top->addWidget(chip_, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(top);
    reason_ = mutedLabel(request.reason, this);
    contentLayout()->addWidget(reason_);
    refresh();
}

void AttendanceRequestRow::changeEvent(QEvent* event) {
    GlassCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// Only the exact status "approved" turns the chip green; pending, rejected and unknown values
// share the muted theme colour. That colour is read from the theme on each call, which is why a
// palette change leads here.
void AttendanceRequestRow::refresh() {
    if (approved_) {
        chip_->setColor(QColor::fromRgba(kGreen));
        chip_->setOpacities(0.15, 0);
    } else {
        chip_->setColor(themeFor(this).onSurfaceMuted);
        chip_->setOpacities(0.12, 0);
    }
}

AttendanceView::AttendanceView(Args args, QWidget* parent)
    : QWidget(parent)
    , args_(std::move(args)) {
    setObjectName(QStringLiteral("AttendanceView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    tabBar_ = new GlassTabBar(this);
    tabBar_->setObjectName(QStringLiteral("AttendanceTabBar"));
    layout_->addWidget(tabBar_);
    pages_ = new QStackedWidget(this);
    layout_->addWidget(pages_, 1);
    personalPage_ = new QScrollArea(this);
    auto* scroll = static_cast<QScrollArea*>(personalPage_);
    scroll->setObjectName(QStringLiteral("AttendancePersonalScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Added before any team board, so the personal page is index 0 and the board index 1. The tab
    // order in rebuild() and the calls that select page 0 rely on this.
    pages_->addWidget(personalPage_);
    connect(tabBar_, &GlassTabBar::tabClicked, this, [this](int index) { selectTab(index); });
    rebuild();
}

// Replaces the arguments as a whole before rebuilding. Callbacks that read args_ when clicked
// therefore use the new values, even if the personal list is left standing.
void AttendanceView::update(Args args) {
    args_ = std::move(args);
    rebuild();
}

// Being offline overrides every permission. Otherwise one grant is enough: the overview's team
// flag, a platform admin mark in either the session or the overview, or one of the three listed
// roles.
bool AttendanceView::showTeamTab(const MobileSession& session, const EmployeeOverview& overview,
                                 bool offline) {
    if (offline)
        return false;
    return overview.can_view_team_attendance || session.isPlatformAdmin ||
           overview.user.is_platform_admin || isOneOf(session.role, {"owner", "admin", "manager"});
}

bool AttendanceView::showTeamTab() const {
    return showTeamTab(args_.session, args_.overview, args_.offline);
}

bool AttendanceView::showsExportButton() const {
    return !args_.offline && args_.overview.can_export_attendance;
}

// The bar widget exists for the whole life of the view; null here means that the tabs are not on
// offer, not that the bar is missing.
GlassTabBar* AttendanceView::tabBar() const {
    return showTeamTab() ? tabBar_ : nullptr;
}

// Identifies the store a board belongs to: cafeId 12 gives "team_att_12", and a session without a
// store gives "team_att_0".
QString AttendanceView::teamKey() const {
    return QStringLiteral("team_att_") + QString::number(args_.session.cafeId.value_or(0));
}

int AttendanceView::currentTab() const {
    return pages_->currentIndex();
}

// An index without a page is ignored, so asking for tab 1 while there is no team board changes
// nothing. Bar and stack are set together to stay in step.
void AttendanceView::selectTab(int index) {
    if (index < 0 || index >= pages_->count())
        return;
    tabBar_->setCurrentIndex(index);
    pages_->setCurrentIndex(index);
}

void AttendanceView::rebuild() {
    rebuildPersonal();
    const bool tabs = showTeamTab();
    if (tabs) {
        // The board keeps its state while it stands for the same store; another store gets a
        // board of its own.
        const QString key = teamKey();
        if (team_ && teamKey_ != key) {
            // removeWidget() takes the page out of the stack without deleting it, so the board is
            // deleted separately, once control returns to the event loop.
            pages_->removeWidget(team_);
            team_->deleteLater();
            team_ = nullptr;
        }
        if (!team_) {
            team_ = new TeamAttendanceTab(args_.session, args_.origin, args_.offline,
                                          args_.onPendingCount);
            teamKey_ = key;
            pages_->addWidget(team_);
        }
        tabBar_->setTabs({
            {QStringLiteral("person_pin"),
             {},
             appTr(QStringLiteral("دوامي"), QStringLiteral("My Attendance")),
             0},
            {QStringLiteral("group"), QStringLiteral("group_filled"),
             appTr(QStringLiteral("حضور اليوم"), QStringLiteral("Today's Team")),
             qMax(0, args_.pendingCount)},
        });
        // hadTabs_ still holds the result of the previous rebuild here. With tabs already present,
        // an ordinary reload keeps the tab the user is on.
        if (!hadTabs_)
            selectTab(0); // the tabs always appear on "My Attendance"
    } else {
        if (team_) {
            pages_->removeWidget(team_);
            team_->deleteLater();
            team_ = nullptr;
            teamKey_.clear();
        }
        pages_->setCurrentIndex(0);
    }
    hadTabs_ = tabs;
    tabBar_->setVisible(tabs);
}

// Builds a complete new list off-screen, then swaps it into the scroll area. Anything new that the
// list displays must also go into PersonalContent, or a change to it would not trigger a rebuild.
void AttendanceView::rebuildPersonal() {
    // The list is built anew only when what it shows changed: a reload that brings the same
    // shifts and requests leaves the rows (and their entry animation) alone.
    PersonalContent content{args_.overview.recent_shifts, args_.overview.requests,
                            showsExportButton(), appLanguage()};
    // The personal_ test forces the first build, even when the content equals a
    // default-constructed one.
    if (personal_ && shownContent_ == content)
        return;
    shownContent_ = std::move(content);
    auto* scroll = static_cast<QScrollArea*>(personalPage_);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("AttendancePersonalList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    const bool arabic = isArabic();

    column->addWidget(new OpticalScanButton(
        [this] {
            if (args_.onCapture)
                args_.onCapture();
        },
        list));
    // The old button goes away with the old list, and a new one may not be created, so the pointer
    // is cleared first to keep exportButton() from returning a stale one.
    export_ = nullptr;
    if (showsExportButton()) {
        export_ = new KitButton(
            appTr(QStringLiteral("تصدير Excel مخصّص"), QStringLiteral("Custom Excel Export")),
            ButtonVariant::Outlined, QStringLiteral("table"), list);
        export_->setObjectName(QStringLiteral("AttendanceExportButton"));
        connect(export_, &QPushButton::clicked, this, [this] {
            // The sheet takes the origin and session by value, so a later update() does not alter
            // a sheet that is already open.
            fireAndForget(showAttendanceExportSheet(this, args_.origin, args_.session),
                          "AttendanceView", "export");
        });
        column->addWidget(export_);
    }

    column->addWidget(heading(
        appTr(QStringLiteral("سجل الورديات الأخير"), QStringLiteral("Recent shifts")), list));
    // The count runs on across both sections: with three shifts, these start at 0, 60 and 120 ms
    // and the first request at 180 ms. The lambda holds n by reference, which works because it is
    // called only within this function.
    int n = 0;
    const auto enter = [&n](QWidget* row) {
        // Rows come in one after another, sliding up a little; decoration only.
        KitMotion::fadeSlideIn(row, KitMotion::kEntryDuration, 0.15,
                               std::chrono::milliseconds(60 * n));
        ++n;
    };
    if (args_.overview.recent_shifts.isEmpty()) {
        column->addWidget(emptyPanel(appTr(QStringLiteral("لا توجد ورديات مسجلة مؤخرًا."),
                                           QStringLiteral("No recent shifts recorded.")),
                                     list));
    } else {
        for (const EmployeeShift& shift : args_.overview.recent_shifts) {
            auto* row = new ShiftRow(shift, arabic, list);
            column->addWidget(row);
            enter(row);
        }
    }

    column->addWidget(heading(
        appTr(QStringLiteral("طلبات التعديل والإجازة"), QStringLiteral("Change & leave requests")),
        list));
    if (args_.overview.requests.isEmpty()) {
        column->addWidget(emptyPanel(
            appTr(QStringLiteral("لا توجد طلبات سابقة."), QStringLiteral("No previous requests.")),
            list));
    } else {
        for (const EmployeeRequest& request : args_.overview.requests) {
            auto* row = new AttendanceRequestRow(request, arabic, list);
            column->addWidget(row);
            enter(row);
        }
    }
    column->addStretch(1);

    // setWidget() would delete the previous list at once. Taking it out and deleting it later lets
    // a rebuild happen while a button in that list is still handling its click, for example when
    // onCapture leads to update().
    if (QWidget* old = scroll->takeWidget())
        old->deleteLater();
    scroll->setWidget(list);
    personal_ = list;
}

TeamAttendanceTab* AttendanceView::teamTab() const {
    return team_;
}

KitButton* AttendanceView::exportButton() const {
    return export_;
}

QWidget* AttendanceView::personalList() const {
    return personal_;
}

// Searches the current list only, so rows of a replaced list that still await deletion are not
// returned.
QList<ShiftRow*> AttendanceView::shiftRows() const {
    return personal_ ? personal_->findChildren<ShiftRow*>() : QList<ShiftRow*>();
}

QList<AttendanceRequestRow*> AttendanceView::requestRows() const {
    return personal_ ? personal_->findChildren<AttendanceRequestRow*>()
                     : QList<AttendanceRequestRow*>();
}

QList<GlassCard*> AttendanceView::emptyPanels() const {
    QList<GlassCard*> panels;
    if (!personal_)
        return panels;
    // The search by type also returns shift and request rows, since they derive from GlassCard;
    // the name check drops them.
    for (GlassCard* card : personal_->findChildren<GlassCard*>())
        if (card->objectName() == QLatin1String("AttendanceEmptyPanel"))
            panels.append(card);
    return panels;
}

QStringList AttendanceView::headings() const {
    QStringList texts;
    if (!personal_)
        return texts;
    for (QLabel* label : personal_->findChildren<QLabel*>())
        if (label->objectName() == QLatin1String("AttendanceHeading"))
            texts.append(label->text());
    return texts;
}
