/*
 * Runs the team board of one day: it loads the answer, shows it as a filtered list and sends the
 * manager's decisions. A load stores the answer, then renews the header, the rows and the visible
 * state, in that order; filter and search work on the stored answer without a new call. Reviews,
 * cancellations and manual edits end in a fresh load when they succeed. busy_ holds back a second
 * decision and the load tickets discard overtaken answers. The coroutines are static and hold the
 * tab through a QPointer, which must be tested again after a wait because the tab may be gone.
 */
#include "attendance/team/team_attendance_tab.h"

#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "attendance/team/team_attendance_card.h"
#include "attendance/team/team_manual_punch_dialog.h"
#include "design_system/date_picker.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "design_system/text_input_dialog.h"
#include "design_system/sideways_row.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/staff_detail_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>
#include <memory>

namespace {

// Widths in pixels. The limit for two columns applies to the full width with the margins included;
// see columnsFor and cardWidthFor.
constexpr int kTwoColumnWidth = 760;
constexpr int kListMargin = 16;
constexpr int kColumnGap = 12;
constexpr int kRowGapSingle = 10;

const QColor kAmber(0xF5, 0x9E, 0x0B);

// One filter chip. The two texts end in an open bracket because renderHeader appends the count and
// the closing bracket; they form the translation key without the count.
struct FilterSpec {
    const char* key;
    const char* arabic;
    const char* english;
    QRgb color; // 0: the theme's primary colour
};

// The keys must agree with those tested in countOf and passes. A key missing from countOf would
// show the absent count, and one missing from passes would let all shifts through.
const FilterSpec kFilters[] = {
    {"all", "الكل (", "All (", 0},
    {"review", "قيد المراجعة (", "Review (", 0xFFF59E0B},
    {"present", "الحضور (", "Present (", 0xFF10B981},
    {"late", "متأخر (", "Late (", 0xFFF97316},
    {"incomplete", "انصراف ناقص (", "Incomplete (", 0xFFEC4899},
    {"absent", "غياب (", "Absent (", 0xFFEF4444},
};

// The counts come from the service's answer and are not recounted from the rows, so they do not
// change with the search text. The review count is pendingCount, which is kept outside the
// summary.
qint64 countOf(const TeamAttendanceResponse& answer, const QString& key) {
    if (key == QLatin1String("all"))
        return answer.summary.total;
    if (key == QLatin1String("review"))
        return answer.pendingCount;
    if (key == QLatin1String("present"))
        return answer.summary.present;
    if (key == QLatin1String("late"))
        return answer.summary.late;
    if (key == QLatin1String("incomplete"))
        return answer.summary.incomplete;
    return answer.summary.absent;
}

QString offlineText() {
    return appTr(QStringLiteral("بيانات حضور الفريق تتطلب اتصالاً بالإنترنت."),
                 QStringLiteral("Internet connection required."));
}

} // namespace

// An invalid colour is allowed and stands for the theme's primary colour, looked up at paint time
// so that it follows a change of theme.
FilterChipPill::FilterChipPill(const QString& label, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , color_(color) {
    setObjectName(QStringLiteral("FilterChipPill"));
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Changes the look alone. The chip does not select itself on a click; the tab calls this from
// renderHeader once its filter has changed.
void FilterChipPill::setSelected(bool selected) {
    selected_ = selected;
    updateGeometry();
    update();
}

QFont FilterChipPill::labelFont() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(selected_);
    return f;
}

// Measures in bold even for an unselected chip, so that selecting one does not shift its
// neighbours. The additions leave 14 px at each side and 7 px above and below the text.
QSize FilterChipPill::sizeHint() const {
    QFont bold = labelFont();
    bold.setBold(true); // the same size selected or not
    const QFontMetrics fm(bold);
    return {fm.horizontalAdvance(text()) + 28, fm.height() + 14};
}

void FilterChipPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KaveloraTheme& theme = themeFor(this);
    const QColor color = color_.isValid() ? color_ : theme.primary;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius gives round ends: a chip 30 px high has a box of 29 px after the
    // inset, hence a radius of 14.5.
    const qreal radius = box.height() / 2;
    if (selected_) {
        painter.setBrush(KaveloraTheme::withOpacity(color, 0.16));
        painter.setPen(QPen(KaveloraTheme::withOpacity(color, 0.60), 1.2));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(KaveloraTheme::withOpacity(QColor(0x9E, 0x9E, 0x9E), 0.25), 1));
    }
    painter.drawRoundedRect(box, radius, radius);
    // The focus ring is drawn inside the outline with a radius smaller by the same 1 px, so that
    // the two curves stay parallel and the ring is not clipped at the edge.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme.primary, 1.5));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    painter.setFont(labelFont());
    painter.setPen(selected_ ? color : theme.onSurface);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// Builds the whole page once, empty, and then starts the first load. Header texts, chips and rows
