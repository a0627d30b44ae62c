/*
 * Fetches the schedules overview and shows it as one list: employees without a shift, then the
 * shift definitions as cards. load() stores the answer in overview_, render() picks the loading,
 * error or content view and labels the chips, and renderList() turns the overview into rows. The
 * row model holds every row whatever the filter, and a filter model asks showsRow() which ones to
 * show. Chips and search therefore only change filter_ or query_ and the two counts derived from
 * them. Creating and editing go through the editor dialog, and a save ends in another load().
 */
#include "staff/staff_schedules_management_tab.h"

#include "attendance/team/team_attendance_tab.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/sideways_row.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/staff_schedule_editor_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Amber and green are also written out as #F59E0B and #10B981 in the style sheets below, so a
// change of either colour has to be made in both places.
const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kGrey(0x6B, 0x72, 0x80);
const QColor kRed(0xEF, 0x44, 0x44);
constexpr int kPadding = 16;
// The width at which the cards go into two columns: a tab 760 wide has two, one 759 wide has one.
constexpr int kTwoColumnWidth = 760;

bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

// A colour for a style sheet, with alpha written from 0 to 255 instead of as a fraction: an
// opacity of 0.15 gives 38.25 and is written as 38.
QString rgba(const QColor& colour, qreal opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(qRound(opacity * 255));
}

// Names and titles come from the service, so the text format is fixed to plain: markup inside a
// name is shown as typed and not rendered. A null role leaves the kitRole property unset.
QLabel* plainLabel(const QString& text, QWidget* parent, const char* role = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role)
        label->setProperty("kitRole", QLatin1String(role));
    alignToReading(label);
    return label;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Only text is lowered here. q must already be in lower case, as query_ is, or a capital letter in
// it would never match.
bool containsQuery(const QString& text, const QString& q) {
    return text.toLower().contains(q);
}

using Row = StaffSchedulesListRow;
using RowKind = StaffSchedulesListRow::Kind;

// The number is wrapped as a left-to-right run so that it keeps its place between the brackets in
// the Arabic heading too.
QString unscheduledHeadingText(int count) {
    const QString n = leftToRightRun(QString::number(count));
    return appTr(QStringLiteral("موظفون بدون وردية (") + n + QStringLiteral(")"),
                 QStringLiteral("Employees Without Shift (") + n + QStringLiteral(")"));
}

QString definitionsHeadingText(int count) {
    const QString n = leftToRightRun(QString::number(count));
    return appTr(QStringLiteral("تعريفات الورديات (") + n + QStringLiteral(")"),
                 QStringLiteral("Defined Schedules (") + n + QStringLiteral(")"));
}

// Cards are reused and bound again, so a label that already has the right text is left alone.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

void setTextIfChanged(KitButton* button, const QString& text) {
    if (button->text() != text)
        button->setText(text);
}

// The section of employees without a shift is one glass card drawn by the rows of the list:
// this top segment with the heading, a middle segment per employee and a closing edge.
class UnscheduledHeadSegment : public GlassCard {
public:
    // The heading and the button start without text. bindCard() fills them, which lets the same
    // card follow a new count or another language.
    explicit UnscheduledHeadSegment(QWidget* parent)
        : GlassCard(parent) {
        setObjectName(QStringLiteral("StaffSchedulesUnscheduled"));
        setSegment(GlassSegment::Top);
        // There is no bottom margin because the next segment goes on with the same card; the gap
        // comes from the top margin of the tile below.
        contentLayout()->setContentsMargins(kPadding, kPadding, kPadding, 0);
        auto* head = new QHBoxLayout;
        auto* warn = new KitIconView(QStringLiteral("warning"), 18, this);
        warn->setColor(kAmber);
        head->addWidget(warn);
        title = boldLabel({}, this);
        title->setObjectName(QStringLiteral("StaffSchedulesUnscheduledHeading"));
        title->setStyleSheet(QStringLiteral("QLabel { color: #F59E0B; }"));
        head->addWidget(title, 1);
        assignAll = new KitButton({}, ButtonVariant::Text, QStringLiteral("group"), this);
        assignAll->setObjectName(QStringLiteral("StaffSchedulesAssignAll"));
        head->addWidget(assignAll);
        contentLayout()->addLayout(head);
    }

    // Public for createCard(), which connects the button, and bindCard(), which fills both. The
    // card is their parent and deletes them with itself.
    QLabel* title;
    KitButton* assignAll;
};

