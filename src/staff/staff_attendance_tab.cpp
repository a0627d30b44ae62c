/*
 * Shows an employee's attendance as a scrolling list in which each day is followed by its location
 * reviews, with a manual punch button and four counters above. Each load is flattened into keyed
 * rows, and the keys let a review's progress survive a reload. Cards draw what the rows hold; a
 * decision marks its row busy, awaits the handler and then either hides the row or frees it for
 * another try. The tab may be destroyed during that wait, so the decision holds it by a guarded
 * pointer.
 */
#include "staff/staff_attendance_tab.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/status_pill.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr QRgb kViolet = 0xFF8B5CF6;

bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

// Text from the service is shown literally, even when it looks like markup, and wraps when the
// line is too narrow. A role is set only when one is given.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& role = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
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

} // namespace

// Looks for the word anywhere in the status, in Arabic or in English of any letter case, so
// "Absent (no notice)" counts. The day's state and clock times play no part.
bool isAbsentDay(const StaffAttendanceItem& day) {
    return day.status.contains(QStringLiteral("غياب")) ||
           day.status.toLower().contains(QLatin1String("absent"));
}

// The first word found decides, so the order of the table matters: "present, late" is green
// because "present" stands before "late". A status with none of the words, the empty one included,
// is violet.
QColor StaffAttendanceCard::statusColor(const QString& status) {
    const std::pair<const char16_t*, QRgb> order[] = {
        {u"غياب", KitColors::red},      {u"absent", KitColors::red},  {u"حاضر", KitColors::green},
        {u"present", KitColors::green}, {u"انتهى", KitColors::green}, {u"تأخير", KitColors::amber},
        {u"late", KitColors::amber},
    };
    for (const auto& [needle, colour] : order) {
        if (status.contains(QString::fromUtf16(needle)))
            return QColor::fromRgba(colour);
    }
    return QColor::fromRgba(kViolet);
}