// are filled when an answer arrives; later loads reuse the same widgets.
TeamAttendanceTab::TeamAttendanceTab(MobileSession session, QUrl origin, bool offline,
                                     PendingCountHandler onPendingCount, QWidget* parent,
                                     TeamAttendanceTabOptions options)
    : QWidget(parent)
    , session_(std::move(session))
    , origin_(std::move(origin))
    , offline_(offline)
    , onPendingCount_(std::move(onPendingCount))
    , options_(std::move(options)) {
    setObjectName(QStringLiteral("TeamAttendanceTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    state_ = new StateView(this);
    state_->setObjectName(QStringLiteral("TeamAttendanceState"));
    state_->retryButton()->setObjectName(QStringLiteral("TeamAttendanceRetry"));
    state_->retryButton()->setIconName(QStringLiteral("refresh"));
    connect(state_, &StateView::retryRequested, this, [this] { reload(); });
    outer->addWidget(state_);

    // The controls scroll with the rows as one page: the reviews of no shift (a heading and
    // one card each, each on a line of its own), then the shifts.
    rows_ = new KitRecordModel<BoardRow>([](const BoardRow& row) { return row.key; }, this);
    visible_ = new KitFilterModel(this);
    visible_->setSourceModel(rows_);
    // The predicate reads filter_ and search_ at the time it is asked, so changing them has no
    // effect until refilter() runs. The heading and the loose reviews share one rule and ignore
    // the search; the shifts are tested one by one.
    visible_->setPredicate([this](int row) {
        const BoardRow& r = rows_->at(row);
        return r.kind == BoardRow::Kind::Shift ? passes(r.shift, filter_, search_) : looseShown();
    });
    list_ = new KitListView;
    list_->setObjectName(QStringLiteral("TeamAttendanceList"));
    list_->setContentMargins(QMargins(kListMargin, 12, kListMargin, 16));
    list_->setSpacing(kRowGapSingle, kColumnGap);
    list_->setStretchCellsToLine(false);
    // The rule adds the two 16 px margins to the width it is given, so that columnsFor sees the
    // full width: 728 becomes 760 and yields two columns, 727 yields one.
    list_->setColumnRule([](int width) { return columnsFor(width + 2 * kListMargin); });
    KitListView::CardKind heading;
    heading.create = [this](QWidget* parent) { return makeLooseHeading(parent); };
    // The index belongs to the filtered model, so kitSourceRow must translate it before rows_ is
    // asked; otherwise a hidden row would shift the lookup. The text is set just when it differs,
    // which spares a needless layout.
    heading.bind = [this](QWidget* card, const QModelIndex& index) {
        auto* text = card->findChild<QLabel*>(QStringLiteral("TeamAttendanceLooseHeading"));
        const QString shown = looseHeadingText(rows_->at(kitSourceRow(index)).looseCount);
        if (text->text() != shown)
            text->setText(shown);
    };
    heading.wholeLine = true;
    KitListView::CardKind review;
    review.create = [this](QWidget* parent) { return makeLooseCard(parent); };
    // Loose cards are filled again for other rows, so item and busy state are both brought up to
    // date here. A card that was out of the list while busy_ changed gets the right state when it
    // is bound.
    review.bind = [this](QWidget* widget, const QModelIndex& index) {
        auto* card = static_cast<ApprovalAttendanceCard*>(widget);
        const ApprovalAttendanceItem& item = rows_->at(kitSourceRow(index)).review;
        if (!(card->item() == item))
            card->setItem(item);
        if (card->isBusy() != busy_)
            card->setBusy(busy_);
    };
    review.wholeLine = true;
    // The kind's number picks from the list below, so the order heading, review, shift has to
    // match the values of BoardRow::Kind. Shift cards are built for their row through makeCard
    // instead of being filled again.
    list_->setCardKinds(
        [this](const QModelIndex& index) {
            return int(rows_->at(kitSourceRow(index)).kind);
        },
        {heading, review, KitListView::builtKind([this](const QModelIndex& index, QWidget* parent) {
             const BoardRow& row = rows_->at(kitSourceRow(index));
             return makeCard(row.shift, row.permissions, parent);
         })});
    list_->setModel(visible_);
    // Watches the viewport and not the tab, because a scroll bar can change the room for the cards
    // without the tab changing size.
    list_->viewport()->installEventFilter(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("TeamAttendanceControls"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The day, the branch and refresh.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    date_ = new KitButton({}, ButtonVariant::Outlined, QStringLiteral("calendar"), content);
    date_->setObjectName(QStringLiteral("TeamAttendanceDate"));
    {
        auto* inside = new QHBoxLayout(date_);
        inside->setContentsMargins(0, 0, 10, 0);
        inside->addStretch(1);
        dateArrow_ = new KitIconView(QStringLiteral("chevron_down"), 14, date_);
        // The arrow lies on top of the button; letting the mouse through makes a click on it open
        // the date picker like a click beside it.
        dateArrow_->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(dateArrow_);
    }
    connect(date_, &QPushButton::clicked, this, [this] { pickDate(); });
    header->addWidget(date_);
    today_ = new KitButton({}, ButtonVariant::Text, {}, content);
    today_->setObjectName(QStringLiteral("TeamAttendanceToday"));
    // Uses the service's own idea of today from the last answer, not the device's clock, so a
    // wrong clock or another time zone does not pick another day.
    connect(today_, &QPushButton::clicked, this, [this] {
        if (!answer_)
            return;
        chosenDate_ = answer_->today;
        reload();
    });
    header->addWidget(today_);
    auto* branchList = new KitDropdown({}, content);
    branches_ = branchList->comboBox();
    branches_->setObjectName(QStringLiteral("TeamAttendanceBranch"));
    branches_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The signal activated comes from the user's choice and not from setCurrentIndex, so refilling
    // the box starts no load. The first entry carries no data, which reads as no branch and lifts
    // the restriction.
    connect(branches_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = branches_->itemData(index);
        chosenBranch_ = value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
        reload();
    });
    header->addWidget(branchList);
    header->addStretch(1);
    refresh_ = new GlassIconButton(QStringLiteral("refresh"), {}, content);
    refresh_->setObjectName(QStringLiteral("TeamAttendanceRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { reload(); });
    header->addWidget(refresh_);
    column->addLayout(header);

    searchField_ = new KitTextField({}, content);
    searchField_->setObjectName(QStringLiteral("TeamAttendanceSearch"));
    searchField_->setLeadingIcon(QStringLiteral("search"));
    searchField_->setSubmitsOnEnter(false);
    connect(searchField_, &KitTextField::textChanged, this,
            [this](const QString& text) { setSearchText(text); });
    column->addWidget(searchField_);

    // The filters, scrolling sideways.
    auto* chipRow = new QWidget;
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 2, 0, 2);
    chipLayout->setSpacing(8);
    for (const FilterSpec& spec : kFilters) {
        auto* chip =
            new FilterChipPill({}, spec.color ? QColor::fromRgba(spec.color) : QColor(), chipRow);
        // The key is copied into the click handler and also kept as a property, by which
        // renderHeader finds the chip's text and count.
        const QString key = QString::fromLatin1(spec.key);
        chip->setProperty("filterKey", key);
        connect(chip, &QAbstractButton::clicked, this, [this, key] { setFilter(key); });
        chipLayout->addWidget(chip);
        chips_.append(chip);
    }
    chipLayout->addStretch(1);
    QScrollArea* chipScroll = sidewaysRow(chipRow, content, 14);
    chipScroll->setObjectName(QStringLiteral("TeamAttendanceChips"));
    column->addWidget(chipScroll);
    list_->setHeader(content);

    // Said below the loose reviews when no shift passes the search and the filter. The frame
    // is hidden inside the footer, so that its layout tells the list of the change.
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("TeamAttendanceFooter"));
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    auto* frame = new GlassCard(footer, GlassSurface::Clear);
    empty_ = new QLabel(frame);
    empty_->setObjectName(QStringLiteral("TeamAttendanceEmpty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("kitRole", QStringLiteral("muted"));
    frame->contentLayout()->addWidget(empty_);
    footerColumn->addWidget(frame);
    frame->hide();
    emptyFrame_ = frame;
    list_->setFooter(footer);
    state_->setContent(list_);

    // The shortcut works while the focus is in the tab or one of its children, so F5 on another
    // page does not reload this board.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { reload(); });

    render();
    fireAndForget(load(), "TeamAttendanceTab", "load");
}

// Creates the client at first use and keeps it, so address, token and limits are those of that
// moment. The coroutines copy the result, since a reference would dangle if the tab were destroyed
// during a wait.
const TeamAttendanceApi& TeamAttendanceTab::api() {
    if (!api_)
        api_.emplace(origin_, session_.token, options_.limits);
    return *api_;
}

// The clock can be replaced through the options, which makes the range of the date picker
// independent of the real time.
QDateTime TeamAttendanceTab::now() const {
    return options_.now ? options_.now() : QDateTime::currentDateTime();
}

// Starts a load and returns at once. Calling it during another load is allowed: the newer one
// takes over through its ticket.
void TeamAttendanceTab::reload() {
    fireAndForget(load(), "TeamAttendanceTab", "load");
}

void TeamAttendanceTab::snack(const QString& text) {
    showSnackBar(this, text);
}

// Hands over to a static coroutine. A member coroutine would go on through a bare this pointer
// after a wait, even if the tab had been deleted meanwhile.
QCoro::Task<> TeamAttendanceTab::load() {
    return loadOf(QPointer<TeamAttendanceTab>(this));
}

// Ends by emitting loadEnded, with true just for an answer that was applied: offline, failed and
// overtaken loads report false. If the tab is gone nothing is emitted. The pointer is a parameter
// by value, so it lives in the coroutine's own frame.
QCoro::Task<> TeamAttendanceTab::loadOf(QPointer<TeamAttendanceTab> self) {
    if (!self)
        co_return;
    // An older load still running must not apply its answer after this one.
    const LatestLoadGuard::Ticket ticket = self->loads_.begin();
    if (self->offline_) {
        self->loading_ = false;
        self->error_ = offlineText();
        // A day already shown stays; the refresh still says why nothing happened.
        if (self->answer_)
            self->snack(self->error_);
        self->render();
        Q_EMIT self->loadEnded(false);
        co_return;
    }
    self->loading_ = true;
    self->error_.clear();
    self->render();
    // The client, the branch and the day are copied before the wait. The call then needs nothing
    // from the tab, and a choice made meanwhile belongs to the load it starts itself.
    const TeamAttendanceApi api = self->api();
    const std::optional<qint64> branch = self->chosenBranch_;
    const std::optional<QString> date = self->chosenDate_;
    std::optional<TeamAttendanceResponse> answer;
    QString failure;
    try {
        answer = co_await api.fetchTeam(branch, date);
    } catch (const std::exception& error) {
        failure = ownFailureText(error);
    } catch (...) {
        failure = generalFailureText();
    }
    if (!self)
        co_return;
    // An overtaken load leaves loading_, error_ and the answer alone, because they now belong to
    // the newer load. If it cleared loading_, the refresh button would be enabled too early.
    if (!self->loads_.isCurrent(ticket)) {
        Q_EMIT self->loadEnded(false);
        co_return;
    }
    self->loading_ = false;
    if (!answer) {
        self->error_ = failure;
        // The day on screen stays; say why it was not renewed.
        if (self->answer_)
            self->snack(failure);
        self->render();
        Q_EMIT self->loadEnded(false);
        co_return;
    }
    // Read before the answer is moved away, and held in a local so that the callback below gets
    // its number without touching the tab.
    const qint64 pending = answer->pendingCount;
    self->answer_ = std::move(answer);
    // The first load names no day and takes the one the service answers with. From then on reloads
    // ask for that same day, so the board does not jump to the next one after midnight.
    if (!self->chosenDate_)
        self->chosenDate_ = self->answer_->date;
    self->renderHeader();
    self->rebuildList();
    self->render();
    if (self->onPendingCount_)
        self->onPendingCount_(pending);
    // The callback runs outside code that may close the page, so the pointer is tested once more
    // before the signal.
    if (self)
        Q_EMIT self->loadEnded(true);
}

QCoro::Task<> TeamAttendanceTab::review(qint64 requestId, QString decision,
                                        std::optional<QString> note) {
    return reviewOf(QPointer<TeamAttendanceTab>(this), requestId, std::move(decision),
                    std::move(note));
}

// Sends one decision and then loads the board anew. busy_ is set before the first wait, so a
// second click finds it set and returns without a message. After a refusal the rows stay as they
// are and the reason is shown.
QCoro::Task<> TeamAttendanceTab::reviewOf(QPointer<TeamAttendanceTab> self, qint64 requestId,
                                          QString decision, std::optional<QString> note) {
    if (!self || self->busy_)
        co_return;
    self->setBusy(true);
    // The decision goes to the service unchanged; this flag just picks the default note and the
    // message. A note that is present but empty counts as given and is kept.
    const bool approve = decision == QLatin1String("approve");
    // The board's own note, in Arabic whatever the language, when the manager gave none.
    if (!note)
        note = approve ? QStringLiteral("معتمد من لوحة حضور اليوم")
                       : QStringLiteral("مرفوض من لوحة حضور اليوم");
    const TeamAttendanceApi api = self->api();
    std::optional<QString> failure;
    try {
        co_await api.reviewRequest(requestId, decision, note);
    } catch (const std::exception& error) {
        failure = ownFailureText(error);
    } catch (...) {
        failure = generalFailureText();
    }
    if (!self)
        co_return;
    if (failure) {
        self->snack(*failure);
    } else {
        self->snack(
            approve ? appTr(QStringLiteral("تم اعتماد الطلب وتحديث الحضور."),
                            QStringLiteral("Request approved."))
                    : appTr(QStringLiteral("تم رفض الطلب."), QStringLiteral("Request rejected.")));
        // Still busy during the load, so no decision can be taken on rows about to be replaced.
        // Cards built meanwhile start out disabled and are released by setBusy(false), also when
        // the load fails.
        co_await loadOf(self);
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<> TeamAttendanceTab::cancelShift(TeamAttendanceShift shift) {
    return cancelShiftOf(QPointer<TeamAttendanceTab>(this), std::move(shift));
}

// Asks for a reason first and becomes busy only after the dialog is answered, so reading or typing
// blocks nothing. The shift is held by value because its row may be replaced by a reload while the
// dialog is open.
QCoro::Task<> TeamAttendanceTab::cancelShiftOf(QPointer<TeamAttendanceTab> self,
                                               TeamAttendanceShift shift) {
    if (!self || self->busy_)
        co_return;
    TextInputOptions options;
    options.title =
        appTr(QStringLiteral("إلغاء وردية ") + shift.userName, QStringLiteral("Cancel Shift"));
    options.label = appTr(QStringLiteral("سبب الإلغاء (5 أحرف على الأقل)"),
                          QStringLiteral("Reason (min 5 chars)"));
    // Filled in beforehand in Arabic whatever the language, and longer than the five letters asked
    // for, so the manager can confirm at once.
    options.initialText = QStringLiteral("إلغاء وردية من الإدارة");
    options.submitText = appTr(QStringLiteral("تأكيد الإلغاء"), QStringLiteral("Confirm Cancel"));
    options.cancelText = appTr(QStringLiteral("تراجع"), QStringLiteral("Back"));
    options.dangerSubmit = true;
    options.maxLines = 2;
    options.minLength = 5;
    const std::optional<QString> reason = co_await TextInputDialog::ask(self.data(), options);
    // One decision or cancellation at a time, also when one began while the dialog was open.
    if (!reason || !self || self->busy_)
        co_return;
    self->setBusy(true);
    const TeamAttendanceApi api = self->api();
    std::optional<QString> failure;
    try {
        // Both ids are passed on as the shift has them; one that is missing stays missing. The
        // work date is that of the shift, not the day chosen in the header.
        co_await api.cancelShift(shift.workDate, *reason, shift.scheduleId, shift.shiftId);
    } catch (const std::exception& error) {
        failure = ownFailureText(error);
    } catch (...) {
        failure = generalFailureText();
    }
    if (!self)
        co_return;
    if (failure) {
        self->snack(*failure);
    } else {
        self->snack(appTr(QStringLiteral("تم إلغاء الوردية."), QStringLiteral("Shift cancelled.")));
        co_await loadOf(self);
    }
    if (self)
        self->setBusy(false);
}

// The dialog gets a copy of the shift and of the client, so saving does not go through the tab.
// There is no busy_ test here; the disabled manual button is what holds the dialog back during a
// decision.
void TeamAttendanceTab::openManualEdit(const TeamAttendanceShift& shift) {
    TeamManualPunchOptions options;
    options.shift = shift;
    const TeamAttendanceApi api = this->api();
    options.onSave = [api](Json body) { return api.saveManualAttendance(std::move(body)); };
    const QPointer<TeamAttendanceTab> self(this);
    TeamManualPunchDialog::open(this, options, [self](std::optional<bool> saved) {
        // Compares an optional with true, so both a dialog that was left (no value) and one that
        // reports false end here without a reload.
        if (saved != true || !self)
            return;
        self->snack(appTr(QStringLiteral("تم تحديث سجل الحضور بنجاح."),
                          QStringLiteral("Attendance updated.")));
        self->reload();
    });
}

// Does nothing when the tab sits in no navigator. On the way back the board reloads whatever the
// page returned, since data shown here may have been edited there.
void TeamAttendanceTab::openStaffProfile(const TeamAttendanceShift& shift) {
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator)
        return;
    const QPointer<TeamAttendanceTab> self(this);
    navigator->push(new StaffDetailScreen(session_, origin_, shift.userId),
                    [self](const QVariant&) {
                        if (self)
                            self->reload();
                    });
}

// Opens on the chosen day, else on the day of the last answer, else on the current one. A chosen
// day that cannot be parsed goes straight to the current day.
void TeamAttendanceTab::pickDate() {
    const QDateTime current = now();
    QDate initial;
    if (chosenDate_)
        initial = QDate::fromString(*chosenDate_, Qt::ISODate);
    else if (answer_)
        initial = QDate::fromString(answer_->date, Qt::ISODate);
    if (!initial.isValid())
        initial = current.date();
    DatePickerOptions options;
    options.initial = initial;
    // The range begins on the first of January of the year before the opening day, so it moves
    // back as older days are chosen. It ends 604,800 seconds, that is seven days, after the
    // present moment.
    options.first = QDate(initial.year() - 1, 1, 1);
    options.last = current.addSecs(604800).date();
    options.title = appTr(QStringLiteral("اختر اليوم"), QStringLiteral("Choose a day"));
    const QPointer<TeamAttendanceTab> self(this);
    DatePicker::open(this, options, [self](std::optional<QDate> day) {
        if (!day || !self)
            return;
        self->chosenDate_ = day->toString(QStringLiteral("yyyy-MM-dd"));
        self->reload();
    });
}

// No call to the service is made: the chips are redrawn with the new selection and the stored rows
// are filtered again. Before the first answer renderHeader returns early, but the key is kept and
// takes effect with the answer.
void TeamAttendanceTab::setFilter(const QString& key) {
    filter_ = key;
    renderHeader();
    refilter();
}

// Serves both typing and calls from code. Typing arrives with the field already equal, so it is
// left alone and the cursor keeps its place; from code the field is updated with its signals
// blocked, or it would call back in here.
void TeamAttendanceTab::setSearchText(const QString& text) {
    search_ = text;
    if (searchField_->text() != text) {
        const QSignalBlocker block(searchField_);
        searchField_->setText(text);
    }
    refilter();
}

// The search and the filter must both hold. The search ignores case and outer blanks and looks for
// the text anywhere in name, branch or job title; an empty one lets every shift through.
bool TeamAttendanceTab::passes(const TeamAttendanceShift& shift, const QString& filter,
                               const QString& search) {
    const QString q = search.trimmed().toLower();
    if (!q.isEmpty() && !shift.userName.toLower().contains(q) &&
        !shift.branchName.toLower().contains(q) &&
        !shift.jobTitle.value_or(QString()).toLower().contains(q))
        return false;
    const QString& key = shift.statusKey;
    if (filter == QLatin1String("review"))
        return shift.hasPendingRequest || key == QLatin1String("review");
    if (filter == QLatin1String("present"))
        return key == QLatin1String("present") || key == QLatin1String("completed");
    // Minutes count as well as the key, so filters can overlap: a shift with key "present" and 5
    // late minutes passes both "present" and "late". The filter "all" and unknown keys reach the
    // last line and pass.
    if (filter == QLatin1String("late"))
        return key == QLatin1String("late") || shift.lateMinutes > 0;
    if (filter == QLatin1String("incomplete"))
        return key == QLatin1String("incomplete");
    if (filter == QLatin1String("absent"))
        return key == QLatin1String("absent");
    return true;
}

// Collects the reviews whose shift has no card on the board. With shifts 4 and 7 and reviews for 7
// and 9, the one for 9 is loose. Shifts without an id, planned but not recorded, cannot match a
// review and are skipped.
QList<ApprovalAttendanceItem>
TeamAttendanceTab::looseReviews(const TeamAttendanceResponse& answer) {
    QSet<qint64> onBoard;
    for (const TeamAttendanceShift& shift : answer.shifts)
        if (shift.shiftId)
            onBoard.insert(*shift.shiftId);
    QList<ApprovalAttendanceItem> loose;
    for (const ApprovalAttendanceItem& item : answer.pendingReviews)
        if (!onBoard.contains(item.shiftId))
            loose.append(item);
    return loose;
}

int TeamAttendanceTab::columnsFor(int width) {
    return width >= kTwoColumnWidth ? 2 : 1;
}

// Works from the full width: 800 gives two cards of (800 - 32 - 12) / 2 = 378 px, and 500 gives
// one of 468 px.
int TeamAttendanceTab::cardWidthFor(int width) {
    return columnsFor(width) == 2 ? (width - 2 * kListMargin - kColumnGap) / 2
                                  : width - 2 * kListMargin;
}

int TeamAttendanceTab::listWidth() const {
    return list_->viewport()->width();
}

// Asks isHidden and not isVisible, because a frame that is switched on still counts as not visible
// while the tab itself is off screen.
QLabel* TeamAttendanceTab::emptyNote() const {
    return emptyFrame_->isHidden() ? nullptr : empty_;
}

QList<TeamAttendanceCard*> TeamAttendanceTab::cards() const {
    return list_->cardsAs<TeamAttendanceCard>();
}

QList<ApprovalAttendanceCard*> TeamAttendanceTab::looseCards() const {
    return list_->cardsAs<ApprovalAttendanceCard>();
}

// Loose reviews belong to the views "all" and "review"; under the other filters the heading and
// its cards vanish together.
bool TeamAttendanceTab::looseShown() const {
    return looseCount_ > 0 &&
           (filter_ == QLatin1String("all") || filter_ == QLatin1String("review"));
}

QString TeamAttendanceTab::looseHeading() const {
    return looseShown() ? looseHeadingText(looseCount_) : QString();
}

QString TeamAttendanceTab::looseHeadingText(qint64 count) const {
    const QString n = QString::number(count);
    const QString text =
        appTr(QStringLiteral("طلبات حضور بانتظار المراجعة (") + n + QLatin1Char(')'),
              QStringLiteral("Pending attendance reviews (") + n + QLatin1Char(')'));
    // The marks go into the shown text only: the plain count is part of the translation key.
    return withLeftToRightPart(text, n, layoutDirectionForLanguage(appLanguage()));
}

// Updates the cards the list hands out now; cards made later take busy_ in makeCard or when they
// are bound. Null checks are needed because a card without the permission has no button, and an
// amber box has no approval card.
void TeamAttendanceTab::setBusy(bool busy) {
    busy_ = busy;
    for (TeamAttendanceCard* card : cards()) {
        if (card->manualButton())
            card->manualButton()->setEnabled(!busy);
        if (card->cancelButton())
            card->cancelButton()->setEnabled(!busy);
        for (InlinePendingRequestBox* box : card->pendingBoxes())
            if (box->approvalCard())
                box->approvalCard()->setBusy(busy);
    }
    for (ApprovalAttendanceCard* card : looseCards())
        card->setBusy(busy);
}

// An answer once received wins over loading and error, so a failed reload leaves the old day on
// screen and tells the reason in a snack bar. The full error page appears just when there is
// nothing to show.
void TeamAttendanceTab::render() {
    refresh_->setEnabled(!loading_);
    refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
    searchField_->setHint(appTr(QStringLiteral("بحث باسم الموظف أو الفرع..."),
                                QStringLiteral("Search employee or branch...")));
    if (answer_)
        state_->showContent();
    else if (loading_)
        state_->showLoading();
    else
        state_->showError(error_, appTr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")));
}

// Renews the texts and choices that depend on the answer, the filter and the language. It does not
// touch the rows, so setFilter can call it cheaply.
void TeamAttendanceTab::renderHeader() {
    if (!answer_)
        return;
    const TeamAttendanceResponse& a = *answer_;
    const bool isToday = a.date == a.today;
    // The marks go into the shown text only: the plain date is part of the translation key.
    const QString text = isToday ? appTr(QStringLiteral("اليوم · ") + a.date,
                                         QStringLiteral("Today · ") + a.date)
                                 : a.date;
    date_->setText(withLeftToRightPart(text, a.date, layoutDirectionForLanguage(appLanguage())));
    date_->setMinimumWidth(0);
    // The extra 24 px hold the arrow laid over the button: 14 px for the icon and 10 px for its
    // right margin. Without them a long date would run beneath it.
    date_->setMinimumWidth(date_->sizeHint().width() + 24);
    today_->setText(appTr(QStringLiteral("العودة لليوم"), QStringLiteral("Today")));
    today_->setVisible(!isToday);

    {
        // Clearing and filling would otherwise send change signals for states in between. The
        // index stays 0, all branches, when no branch is chosen or the chosen one is absent from
        // this answer.
        const QSignalBlocker block(branches_);
        branches_->clear();
        branches_->setPlaceholderText(
            appTr(QStringLiteral("كل الفروع"), QStringLiteral("All Branches")));
        branches_->addItem(appTr(QStringLiteral("كل الفروع"), QStringLiteral("All Branches")));
        int current = 0;
        for (const TeamBranchOption& branch : a.branches) {
            branches_->addItem(branch.name, QVariant::fromValue(branch.id));
            if (chosenBranch_ == branch.id)
                current = branches_->count() - 1;
        }
        branches_->setCurrentIndex(current);
    }
    // The kit's drop-down around the box goes with it.
    branches_->setVisible(a.branches.size() > 1);
    branches_->parentWidget()->setVisible(a.branches.size() > 1);

    for (FilterChipPill* chip : chips_) {
        const QString key = chip->property("filterKey").toString();
        for (const FilterSpec& spec : kFilters) {
            if (key != QLatin1String(spec.key))
                continue;
            // Translated without the count; its marks only in the shown text.
            chip->setText(appTr(QString::fromUtf8(spec.arabic), QString::fromUtf8(spec.english)) +
                          leftToRightRun(QString::number(countOf(a, key))) + QLatin1Char(')'));
        }
        chip->setSelected(key == filter_);
        chip->updateGeometry();
    }
}

// Turns the answer into rows: first the heading and the loose reviews, if there are any, then the
// shifts in the order received. looseCount_ must be set before the filtering at the end, because
// looseShown() reads it.
void TeamAttendanceTab::rebuildList() {
    QVector<BoardRow> rows;
    looseCount_ = 0;
    if (answer_) {
        const QList<ApprovalAttendanceItem> loose = looseReviews(*answer_);
        looseCount_ = loose.size();
        rows.reserve(loose.size() + answer_->shifts.size() + 1);
        if (!loose.isEmpty()) {
            BoardRow heading;
            heading.kind = BoardRow::Kind::LooseHeading;
            heading.key = QStringLiteral("loose");
            heading.looseCount = looseCount_;
            rows.append(std::move(heading));
        }
        for (const ApprovalAttendanceItem& item : loose) {
            BoardRow row;
            row.kind = BoardRow::Kind::LooseReview;
            row.key = QStringLiteral("review/%1").arg(item.id);
            row.review = item;
            rows.append(std::move(row));
        }
        for (const TeamAttendanceShift& shift : answer_->shifts) {
            BoardRow row;
            // The key names the same row across loads. A missing id becomes -1, so user 7 with
            // schedule 12 and no shift id gives "shift/7/-1/12". The prefixes keep a review and a
            // shift with equal numbers apart.
            row.key = QStringLiteral("shift/%1/%2/%3")
                          .arg(shift.userId)
                          .arg(shift.shiftId.value_or(-1))
                          .arg(shift.scheduleId.value_or(-1));
            row.shift = shift;
            // Every row carries the permissions of its own answer, so a card is built with the
            // rights that came with its shift.
            row.permissions = answer_->permissions;
            rows.append(std::move(row));
        }
    }
    rows_->setRecords(std::move(rows));
    refilter();
}

// After filtering, looks for the first visible shift and stops there. Loose reviews do not count:
// with two reviews and no matching shift the note still appears below them. Without an answer the
// note stays hidden.
void TeamAttendanceTab::refilter() {
    visible_->refilter();
    bool shiftShown = false;
    for (int row = 0; !shiftShown && row < visible_->rowCount(); ++row)
        shiftShown = rows_->at(kitSourceRow(visible_->index(row, 0))).kind ==
                     BoardRow::Kind::Shift;
    empty_->setText(appTr(QStringLiteral("لا توجد سجلات مطابقة لهذا الفلتر."),
                          QStringLiteral("No matching attendance records.")));
    emptyFrame_->setVisible(answer_ && !shiftShown);
}

// Made without its text, which the bind step fills in. That step finds the label by its object
// name, so the name must stay the same in both places.
QWidget* TeamAttendanceTab::makeLooseHeading(QWidget* parent) const {
    auto* heading = new QWidget(parent);
    heading->setObjectName(QStringLiteral("TeamAttendanceLooseHeadingRow"));
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new KitIconView(QStringLiteral("hourglass"), 18, heading);
    icon->setColor(kAmber);
    row->addWidget(icon);
    auto* text = new QLabel(heading);
    text->setObjectName(QStringLiteral("TeamAttendanceLooseHeading"));
    text->setTextFormat(Qt::PlainText);
    text->setProperty("kitRole", QStringLiteral("heading"));
    setTextColor(text, kAmber);
    alignToReading(text);
    row->addWidget(text, 1);
    return heading;
}

ApprovalAttendanceCard* TeamAttendanceTab::makeLooseCard(QWidget* parent) {
    // The card is reused for other reviews as rows scroll: each decision names the review it
    // was taken on.
    const QPointer<TeamAttendanceTab> self(this);
    // Starts with an empty item that the bind step replaces before use. Both callbacks go by the
    // id they are handed and capture no review, which would be the wrong one once the card is
    // filled again.
    return new ApprovalAttendanceCard(
        {}, busy_,
        [self](qint64 id) {
            if (self)
                fireAndForget(self->review(id, QStringLiteral("approve"), std::nullopt),
                              "TeamAttendanceTab", "review");
        },
        [self](qint64 id, std::optional<QString> note) {
            if (self)
                fireAndForget(self->review(id, QStringLiteral("reject"), std::move(note)),
                              "TeamAttendanceTab", "review");
        },
        parent);
}

// Binds the card's callbacks to this tab. They hold their own copy of the shift, as the row may be
// replaced while the card is still there, and a guarded pointer, so a late click after the tab is
// gone does nothing.
TeamAttendanceCard* TeamAttendanceTab::makeCard(const TeamAttendanceShift& shift,
                                                const TeamAttendancePermissions& permissions,
                                                QWidget* parent) {
    const QPointer<TeamAttendanceTab> self(this);
    TeamAttendanceCard::Actions actions;
    actions.onManualPunch = [self, shift] {
        if (self)
            self->openManualEdit(shift);
    };
    actions.onReview = [self](qint64 id, QString decision, std::optional<QString> note) {
        if (self)
            fireAndForget(self->review(id, std::move(decision), std::move(note)),
                          "TeamAttendanceTab", "review");
    };
    actions.onCancelShift = [self, shift] {
        if (self)
            fireAndForget(self->cancelShift(shift), "TeamAttendanceTab", "cancel shift");
    };
    // Left unset without the permission. The card tests the callback as well as the permission, so
    // the profile button is not built.
    if (permissions.canViewStaff)
        actions.onOpenProfile = [self, shift] {
            if (self)
                self->openStaffProfile(shift);
        };
    return new TeamAttendanceCard(shift, permissions, busy_, std::move(actions), parent);
}

// Acts just when the number of columns changes, so the many resize events of a dragged window cost
// one comparison each. The gap between lines is 12 px with two columns, equal to the gap between
// them, and 10 px with one.
void TeamAttendanceTab::placeCards() {
    const int columns = columnsFor(listWidth());
    if (columns == columns_)
        return;
    columns_ = columns;
    list_->setSpacing(columns_ == 2 ? kColumnGap : kRowGapSingle, kColumnGap);
}

// Just listens: the event is passed on to the base class, so the viewport still handles its own
// resize.
bool TeamAttendanceTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        placeCards();
    return QWidget::eventFilter(watched, event);
}

// Texts are translated when they are set, so a new language means setting them again. rebuildList
// ends in refilter, which renews the empty note too. No call to the service is needed.
void TeamAttendanceTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        render();
        renderHeader();
        rebuildList();
    }
    QWidget::changeEvent(event);
}