// One employee of the section, with a button to add a shift. The segment stores no employee, since
// it may show another one later; the button's handler asks rowOfCard() for the row at the time of
// the click.
class UnscheduledTileSegment : public GlassCard {
public:
    explicit UnscheduledTileSegment(QWidget* parent)
        : GlassCard(parent) {
        setObjectName(QStringLiteral("StaffSchedulesUnscheduledRow"));
        setSegment(GlassSegment::Middle);
        // The card's spacing of 8 above every tile.
        contentLayout()->setContentsMargins(kPadding, 8, kPadding, 0);
        tile = new QFrame(this);
        tile->setObjectName(QStringLiteral("StaffSchedulesUnscheduledTile"));
        // The rule picks the tile by its object name. QLabel is itself a QFrame, so a rule for
        // QFrame alone would also draw the border and background around the labels inside.
        tile->setStyleSheet(QStringLiteral("QFrame#StaffSchedulesUnscheduledTile { background: "
                                           "%1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(rgba(kAmber, 0.10), rgba(kAmber, 0.30)));
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 8, 12, 8);
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        name = boldLabel({}, tile);
        second = plainLabel({}, tile, "muted");
        text->addWidget(name);
        text->addWidget(second);
        row->addLayout(text, 1);
        plus = new KitButton({}, ButtonVariant::Tonal, {}, tile);
        row->addWidget(plus, 0, Qt::AlignVCenter);
        contentLayout()->addWidget(tile);
    }

    QFrame* tile;
    QLabel* name;
    QLabel* second;
    KitButton* plus;
};

// Has no content and nothing to bind; it only draws the lower edge that closes the card.
class UnscheduledFootSegment : public GlassCard {
public:
    explicit UnscheduledFootSegment(QWidget* parent)
        : GlassCard(parent) {
        setObjectName(QStringLiteral("StaffSchedulesUnscheduledEnd"));
        setSegment(GlassSegment::Bottom);
        // The card's padding under the last tile.
        setFixedHeight(kPadding);
    }
};

// Holds both notes, so one card can serve either Note row; bindCard() shows one label and hides
// the other.
class ScheduleNoteCard : public GlassCard {
public:
    explicit ScheduleNoteCard(QWidget* parent)
        : GlassCard(parent) {
        setObjectName(QStringLiteral("StaffSchedulesNote"));
        muted = plainLabel({}, this, "muted");
        green = plainLabel({}, this);
        green->setStyleSheet(QStringLiteral("QLabel { color: #10B981; }"));
        contentLayout()->addWidget(muted);
        contentLayout()->addWidget(green);
    }
    // isHidden() reads the label's own flag and not whether it is on screen, so the answer is
    // right even while the tab itself is not shown. It needs a bound card: before that neither
    // label is hidden and this gives muted.
    QLabel* shown() const { return muted->isHidden() ? green : muted; }

    // "No schedules defined yet." muted; "All active employees have schedules." in green.
    QLabel* muted;
    QLabel* green;
};

} // namespace

// Builds the complete card for one definition in one language. bindCard() does nothing for
// definitions, so whatever the card is to show must be set here.
ScheduleCard::ScheduleCard(StaffScheduleDefinition definition, bool ar, QStringList dayNames,
                           bool canManage, std::function<void()> onEdit, QWidget* parent)
    : GlassCard(parent)
    , definition_(std::move(definition)) {
    setObjectName(QStringLiteral("ScheduleCard_%1").arg(definition_.id));
    // The parameter was moved into the member above and is no longer usable, so everything below
    // reads definition_.
    const StaffScheduleDefinition& d = definition_;
    auto* column = contentLayout();
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(boldLabel(d.user_name, this));
    // Each part is wrapped as a run of its own, so an Arabic branch name and an id such as #12 do
    // not change each other's order on the line. A missing or empty job title adds no part, which
    // avoids a dangling separator.
    QStringList where = {isolatedRun(d.branch_name),
                         leftToRightRun(QStringLiteral("#") + QString::number(d.id))};
    if (d.job_title && !d.job_title->isEmpty())
        where << isolatedRun(*d.job_title);
    who->addWidget(plainLabel(joinedLine(where), this, "muted"));
    top->addLayout(who, 1);
    // Only the exact state "active" gives the green badge; every other value is shown as stopped
    // in red.
    const QColor badgeColour = d.isActive() ? kGreen : kRed;
    badge_ = new QLabel(d.isActive() ? appTr(QStringLiteral("مفعّل"), QStringLiteral("Active"))
                                     : appTr(QStringLiteral("موقوف"), QStringLiteral("Stopped")),
                        this);
    badge_->setObjectName(QStringLiteral("ScheduleCardState"));
    badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; "
                                         "padding: 2px 8px; font-weight: bold; }")
                              .arg(badgeColour.name(), rgba(badgeColour, 0.15)));
    top->addWidget(badge_, 0, Qt::AlignTop);
    column->addLayout(top);

    auto* hours = new QHBoxLayout;
    hours->setSpacing(6);
    hours->addWidget(new KitIconView(QStringLiteral("clock"), 16, this));
    QLabel* range = boldLabel(formatTimeRange12(d.start_time, d.end_time, ar), this);
    range->setWordWrap(false);
    // With no minimum width and an ignored size hint the hours take the space left over and give
    // way on a narrow card. Otherwise this unwrapped line would set the least width of the whole
    // card.
    range->setMinimumWidth(0);
    range->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hours->addWidget(range, 1);
    const QString grace = QString::number(d.grace_minutes);
    hours->addWidget(plainLabel(appTr(QStringLiteral("سماح ") + grace + QStringLiteral(" د"),
                                      QStringLiteral("Grace ") + grace + QStringLiteral("m")),
                                this, "muted"));
    column->addLayout(hours);

    days_ = StaffSchedulesManagementTab::daysLine(d.days, dayNames);
    QLabel* days = plainLabel(days_, this);
    days->setObjectName(QStringLiteral("ScheduleCardDays"));
    column->addWidget(days);

    auto* last = new QHBoxLayout;
    last->setSpacing(6);
    last->addWidget(plainLabel(leftToRightRun(d.date_from, layoutDirection()) +
                                   QStringLiteral("  ←  ") +
                                   leftToRightRun(d.date_to, layoutDirection()),
                               this, "muted"));
    // The note appears only when the service sent a date from which the definition takes effect.
    if (d.effective_from) {
        // A date read left to right inside a right-to-left line.
        const QString date = leftToRightRun(*d.effective_from, layoutDirection());
        QLabel* from = plainLabel(appTr(QStringLiteral("(من ") + date + QStringLiteral(")"),
                                        QStringLiteral("(from ") + date + QStringLiteral(")")),
                                  this);
        from->setObjectName(QStringLiteral("ScheduleCardEffective"));
        from->setStyleSheet(QStringLiteral("QLabel { color: #F59E0B; }"));
        last->addWidget(from);
    }
    last->addStretch(1);
    // Without the right to manage no button is made and onEdit is never called.
    if (canManage) {
        edit_ = new KitButton(appTr(QStringLiteral("تعديل الوردية"), QStringLiteral("Edit")),
                              ButtonVariant::Tonal, QStringLiteral("edit"), this);
        edit_->setObjectName(QStringLiteral("ScheduleCardEdit"));
        // The callback is moved into the connection, so onEdit is empty for any code added after
        // this line. An empty callback leaves a button that does nothing.
        connect(edit_, &QPushButton::clicked, this, [onEdit = std::move(onEdit)] {
            if (onEdit)
                onEdit();
        });
        last->addWidget(edit_);
    }
    column->addLayout(last);
}