// Builds the card once for one day and offers no way to change it later. The argument is moved
// into day_, so the body must read day_ and not the parameter.
StaffAttendanceCard::StaffAttendanceCard(StaffAttendanceItem day, QWidget* parent)
    : QWidget(parent)
    , day_(std::move(day)) {
    setObjectName(QStringLiteral("StaffAttendanceCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    outer->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(8);
    const bool absent = isAbsentDay(day_);

    auto* head = new QHBoxLayout;
    iconName_ = absent ? QStringLiteral("calendar_day") : QStringLiteral("calendar");
    auto* icon = new KitIconView(iconName_, 20, card);
    icon->setColor(absent ? QColor::fromRgba(KitColors::red) : themeFor(this).primary);
    head->addWidget(icon);
    head->addWidget(boldLabel(day_.work_date, card), 1);
    // With an empty status the pill shows the state instead, but the colour still comes from the
    // status and is therefore violet.
    tag_ = new StatusPill(day_.status.isEmpty() ? day_.state : day_.status,
                          statusColor(day_.status), {}, card);
    tag_->setObjectName(QStringLiteral("StaffAttendanceTag"));
    tag_->setOpacities(0.15, 0.0);
    tag_->setCompact(true);
    head->addWidget(tag_);
    column->addLayout(head);

    auto* place = new QHBoxLayout;
    place->addWidget(new KitIconView(QStringLiteral("storefront"), 16, card));
    place->addWidget(plainLabel(day_.branch_name, card, QStringLiteral("caption")), 1);
    // Zero minutes and below leave out both the icon and the text.
    if (day_.late_minutes > 0) {
        auto* timer = new KitIconView(QStringLiteral("hourglass"), 16, card);
        timer->setColor(QColor::fromRgba(KitColors::amber));
        place->addWidget(timer);
        QLabel* late =
            plainLabel(leftToRightRun(QString::number(day_.late_minutes)) + QLatin1Char(' ') +
                           appTr(QStringLiteral("د. تأخير"), QStringLiteral("m late")),
                       card, QStringLiteral("caption"));
        late->setObjectName(QStringLiteral("StaffAttendanceLate"));
        setTextColor(late, QColor::fromRgba(KitColors::amber));
        place->addWidget(late);
    }
    column->addLayout(place);
    column->addWidget(new GlassDivider(card));

    auto* times = new QHBoxLayout;
    // The absence line replaces the times altogether: a day marked absent shows no clock times
    // even if it has some. in_ and out_ are not made in this branch and absent_ is not made in the
    // other, which is why the text getters check for null.
    if (absent) {
        auto* cancel = new KitIconView(QStringLiteral("cancel"), 16, card);
        cancel->setColor(QColor::fromRgba(KitColors::red));
        times->addWidget(cancel);
        absent_ = boldLabel(appTr(QStringLiteral("لم يسجل حضور أو انصراف (غياب)"),
                                  QStringLiteral("No clock-in recorded (Absent)")),
                            card);
        setTextColor(absent_, QColor::fromRgba(KitColors::red));
        times->addWidget(absent_, 1);
    } else {
        const bool ar = arabic();
        const QString inValue = day_.clock_in
                                    ? formatTime12(*day_.clock_in, ar)
                                    : appTr(QStringLiteral("لم يسجل"), QStringLiteral("—"));
        // An invalid colour stands for "leave the label's own colour", used when there is no
        // clock-in.
        inColor_ = day_.clock_in ? QColor::fromRgba(KitColors::green) : QColor();
        // Three cases: a clock-out shows its time in indigo; a clock-in alone shows "On duty" in
        // amber; neither shows a dash, also in amber. A clock-out without a clock-in still shows
        // its time.
        QString outValue;
        if (day_.clock_out)
            outValue = formatTime12(*day_.clock_out, ar);
        else if (day_.clock_in)
            outValue = appTr(QStringLiteral("على العمل"), QStringLiteral("On duty"));
        else
            outValue = QStringLiteral("—");
        outColor_ = QColor::fromRgba(day_.clock_out ? KitColors::indigo : KitColors::amber);
        times->addWidget(plainLabel(appTr(QStringLiteral("دخول:"), QStringLiteral("In:")), card,
                                    QStringLiteral("caption")));
        in_ = boldLabel(inValue, card);
        in_->setObjectName(QStringLiteral("StaffAttendanceIn"));
        if (inColor_.isValid())
            setTextColor(in_, inColor_);
        times->addWidget(in_, 1);
        times->addWidget(plainLabel(appTr(QStringLiteral("خروج:"), QStringLiteral("Out:")), card,
                                    QStringLiteral("caption")));
        out_ = boldLabel(outValue, card);
        out_->setObjectName(QStringLiteral("StaffAttendanceOut"));
        setTextColor(out_, outColor_);
        times->addWidget(out_, 1);
    }
    column->addLayout(times);
}

QString StaffAttendanceCard::inText() const {
    return in_ ? in_->text() : QString();
}
QString StaffAttendanceCard::outText() const {
    return out_ ? out_->text() : QString();
}
QString StaffAttendanceCard::absentText() const {
    return absent_ ? absent_->text() : QString();
}

namespace {

// The "r" keeps review keys apart from day keys, which start with "d": review 12 is "r12".
// showDays, decide and reviewCard must all build the key here to find the same row.
QString reviewKey(qint64 id) {
    return QStringLiteral("r") + QString::number(id);
}

// The values follow the order of the kinds handed to setCardKinds, day first. Changing one order
// means changing the other.
enum RowKind { DayRow, ReviewRow };

} // namespace

// `previous` is the tab this one takes over from, or null. It is read once, in showDays, to carry
// over decided reviews and is not kept, so it need only live through construction.
StaffAttendanceTab::StaffAttendanceTab(QList<StaffAttendanceItem> attendance,
                                       std::function<void()> onManualPunch,
                                       AttendanceReviewCard::ReviewHandler onReview,
                                       StaffAttendanceTab* previous, QWidget* parent)
    : QWidget(parent)
    , attendance_(std::move(attendance))
    , onManualPunch_(std::move(onManualPunch)) {
    setObjectName(QStringLiteral("StaffAttendanceTab"));
    auto* outer = new QVBoxLayout(this);
    // The layout's default margins are read before they are cleared and then given to the list's
    // content, so the list itself reaches the tab's edges while its rows stay inset.
    const QMargins margins = outer->contentsMargins();
    outer->setContentsMargins(0, 0, 0, 0);

    rows_ = new KitRecordModel<StaffAttendanceRow>(
        [](const StaffAttendanceRow& row) { return row.key; }, this);
    shown_ = new KitFilterModel(this);
    shown_->setSourceModel(rows_);
    // A decided review is gone for good, whatever a reload still brings.
    shown_->setPredicate([this](int row) { return !rows_->at(row).decided; });
    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("StaffAttendanceList"));
    list_->setContentMargins(margins);
    list_->setSpacing(12);
    outer->addWidget(list_);

    // The button, the counters and the empty notice scroll above the days.
    auto* header = new QWidget;
    header->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(12);
    manual_ = new KitButton(appTr(QStringLiteral("إدخال / تصحيح حضور يدوي للموظف"),
                                  QStringLiteral("Manual Attendance / Punch Override")),
                            ButtonVariant::Filled, QStringLiteral("calendar_check"), header);
    manual_->setObjectName(QStringLiteral("StaffManualPunchButton"));
    connect(manual_, &QPushButton::clicked, this, [this] {
        // The handler may be empty; the button then does nothing.
        if (onManualPunch_)
            onManualPunch_();
    });
    column->addWidget(manual_);

    // The order must match the counts array in showDays, which fills the number labels by
    // position.
    const struct {
        const char16_t* arabicLabel;
        const char* englishLabel;
        QRgb colour;
    } counters[] = {
        {u"الورديات", "Shifts", KitColors::indigo},
        {u"الحضور", "Present", KitColors::green},
        {u"التأخير", "Lates", KitColors::amber},
        {u"الغياب", "Absent", KitColors::red},
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const auto& counter : counters) {
        auto* box = new GlassCard(header);
        QVBoxLayout* inner = box->contentLayout();
        auto* number = new QLabel(box);
        number->setObjectName(QStringLiteral("StaffAttendanceCounter"));
        QFont font = number->font();
        font.setBold(true);
        font.setPixelSize(22);
        number->setFont(font);
        number->setAlignment(Qt::AlignCenter);
        setTextColor(number, QColor::fromRgba(counter.colour));
        inner->addWidget(number);
        auto* label = new QLabel(
            appTr(QString::fromUtf16(counter.arabicLabel), QString::fromUtf8(counter.englishLabel)),
            box);
        label->setProperty("kitRole", QStringLiteral("pill"));
        label->setAlignment(Qt::AlignCenter);
        inner->addWidget(label);
        counters_.append(number);
        row->addWidget(box, 1);
    }
    column->addLayout(row);
    empty_ = new QLabel(appTr(QStringLiteral("لا يوجد سجل حضور مسجل لهذا الموظف."),
                              QStringLiteral("No attendance records found.")),
                        header);
    empty_->setObjectName(QStringLiteral("StaffAttendanceEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("kitRole", QStringLiteral("muted"));
    empty_->setContentsMargins(0, 12, 0, 0);
    column->addWidget(empty_);
    list_->setHeader(header);

    // Stored before the model is set, so that the handler is there when the first review card
    // appears.
    onReview_ = std::move(onReview);
    // The decider captures this guarded pointer and not the bare tab, because a review card's
    // dialog or a running decision may finish after the tab is gone.
    const QPointer<StaffAttendanceTab> self(this);
    list_->setCardKinds(
        [this](const QModelIndex& index) {
            // The index belongs to the filtered list and has to be mapped to a source row before
            // rows_ is read. With decided reviews hidden, the two numbers can differ.
            return rows_->at(kitSourceRow(index)).review ? ReviewRow : DayRow;
        },
        {
            // A day card is made from its day, anew when its day changes.
            KitListView::builtKind([this](const QModelIndex& index, QWidget* parent) {
                return new StaffAttendanceCard(rows_->at(kitSourceRow(index)).day, parent);
            }),
            {[self](QWidget* parent) {
                 auto* card = new AttendanceReviewCard({}, {}, parent);
                 card->setDecider([self](qint64 id, QString decision, QString note) {
                     return decide(self, id, std::move(decision), std::move(note));
                 });
                 return card;
             },
             [this](QWidget* widget, const QModelIndex& index) {
                 const StaffAttendanceRow& row = rows_->at(kitSourceRow(index));
                 auto* card = static_cast<AttendanceReviewCard*>(widget);
                 // The optional can be read without a check because the kind function above sends
                 // only rows with a review here.
                 card->setItem(*row.review);
                 // Busy and decided come from the row, so a card bound anew shows a decision that
                 // is still running.
                 card->showState(row.busy, row.decided);
             }},
        });
    list_->setModel(shown_);
    // Comes last because it writes to the counters, the empty notice and both models made above.
    showDays(previous);
}

// Passes the tab itself as the previous one, so reviews that are still present keep both their
// busy and decided flags.
void StaffAttendanceTab::setAttendance(QList<StaffAttendanceItem> attendance) {
    attendance_ = std::move(attendance);
    showDays(this);
}

// Rebuilds all rows from attendance_, which must already hold the new days. When `previous` is
// this tab, the old rows are still needed while the new ones are built, so setRecords has to wait
// until after the loop.
void StaffAttendanceTab::showDays(const StaffAttendanceTab* previous) {
    const int counts[] = {shiftsCount(), presentCount(), latesCount(), absentCount()};
    for (int i = 0; i < counters_.size(); ++i)
        counters_[i]->setText(QString::number(counts[i]));
    empty_->setVisible(attendance_.isEmpty());

    // Days have no id of their own: a day is its date and its place among the same dates.
    QVector<StaffAttendanceRow> rows;
    QHash<QString, int> seen;
    for (const StaffAttendanceItem& day : attendance_) {
        // The count starts at 0 for a new date and is raised after use, so two entries on one date
        // get "d0:" and "d1:" before the date. Without it they would share a key.
        const int n = seen[day.work_date]++;
        StaffAttendanceRow dayRow;
        dayRow.key = QStringLiteral("d") + QString::number(n) + QLatin1Char(':') + day.work_date;
        dayRow.day = day;
        // Reviews get rows of their own below, so the day's copy drops them. A change in a review
        // then does not make the day itself look changed.
        dayRow.day.location_reviews.clear();
        rows.append(std::move(dayRow));
        for (const ApprovalAttendanceItem& review : day.location_reviews) {
            StaffAttendanceRow reviewRow;
            reviewRow.key = reviewKey(review.id);
            reviewRow.review = review;
            if (previous) {
                const int before = previous->rows_->rowOfKey(reviewRow.key);
                // A decision runs on the tab it started on: another tab keeps only its end.
                if (before >= 0) {
                    // Busy is cleared by decide on the tab where the decision began. Copied to a
                    // new tab it would never be cleared there, and the review would stay locked.
                    reviewRow.busy = previous == this && previous->rows_->at(before).busy;
                    reviewRow.decided = previous->rows_->at(before).decided;
                }
            }
            rows.append(std::move(reviewRow));
        }
    }
    rows_->setRecords(std::move(rows));
    // The predicate depends on the decided flags just carried over, so the filter is run again
    // once the records are in.
    shown_->refilter();
}

// Static, with the tab as a guarded pointer in the coroutine's own frame: a member coroutine would
// go on using `this` after the tab was destroyed during the wait.
QCoro::Task<> StaffAttendanceTab::decide(QPointer<StaffAttendanceTab> self, qint64 id,
                                         QString decision, QString note) {
    if (!self || !self->onReview_)
        co_return;
    const QString key = reviewKey(id);
    const int row = self->rows_->rowOfKey(key);
    // A review that a reload took away while its dialog was open is still decided: the
    // service answers for it.
    if (row >= 0 && (self->rows_->at(row).busy || self->rows_->at(row).decided))
        co_return;
    // Set before the first wait, so a second decision on the same review stops at the check above.
    self->rows_->update(row, [](StaffAttendanceRow& r) { r.busy = true; });
    // The copy lives in the coroutine's frame. The handler may be a coroutine lambda whose
    // captures sit inside the function object, and the tab's own copy goes away with the tab.
    const AttendanceReviewCard::ReviewHandler handler = self->onReview_;
    // The exception is kept and dealt with after the tab check, so success and failure share the
    // steps that follow and nothing is shown on a tab that no longer exists.
    std::exception_ptr failure;
    try {
        co_await handler(id, decision, note);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer turns null if the tab was destroyed during the wait; no member may be touched
    // before this check.
    if (!self)
        co_return;
    // Comes before the row is looked up, so the user hears of a failure even if a reload has
    // removed the review.
    if (failure)
        showSnackBar(self, ownFailureText(failure), SnackBarDuration::Standard);
    // A reload meanwhile may have moved the review: it is found again by its id.
    const int now = self->rows_->rowOfKey(key);
    if (now < 0)
        co_return;
    // After a failure both flags are false and the review can be decided again. After success it
    // is marked decided, and the refilter below takes it off the list.
    self->rows_->update(now, [stored = !failure](StaffAttendanceRow& r) {
        r.busy = false;
        r.decided = stored;
    });
    if (!failure)
        self->shown_->refilter();
}

// Counts days with a clock-in whatever their status says. The counters are independent and need
// not add up: a late day with a clock-in is in both Present and Lates, and a day marked absent
// that has a clock-in is in both Present and Absent.
int StaffAttendanceTab::presentCount() const {
    return int(std::count_if(attendance_.cbegin(), attendance_.cend(),
                             [](const StaffAttendanceItem& day) { return bool(day.clock_in); }));
}
int StaffAttendanceTab::latesCount() const {
    return int(std::count_if(attendance_.cbegin(), attendance_.cend(),
                             [](const StaffAttendanceItem& day) { return day.late_minutes > 0; }));
}
int StaffAttendanceTab::absentCount() const {
    return int(std::count_if(attendance_.cbegin(), attendance_.cend(), isAbsentDay));
}
// An index outside the counters gives an empty text instead of failing.
QString StaffAttendanceTab::counterText(int index) const {
    return index >= 0 && index < counters_.size() ? counters_.at(index)->text() : QString();
}
QString StaffAttendanceTab::emptyText() const {
    return empty_ ? empty_->text() : QString();
}
QList<StaffAttendanceCard*> StaffAttendanceTab::cards() const {
    return list_->cardsAs<StaffAttendanceCard>();
}
// Null when the id has no row, when the review is already decided, or when the row has no card at
// the moment. The decided check comes first, so the answer does not depend on whether the list
// still holds the old card.
AttendanceReviewCard* StaffAttendanceTab::reviewCard(qint64 reviewId) const {
    const int row = rows_->rowOfKey(reviewKey(reviewId));
    if (row < 0 || rows_->at(row).decided)
        return nullptr;
    return qobject_cast<AttendanceReviewCard*>(list_->cardForKey(reviewKey(reviewId)));
}