// Read back from the badge, so the answer is in the language the card was built in.
QString ScheduleCard::stateText() const {
    return badge_->text();
}

// The position is the week day as the definitions store it, from 0 for Sunday to 6 for Saturday.
// daysLine() looks names up by that number, so the order must stay the same in both languages.
QStringList StaffSchedulesManagementTab::dayNames(bool ar) {
    if (ar)
        return {QStringLiteral("أحد"),    QStringLiteral("اثنين"), QStringLiteral("ثلاثاء"),
                QStringLiteral("أربعاء"), QStringLiteral("خميس"),  QStringLiteral("جمعة"),
                QStringLiteral("سبت")};
    return {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
            QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
            QStringLiteral("Sat")};
}

// Seven entries are summed up as "Every day"; otherwise the names follow the order of the list. A
// number without a name is skipped, kOutsideWeek among them: {0, -1, 2} lists Sun and Tue.
QString StaffSchedulesManagementTab::daysLine(const QList<int>& days, const QStringList& names) {
    if (days.size() == 7)
        return appTr(QStringLiteral("كل الأيام"), QStringLiteral("Every day"));
    QStringList shown;
    for (int day : days)
        if (day >= 0 && day <= 6 && day < names.size())
            shown.append(names[day]);
    return shown.join(QStringLiteral("، "));
}

// Builds the page once. Later changes only refill it: texts through retranslate(), chips through
// render() and rows through renderList(). onCount may be empty, which reportCount() checks.
StaffSchedulesManagementTab::StaffSchedulesManagementTab(StaffApi client, CountAction onCount,
                                                         QWidget* parent,
                                                         StaffSchedulesTabOptions options)
    : QWidget(parent)
    , client_(std::move(client))
    , onCount_(std::move(onCount))
    , options_(std::move(options)) {
    setObjectName(QStringLiteral("StaffSchedulesManagementTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    state_ = new StateView(this);
    state_->setObjectName(QStringLiteral("StaffSchedulesState"));
    state_->retryButton()->setObjectName(QStringLiteral("StaffSchedulesRetry"));
    state_->retryButton()->setIconName(QStringLiteral("refresh"));
    connect(state_, &StateView::retryRequested, this, [this] { startLoad(); });
    outer->addWidget(state_);

    // Rows are told apart by their key, which rowsFor() builds from the kind and the id.
    rows_ = new KitRecordModel<StaffSchedulesListRow>(
        [](const StaffSchedulesListRow& row) { return row.key; }, this);
    shown_ = new KitFilterModel(this);
    shown_->setSourceModel(rows_);
    // The predicate reads filter_, query_ and the two counts, none of which the models can watch.
    // After a change to any of them refilter() has to be called, as renderList() does.
    shown_->setPredicate([this](int row) { return showsRow(rows_->at(row)); });
    scroll_ = new KitListView;
    scroll_->setObjectName(QStringLiteral("StaffSchedulesList"));
    scroll_->setContentMargins(QMargins(kPadding, kPadding, kPadding, kPadding));
    scroll_->setSpacing(10, 12);
    // Two columns from the tab's width, as the cards were laid out before.
    scroll_->setColumnRule([this](int) { return columnsFor(width()); });
    scroll_->setStretchCellsToLine(false);
    // Everything but the definitions' cards takes a line of its own; the section's tiles
    // and its closing edge sit against the segment above them, as inside one card.
    const auto filled = [this](RowKind kind, bool joinsAbove) {
        KitListView::CardKind card;
        // A card is created blank for its kind and gets its content in bind, so it can be handed
        // from one row to another of the same kind.
        card.create = [this, kind](QWidget* parent) { return createCard(kind, parent); };
        card.bind = [this](QWidget* widget, const QModelIndex& index) {
            // The index belongs to the filtered model, while rows_ counts every row, so it is
            // mapped back first. With rows hidden above it, the plain row number would fetch the
            // wrong record.
            bindCard(widget, rows_->at(kitSourceRow(index)));
        };
        card.wholeLine = true;
        card.joinsAbove = joinsAbove;
        return card;
    };
    // The kind's number is used as the position in this list, so the entries must stay in the
    // numeric order of RowKind. A new kind needs an entry at its own place.
    scroll_->setCardKinds(
        [this](const QModelIndex& index) { return int(rows_->at(kitSourceRow(index)).kind); },
        {filled(RowKind::UnscheduledHead, false), filled(RowKind::Employee, true),
         filled(RowKind::UnscheduledFoot, true), filled(RowKind::DefinitionsHead, false),
         filled(RowKind::Note, false),
         KitListView::builtKind([this](const QModelIndex& index, QWidget* parent) {
             const StaffSchedulesListRow& row = rows_->at(kitSourceRow(index));
             // A copy, because the click handler below outlives this call, while the row belongs
             // to the model and can be replaced by the next load.
             const StaffScheduleDefinition d = row.definition;
             return new ScheduleCard(
                 d, arabic(), dayNames(arabic()), row.canManage,
                 [this, d] { fireAndForget(openEdit(d), "StaffSchedules", "edit"); }, parent);
         })});
    // The header, search, chips and the employees without a shift scroll above the cards.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new GlassCard(content);
    header->setObjectName(QStringLiteral("StaffSchedulesHeader"));
    auto* headRow = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    title_ = plainLabel({}, header, "title");
    subtitle_ = plainLabel({}, header, "muted");
    names->addWidget(title_);
    names->addWidget(subtitle_);
    headRow->addLayout(names, 1);
    refresh_ = new GlassIconButton(QStringLiteral("refresh"), {}, header);
    refresh_->setObjectName(QStringLiteral("StaffSchedulesRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { startLoad(); });
    headRow->addWidget(refresh_, 0, Qt::AlignTop);
    header->contentLayout()->addLayout(headRow);
    add_ = new KitButton({}, ButtonVariant::Filled, QStringLiteral("add"), header);
    add_->setObjectName(QStringLiteral("StaffSchedulesAdd"));
    // Opens the editor with nobody chosen, unlike the tile buttons and Assign All, which pass ids.
    connect(add_, &QPushButton::clicked, this,
            [this] { fireAndForget(openCreate({}), "StaffSchedules", "create"); });
    header->contentLayout()->addWidget(add_, 0, Qt::AlignLeading);
    column->addWidget(header);

    search_ = new KitTextField({}, content);
    search_->setObjectName(QStringLiteral("StaffSchedulesSearch"));
    search_->setLeadingIcon(QStringLiteral("search"));
    // The list follows every change of the text, so Enter has nothing left to submit.
    search_->setSubmitsOnEnter(false);
    connect(search_, &KitTextField::textChanged, this,
            [this](const QString& text) { setSearchText(text); });
    column->addWidget(search_);

    chipRow_ = new QWidget;
    auto* chipLayout = new QHBoxLayout(chipRow_);
    chipLayout->setContentsMargins(0, 2, 0, 2);
    chipLayout->setSpacing(8);
    // The order matters, as render() labels the chips by position. They start without text because
    // their labels carry counts that come with the overview. The key "cancelled" selects every
    // definition that is not active.
    chips_ = {chip(themeFor(this).primary, {}, QStringLiteral("all"), true),
              chip(kAmber, {}, QStringLiteral("unscheduled"), false),
              chip(kGreen, {}, QStringLiteral("active"), false),
              chip(kGrey, {}, QStringLiteral("cancelled"), false)};
    for (FilterChipPill* c : chips_)
        chipLayout->addWidget(c);
    chipLayout->addStretch(1);
    column->addWidget(sidewaysRow(chipRow_, content, 14));
    scroll_->setHeader(content);
    scroll_->setModel(shown_);
    state_->setContent(scroll_);

    // load() runs at once up to its first wait and calls render() on the way, which touches the
    // widgets made above. Starting it has to remain the last step.
    retranslate();
    render();
    startLoad();
}

// chipRow_ must exist before this is called, as it becomes the parent. The value is kept as the
// filterKey property, by which setFilter() finds the chip to mark.
FilterChipPill* StaffSchedulesManagementTab::chip(const QColor& colour, const QString& label,
                                                  const QString& value, bool selected) {
    auto* pill = new FilterChipPill(label, colour, chipRow_);
    pill->setObjectName(QStringLiteral("StaffSchedulesChip_") + value);
    pill->setProperty("filterKey", value);
    pill->setSelected(selected);
    connect(pill, &QAbstractButton::clicked, this, [this, value] { setFilter(value); });
    return pill;
}

// A client with the same token and base address changes nothing, so passing the current one again
// causes no reload.
void StaffSchedulesManagementTab::setClient(StaffApi client) {
    if (client.token() == client_.token() && client.baseAddress() == client_.baseAddress())
        return;
    client_ = std::move(client);
    // Answers for the earlier client never show.
    loads_.replaceSubject();
    startLoad();
}

void StaffSchedulesManagementTab::reportCount(int unscheduled) const {
    if (onCount_)
        onCount_(unscheduled);
}

// For callers that cannot await, such as signal handlers; the outcome is told through
// loadFinished.
void StaffSchedulesManagementTab::startLoad() {
    fireAndForget(load(), "StaffSchedules", "load");
}

// Loads may overlap, and only the one holding the latest ticket may change the tab. An overview
// already shown stays on screen during a reload and after a failed one. loadFinished carries true
// only when this load's answer was stored, and false both for a failure and for a load that was
// overtaken.
QCoro::Task<> StaffSchedulesManagementTab::load() {
    const LatestLoadGuard::Ticket ticket = loads_.begin();
    loading_ = true;
    error_.clear();
    render();
    // The tab can be destroyed while the request runs. After the wait members are reached through
    // self only, and only once it is known not to be null.
    const QPointer<StaffSchedulesManagementTab> self(this);
    // A copy of its own, since setClient() may replace client_ while this request is still
    // waiting.
    const StaffApi client = client_;
    std::optional<StaffSchedulesOverview> answer;
    QString failure;
    try {
        answer = co_await client.fetchSchedulesOverview();
    } catch (...) {
        // Only noted here. Before the failure may be shown, the checks below must find that the
        // tab still exists and that this load is the current one.
        failure = ownFailureText(std::current_exception());
    }
    if (!self)
        co_return;
    // An overtaken load leaves loading_ as it is, because that flag now belongs to the newer load,
    // which clears it when it ends. Clearing it here would enable the refresh button too early.
    if (!self->loads_.isCurrent(ticket)) {
        Q_EMIT self->loadFinished(false);
        co_return;
    }
    self->loading_ = false;
    if (answer) {
        self->overview_ = std::move(answer);
        self->render();
        // The counter is a 64-bit value from the service and the callback takes an int, so it is
        // limited first: -3 is reported as 0, and anything above INT_MAX as INT_MAX.
        self->reportCount(
            int(qBound(qint64(0), self->overview_->counts.unscheduled, qint64(INT_MAX))));
        Q_EMIT self->loadFinished(true);
        co_return;
    }
    self->error_ = failure;
    // With an overview in place render() keeps showing the content and never reaches error_, so
    // the snack bar is what tells the user. On a first load the error view does it.
    if (self->overview_)
        showSnackBar(self, failure, SnackBarDuration::Standard);
    self->render();
    Q_EMIT self->loadFinished(false);
}

// The chips are marked here and not in the click handler, so a call from code and a click leave
// the same state. Their numbers do not change with the filter, so the list alone is rendered
// again.
void StaffSchedulesManagementTab::setFilter(const QString& filter) {
    filter_ = filter;
    for (FilterChipPill* c : chips_)
        c->setSelected(c->property("filterKey").toString() == filter_);
    renderList();
}

// Serves both the field's textChanged signal and calls from code. Writing to the field can lead
// back here through that signal; the comparison with searchText_ then keeps the second pass from
// rendering again.
void StaffSchedulesManagementTab::setSearchText(const QString& text) {
    if (search_->text() != text)
        search_->setText(text);
    if (searchText_ == text)
        return;
    searchText_ = text;
    // Prepared once for containsQuery(): " Main " becomes "main", and a text of blanks alone
    // becomes an empty query, which matches everything.
    query_ = text.trimmed().toLower();
    renderList();
}

// Does nothing until an overview has arrived, since the branches and employees to choose from come
// with it. The given ids are passed to the editor as its preselection; an empty list preselects
// nobody.
QCoro::Task<> StaffSchedulesManagementTab::openCreate(QList<qint64> preselectedUserIds) {
    if (!overview_)
        co_return;
    StaffScheduleEditorOptions options;
    options.branches = overview_->branches;
    options.eligibleEmployees = overview_->eligible_employees;
    options.today = overview_->today;
    options.defaultTo = overview_->default_to;
    options.preselectedUserIds = std::move(preselectedUserIds);
    const StaffApi client = client_;
    // The lambda holds its own client, so a dialog left open across setClient() still saves to the
    // service its branches and employees came from.
    options.submit = [client](Json body) { return client.createTeamSchedules(std::move(body)); };
    options.now = options_.now;
    const QPointer<StaffSchedulesManagementTab> self(this);
    const bool saved = co_await StaffScheduleEditorDialog::ask(this, std::move(options));
    // Cancelling or dismissing the dialog gives false and needs no reload. After a save the tab
    // may be gone, so self is checked before anything is shown.
    if (!saved || !self)
        co_return;
    showSnackBar(self, appTr(QStringLiteral("تم إنشاء الوردية بنجاح."),
                             QStringLiteral("Schedule created successfully.")));
    // The page is fetched again instead of patched, because the chips show the service's counters,
    // which are not recounted here.
    co_await self->load();
}

// Takes the definition by value, so the edit does not depend on the card or row it was started
// from, both of which a reload may replace while the dialog is open.
QCoro::Task<> StaffSchedulesManagementTab::openEdit(StaffScheduleDefinition definition) {
    if (!overview_)
        co_return;
    StaffScheduleEditorOptions options;
    options.branches = overview_->branches;
    options.eligibleEmployees = overview_->eligible_employees;
    options.today = overview_->today;
    options.defaultTo = overview_->default_to;
    // Read before the definition is moved into the options on the next line; the submit call below
    // still needs it.
    const qint64 id = definition.id;
    // A set existing value is what turns the dialog from creating into editing.
    options.existing = std::move(definition);
    const StaffApi client = client_;
    options.submit = [client, id](Json body) {
        return client.updateTeamSchedule(id, std::move(body));
    };
    options.now = options_.now;
    const QPointer<StaffSchedulesManagementTab> self(this);
    const bool saved = co_await StaffScheduleEditorDialog::ask(this, std::move(options));
    if (!saved || !self)
        co_return;
    showSnackBar(self, appTr(QStringLiteral("تم تحديث الوردية بنجاح."),
                             QStringLiteral("Schedule updated successfully.")));
    co_await self->load();
}

// retranslate() covers the fixed texts only. The chips' labels combine text and counts and are
// written by render(), so a change of language needs both.
void StaffSchedulesManagementTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        render();
    }
    QWidget::changeEvent(event);
}

int StaffSchedulesManagementTab::columnsFor(int width) const {
    return width >= kTwoColumnWidth ? 2 : 1;
}

// The spacing is set again only when the width crosses the two-column limit; growing from 700 to
// 740 changes nothing here, while growing to 760 raises the first value from 10 to 12.
void StaffSchedulesManagementTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (columnsFor(width()) != columns_) {
        columns_ = columnsFor(width());
        scroll_->setSpacing(columns_ == 2 ? 12 : 10, 12);
    }
}

// Holds only texts that do not depend on the overview, so it can run before the first load. Texts
// with counts in them belong to render() or bindCard().
void StaffSchedulesManagementTab::retranslate() {
    title_->setText(
        appTr(QStringLiteral("الورديات وجداول الدوام"), QStringLiteral("Employee Work Schedules")));
    subtitle_->setText(appTr(QStringLiteral("حدد دوام الموظف مرة واحدة، وعدّله عند الحاجة."),
                             QStringLiteral("Define recurring shifts once and adjust anytime.")));
    add_->setText(appTr(QStringLiteral("إضافة وردية"), QStringLiteral("Add Shift")));
    search_->setHint(appTr(QStringLiteral("بحث باسم الموظف أو الفرع..."),
                           QStringLiteral("Search employee or branch...")));
    refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
}

// Without an overview the state view fills the page with loading, an error or an empty state. With
// one, the content is shown even while a reload runs, and the disabled refresh button is the sign
// of it.
void StaffSchedulesManagementTab::render() {
    refresh_->setEnabled(!loading_);
    if (!overview_) {
        if (loading_)
            state_->showLoading();
        else if (!error_.isEmpty())
            state_->showError(error_,
                              appTr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")));
        else
            state_->showEmpty({});
        return;
    }
    state_->showContent();
    const StaffSchedulesCounts& n = overview_->counts;
    const auto count = [](qint64 value) { return QString::number(value); };
    // Arabic and English labels in the order of chips_. Stopped has no counter of its own and is
    // the rest: 12 schedules with 9 active give 3. These are the service's totals, so they do not
    // shrink with the search.
    const QString labels[4][2] = {
        {QStringLiteral("الكل (") + count(n.schedules) + QStringLiteral(")"),
         QStringLiteral("All (") + count(n.schedules) + QStringLiteral(")")},
        {QStringLiteral("بدون وردية (") + count(n.unscheduled) + QStringLiteral(")"),
         QStringLiteral("No Shift (") + count(n.unscheduled) + QStringLiteral(")")},
        {QStringLiteral("مفعّلة (") + count(n.active_schedules) + QStringLiteral(")"),
         QStringLiteral("Active (") + count(n.active_schedules) + QStringLiteral(")")},
        {QStringLiteral("موقوفة (") + count(n.schedules - n.active_schedules) + QStringLiteral(")"),
         QStringLiteral("Stopped (") + count(n.schedules - n.active_schedules) +
             QStringLiteral(")")},
    };
    for (int i = 0; i < 4; ++i) {
        chips_[i]->setText(appTr(labels[i][0], labels[i][1]));
        // The new text may need another width, so the row's layout is told to ask the pill for its
        // size again.
        chips_[i]->updateGeometry();
    }
    // Hidden from those who may not manage schedules. For those who may, it is shown but disabled
    // while there is no branch to give a shift to.
    add_->setVisible(overview_->can_manage);
    add_->setEnabled(!overview_->branches.isEmpty());
    renderList();
}

// Looks at the search only and leaves the chip filter to showsRow(). The count, the tiles and
// listedIds() share this test, so the heading, the rows and Assign All speak of the same people.
bool StaffSchedulesManagementTab::listsEmployee(const EligibleScheduleEmployee& e) const {
    return query_.isEmpty() || containsQuery(e.name, query_) ||
           containsQuery(e.job_title.value_or(QString()), query_) ||
           containsQuery(e.role_label, query_);
}

// Both the chip filter and the search must let a definition through. It does not read
// shownDefinitions_, which matters because renderList() computes that count with it.
bool StaffSchedulesManagementTab::showsDefinition(const StaffScheduleDefinition& d) const {
    if (filter_ == QLatin1String("unscheduled"))
        return false;
    if (filter_ == QLatin1String("active") && !d.isActive())
        return false;
    if (filter_ == QLatin1String("cancelled") && d.isActive())
        return false;
    return query_.isEmpty() || containsQuery(d.user_name, query_) ||
           containsQuery(d.branch_name, query_) ||
           containsQuery(d.job_title.value_or(QString()), query_);
}

// Decides from the two counts as well as from the row itself, so renderList() has to bring them up
// to date before it refilters.
bool StaffSchedulesManagementTab::showsRow(const StaffSchedulesListRow& row) const {
    const bool unscheduledOnly = filter_ == QLatin1String("unscheduled");
    // The section's head, tiles and foot depend on this one value, so the drawn card never shows
    // an edge without its other parts.
    const bool section =
        (filter_ == QLatin1String("all") || unscheduledOnly) && listedEmployees_ > 0;
    switch (row.kind) {
    case RowKind::UnscheduledHead:
    case RowKind::UnscheduledFoot:
        return section;
    case RowKind::Employee:
        return section && listsEmployee(row.employee);
    case RowKind::DefinitionsHead:
        return !unscheduledOnly;
    case RowKind::Note:
        // At most one of the two notes can show, as one asks for the "unscheduled" filter and the
        // other for its opposite.
        return row.allScheduled ? unscheduledOnly && listedEmployees_ == 0
                                : !unscheduledOnly && shownDefinitions_ == 0;
    case RowKind::Definition:
        return showsDefinition(row.definition);
    }
    return false;
}

// Returns the rows of the whole page in display order, including those the filter hides. The
// headings carry listedEmployees_ and shownDefinitions_, so both must be computed before this is
// called.
QVector<StaffSchedulesListRow>
StaffSchedulesManagementTab::rowsFor(const StaffSchedulesOverview& o) const {
    QVector<StaffSchedulesListRow> rows;
    // The 5 are the section's head and foot, the definitions' heading and the two notes: 3
    // employees and 4 definitions make 12 rows.
    rows.reserve(o.unscheduled_employees.size() + o.schedules.size() + 5);
    const auto add = [&rows](StaffSchedulesListRow row) { rows.append(std::move(row)); };
    // The same condition under which the header's add button is both visible and enabled.
    const bool mayAdd = o.can_manage && !o.branches.isEmpty();
    StaffSchedulesListRow head;
    head.kind = RowKind::UnscheduledHead;
    head.key = QStringLiteral("unscheduled");
    head.count = listedEmployees_;
    head.mayAdd = mayAdd;
    add(head);
    for (const EligibleScheduleEmployee& e : o.unscheduled_employees) {
        StaffSchedulesListRow row;
        row.kind = RowKind::Employee;
        // The prefix keeps the keys apart, since an employee and a definition can have the same
        // id: "employee:5" and "schedule:5".
        row.key = QStringLiteral("employee:") + QString::number(e.id);
        row.employee = e;
        row.mayAdd = mayAdd;
        add(std::move(row));
    }
    StaffSchedulesListRow foot;
    foot.kind = RowKind::UnscheduledFoot;
    foot.key = QStringLiteral("unscheduled-end");
    add(foot);
    StaffSchedulesListRow heading;
    heading.kind = RowKind::DefinitionsHead;
    heading.key = QStringLiteral("definitions");
    heading.count = shownDefinitions_;
    add(heading);
    // Both notes are always in the list, and showsRow() picks between them, so a filter change
    // needs no new rows.
    for (const bool allScheduled : {false, true}) {
        StaffSchedulesListRow note;
        note.kind = RowKind::Note;
        note.key = allScheduled ? QStringLiteral("note:all-scheduled")
                                : QStringLiteral("note:none-defined");
        note.allScheduled = allScheduled;
        add(note);
    }
    for (const StaffScheduleDefinition& d : o.schedules) {
        StaffSchedulesListRow row;
        row.kind = RowKind::Definition;
        row.key = QStringLiteral("schedule:") + QString::number(d.id);
        row.definition = d;
        row.canManage = o.can_manage;
        add(std::move(row));
    }
    return rows;
}

// The order is fixed: the counts first, because the rows and the predicate read them, then the
// rows, then the filter, and the layout last. Without an overview the counts stay 0 and the list
// is emptied.
void StaffSchedulesManagementTab::renderList() {
    columns_ = columnsFor(width());
    scroll_->setSpacing(columns_ == 2 ? 12 : 10, 12);
    listedEmployees_ = 0;
    shownDefinitions_ = 0;
    if (overview_) {
        for (const EligibleScheduleEmployee& e : overview_->unscheduled_employees)
            listedEmployees_ += listsEmployee(e) ? 1 : 0;
        for (const StaffScheduleDefinition& d : overview_->schedules)
            shownDefinitions_ += showsDefinition(d) ? 1 : 0;
    }
    // The same rows come back for a search or a filter: only the headings' counts change,
    // and the filter shows other rows. No card is made for it.
    rows_->setRecords(overview_ ? rowsFor(*overview_) : QVector<StaffSchedulesListRow>());
    // Asked for explicitly, as the records may be unchanged while filter_ or query_ has changed.
    shown_->refilter();
    scroll_->relayoutNow();
}

// Makes a blank card and connects its buttons. Connecting belongs here and not in bindCard(),
// which runs again for a reused card and would add a further handler each time, opening several
// dialogs on one click.
QWidget* StaffSchedulesManagementTab::createCard(RowKind kind, QWidget* parent) {
    switch (kind) {
    case RowKind::UnscheduledHead: {
        auto* head = new UnscheduledHeadSegment(parent);
        // The ids are collected at the click, so they follow the search as it stands then.
        connect(head->assignAll, &QPushButton::clicked, this,
                [this] { fireAndForget(openCreate(listedIds()), "StaffSchedules", "assign all"); });
        return head;
    }
    case RowKind::Employee: {
        auto* segment = new UnscheduledTileSegment(parent);
        connect(segment->plus, &QPushButton::clicked, this, [this, segment] {
            // The employee the card shows now: cards are reused for other rows.
            const StaffSchedulesListRow* row = rowOfCard(segment);
            // A card that stands for no row at the moment gives null, and the click is ignored.
            if (!row || row->kind != RowKind::Employee)
                return;
            fireAndForget(openCreate({row->employee.id}), "StaffSchedules", "add shift");
        });
        return segment;
    }
    case RowKind::UnscheduledFoot:
        return new UnscheduledFootSegment(parent);
    case RowKind::DefinitionsHead: {
        QLabel* heading = boldLabel({}, parent);
        heading->setObjectName(QStringLiteral("StaffSchedulesDefinitionsHeading"));
        return heading;
    }
    // Definition cards are built by their own entry in the constructor and do not come through
    // here; the case is listed so that the switch names every kind.
    case RowKind::Note:
    case RowKind::Definition:
        break;
    }
    return new ScheduleNoteCard(parent);
}

// The casts rely on createCard() having made the matching class for the kind, so the two switches
// must change together. A reused card still carries the state of its former row, which is why
// visibility is set both ways and not only switched on.
void StaffSchedulesManagementTab::bindCard(QWidget* card, const StaffSchedulesListRow& row) {
    switch (row.kind) {
    case RowKind::UnscheduledHead: {
        auto* head = static_cast<UnscheduledHeadSegment*>(card);
        setTextIfChanged(head->title, unscheduledHeadingText(row.count));
        setTextIfChanged(head->assignAll,
                         appTr(QStringLiteral("تعيين للكل"), QStringLiteral("Assign All")));
        // Assigning to all is offered from two listed employees on; a single one has the button on
        // the tile.
        head->assignAll->setVisible(row.mayAdd && row.count >= 2);
        return;
    }
    case RowKind::Employee: {
        auto* segment = static_cast<UnscheduledTileSegment*>(card);
        const EligibleScheduleEmployee& e = row.employee;
        setTextIfChanged(segment->name, e.name);
        // The job title comes first; when it is missing or empty, the role label takes the line.
        setTextIfChanged(segment->second,
                         e.job_title && !e.job_title->isEmpty() ? *e.job_title : e.role_label);
        setTextIfChanged(segment->plus,
                         appTr(QStringLiteral("+ وردية"), QStringLiteral("+ Shift")));
        // The name carries the employee's id and is renewed with each binding, because the button
        // may have belonged to another employee before.
        segment->plus->setObjectName(QStringLiteral("StaffSchedulesAddShift_%1").arg(e.id));
        segment->plus->setVisible(row.mayAdd);
        return;
    }
    case RowKind::UnscheduledFoot:
        return;
    case RowKind::DefinitionsHead:
        setTextIfChanged(static_cast<QLabel*>(card), definitionsHeadingText(row.count));
        return;
    case RowKind::Note: {
        auto* note = static_cast<ScheduleNoteCard*>(card);
        note->muted->setVisible(!row.allScheduled);
        note->green->setVisible(row.allScheduled);
        if (row.allScheduled)
            setTextIfChanged(note->green,
                             appTr(QStringLiteral("جميع الموظفين المفعّلين لديهم ورديات."),
                                   QStringLiteral("All active employees have schedules.")));
        else
            setTextIfChanged(note->muted, appTr(QStringLiteral("لم تُضف ورديات بعد."),
                                                QStringLiteral("No schedules defined yet.")));
        return;
    }
    // The card was built complete for its definition, so there is nothing to fill in.
    case RowKind::Definition:
        return;
    }
}

// Goes through the overview and not through the cards, so employees whose tiles are scrolled out
// of view are included. The order is the service's.
QList<qint64> StaffSchedulesManagementTab::listedIds() const {
    QList<qint64> ids;
    if (!overview_)
        return ids;
    for (const EligibleScheduleEmployee& e : overview_->unscheduled_employees)
        if (listsEmployee(e))
            ids.append(e.id);
    return ids;
}

// Maps a card to its place in the filtered list and from there to the record in rows_. The pointer
// leads into the model and must not be kept past the next setRecords(). Null means that the card
// stands for no row.
const StaffSchedulesListRow* StaffSchedulesManagementTab::rowOfCard(const QWidget* card) const {
    const int row = scroll_->rowOfCard(card);
    if (row < 0)
        return nullptr;
    const int source = kitSourceRow(shown_->index(row, 0));
    return source >= 0 && source < rows_->size() ? &rows_->at(source) : nullptr;
}

// Covers only the cards the list holds at present, which can be fewer than the rows it shows. For
// complete answers use methods that read the overview, such as unscheduledNames().
QList<QWidget*> StaffSchedulesManagementTab::builtCards(RowKind kind) const {
    QList<QWidget*> found;
    for (QWidget* card : scroll_->cards()) {
        const StaffSchedulesListRow* row = rowOfCard(card);
        if (row && row->kind == kind)
            found.append(card);
    }
    return found;
}

// value(0) gives null for an empty list, so this is null while the section's head has no card.
QWidget* StaffSchedulesManagementTab::unscheduledCard() const {
    return builtCards(RowKind::UnscheduledHead).value(0);
}

// Worked out from the state and not read from a card, so it also answers while the head is
// scrolled away. The condition repeats that of the section in showsRow() and must change with it.
QString StaffSchedulesManagementTab::unscheduledHeading() const {
    if (!overview_ || listedEmployees_ == 0 ||
        (filter_ != QLatin1String("all") && filter_ != QLatin1String("unscheduled")))
        return {};
    return unscheduledHeadingText(listedEmployees_);
}

// Null both when the head has no card and when bindCard() has hidden the button. isHidden() leaves
// out whether the window is on screen.
KitButton* StaffSchedulesManagementTab::assignAllButton() const {
    auto* head = static_cast<UnscheduledHeadSegment*>(unscheduledCard());
    return head && !head->assignAll->isHidden() ? head->assignAll : nullptr;
}

// A hidden button adds a null entry instead of being left out, so that position i here and in
// unscheduledTiles() is the same employee. Callers must check each entry.
QList<KitButton*> StaffSchedulesManagementTab::addShiftButtons() const {
    QList<KitButton*> buttons;
    for (QWidget* card : builtCards(RowKind::Employee)) {
        KitButton* plus = static_cast<UnscheduledTileSegment*>(card)->plus;
        buttons.append(plus->isHidden() ? nullptr : plus);
    }
    return buttons;
}

QList<QWidget*> StaffSchedulesManagementTab::unscheduledTiles() const {
    QList<QWidget*> tiles;
    for (QWidget* card : builtCards(RowKind::Employee))
        tiles.append(static_cast<UnscheduledTileSegment*>(card)->tile);
    return tiles;
}

// Empty whenever the section is not shown, which the empty heading tells; otherwise the names of
// all listed employees, with or without a card.
QStringList StaffSchedulesManagementTab::unscheduledNames() const {
    QStringList names;
    if (!overview_ || unscheduledHeading().isEmpty())
        return names;
    for (const EligibleScheduleEmployee& e : overview_->unscheduled_employees)
        if (listsEmployee(e))
            names.append(e.name);
    return names;
}

// Has a text even when no definition matches, with a count of 0; it is empty only without an
// overview or under the "unscheduled" filter.
QString StaffSchedulesManagementTab::definitionsHeading() const {
    if (!overview_ || filter_ == QLatin1String("unscheduled"))
        return {};
    return definitionsHeadingText(shownDefinitions_);
}

// Null while neither note has a card; otherwise the label that bindCard() left visible on it.
QLabel* StaffSchedulesManagementTab::note() const {
    const QList<QWidget*> notes = builtCards(RowKind::Note);
    return notes.isEmpty() ? nullptr : static_cast<ScheduleNoteCard*>(notes.first())->shown();
}

QList<ScheduleCard*> StaffSchedulesManagementTab::cards() const {
    return scroll_->cardsAs<ScheduleCard>();
}
