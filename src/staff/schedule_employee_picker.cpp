/*
 * Lets the user tick employees in a searchable list and keeps the chosen ids in one ordered list,
 * which is the truth that row flags and the heading count follow. A tick goes through setSelected
 * to its model row, while bulk changes edit the ids first and then bring the rows into line.
 * Search text and the shift switch are stored before a refilter, because the filter's predicate
 * reads them. Cards only display model rows and report clicks, so nothing needs to be saved when
 * one is bound to another employee.
 */
#include "staff/schedule_employee_picker.h"

#include "design_system/choice_chip.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QColor kAmber(0xF5, 0x9E, 0x0B);

// Writes a colour for a style sheet with its alpha on the 0 to 255 scale: kAmber at 0.16 gives
// 0.16 * 255 = 40.8, rounded to 41, so "rgba(245, 158, 11, 41)".
QString rgba(const QColor& colour, qreal opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(qRound(opacity * 255));
}

// Upper limit of the list's height in pixels, frame included; fitHeight goes below it when the
// rows need less.
constexpr int kBoxHeight = 190;

// One employee's row: a tick, the name and job title, and the "No shift" badge.
class PickCard : public QWidget {
public:
    // Builds the widgets without any employee data; bindRow fills them in. Name and title are
    // forced to plain text so that a value containing markup is shown literally.
    explicit PickCard(QWidget* parent) : QWidget(parent) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        tick = new QCheckBox(this);
        line->addWidget(tick, 0, Qt::AlignTop);
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        name = new QLabel(this);
        name->setTextFormat(Qt::PlainText);
        QFont semi = name->font();
        semi.setWeight(QFont::DemiBold);
        name->setFont(semi);
        alignToReading(name);
        names->addWidget(name);
        title = new QLabel(this);
        title->setTextFormat(Qt::PlainText);
        title->setProperty("kitRole", QStringLiteral("caption"));
        alignToReading(title);
        names->addWidget(title);
        line->addLayout(names, 1);
        badge = new QLabel(this);
        badge->setObjectName(QStringLiteral("ScheduleEmployeeNoShift"));
        badge->setStyleSheet(QStringLiteral("QLabel { color: #F59E0B; font-weight: bold; "
                                            "background: %1; border-radius: 8px; "
                                            "padding: 2px 8px; }")
                                 .arg(rgba(kAmber, 0.16)));
        line->addWidget(badge, 0, Qt::AlignVCenter);
    }

    // The employee the card stands for at the moment, rewritten at each bind. The tick's handler
    // reads it at click time, so it must match the row on display.
    qint64 id = 0;
    QCheckBox* tick;
    QLabel* name;
    QLabel* title;
    QLabel* badge;
};

} // namespace

ScheduleEmployeePicker::ScheduleEmployeePicker(QList<EligibleScheduleEmployee> employees,
                                               QList<qint64> preselected, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ScheduleEmployeePicker"));
    // Repeated ids are dropped and the first position counts: 7, 3, 7 becomes 7, 3. Ids are not
    // checked against the offered employees.
    for (qint64 id : preselected)
        if (!selected_.contains(id))
            selected_.append(id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("ScheduleEmployeesHeading"));
    heading_->setTextFormat(Qt::PlainText);
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    alignToReading(heading_);
    column->addWidget(heading_);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    search_ = new KitTextField({}, this);
    search_->setObjectName(QStringLiteral("ScheduleEmployeesSearch"));
    search_->setLeadingIcon(QStringLiteral("search"));
    search_->setSubmitsOnEnter(false);
    connect(search_, &KitTextField::textChanged, this,
            [this](const QString& text) { setSearchText(text); });
    searchRow->addWidget(search_, 1);
    withoutShift_ = new ChoiceChip({}, {}, this);
    withoutShift_->setObjectName(QStringLiteral("ScheduleEmployeesWithoutShift"));
    withoutShift_->setCheckable(true);
    withoutShift_->setToggles(true);
    connect(withoutShift_, &QAbstractButton::toggled, this,
            [this](bool on) { setOnlyWithoutShift(on); });
    searchRow->addWidget(withoutShift_, 0, Qt::AlignBottom);
    column->addLayout(searchRow);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    selectVisible_ = new KitButton({}, ButtonVariant::Text, QStringLiteral("check_circle"), this);
    selectVisible_->setObjectName(QStringLiteral("ScheduleEmployeesSelectVisible"));
    connect(selectVisible_, &QPushButton::clicked, this, [this] { selectVisible(); });
    clear_ = new KitButton({}, ButtonVariant::Text, {}, this);
    clear_->setObjectName(QStringLiteral("ScheduleEmployeesClear"));
    connect(clear_, &QPushButton::clicked, this, [this] { clearSelection(); });
    actions->addWidget(selectVisible_);
    actions->addWidget(clear_);
    actions->addStretch(1);
    column->addLayout(actions);

    QVector<SchedulePickRow> rows;
    rows.reserve(employees.size());
    for (EligibleScheduleEmployee& e : employees) {
        // Looked up before the employee is moved into its row.
        const bool chosen = selected_.contains(e.id);
        rows.append({std::move(e), chosen});
    }
    // Rows are keyed by employee id, which is how setSelected finds the one row to change.
    rows_ = new KitRecordModel<SchedulePickRow>(
        [](const SchedulePickRow& row) { return row.employee.id; }, this);
    rows_->setRecords(std::move(rows));
    visible_ = new KitFilterModel(this);
    visible_->setSourceModel(rows_);
    // The predicate gets a row number of rows_, not of the filtered list, and reads the current
    // search text and switch. It is not run again by changing those fields; refilter does that.
    visible_->setPredicate(
        [this](int row) { return isVisibleEmployee(rows_->at(row).employee); });

    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("ScheduleEmployeesBox"));
    const QColor text = themeFor(this).onSurface;
    list_->setStyleSheet(QStringLiteral("KitListView#ScheduleEmployeesBox { border: 1px solid "
                                        "%1; border-radius: 12px; background: transparent; }")
                             .arg(rgba(text, 0.14)));
    list_->setContentMargins(QMargins(10, 6, 10, 6));
    list_->setSpacing(2);
    list_->setCards(
        [this](QWidget* parent) {
            auto* card = new PickCard(parent);
            // Connected once per card, so the handler captures the card and not an id. Toggles
            // made while the list is binding come from the model and must not be taken for a
            // user's choice.
            connect(card->tick, &QCheckBox::toggled, this, [this, card](bool on) {
                if (!list_->isBinding())
                    setSelected(card->id, on);
            });
            return card;
        },
        [this](QWidget* card, const QModelIndex& index) { bindRow(card, index); });
    empty_ = new QLabel;
    empty_->setObjectName(QStringLiteral("ScheduleEmployeesEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("kitRole", QStringLiteral("muted"));
    list_->setHeader(empty_);
    // The card callbacks and the header are in place before the model brings in rows to show.
    list_->setModel(visible_);
    // The box is as tall as its rows up to its cap, as a scroll area around them was.
    connect(list_, &KitListView::scrolled, this, [this] { fitHeight(); });
    column->addWidget(list_);

    // The widgets above were made without texts; this fills them in. The refilter after it sets
    // the empty note's visibility for the first time.
    retranslate();
    refilter();
}

// A card may have shown another employee before, so each visible part is set again, including
// hiding a title or badge that this employee lacks.
void ScheduleEmployeePicker::bindRow(QWidget* widget, const QModelIndex& index) {
    auto* card = static_cast<PickCard*>(widget);
    const SchedulePickRow& row = rows_->at(kitSourceRow(index));
    const EligibleScheduleEmployee& e = row.employee;
    card->id = e.id;
    card->tick->setObjectName(QStringLiteral("ScheduleEmployee_%1").arg(e.id));
    // The tick follows the model here. With its signals blocked, toggled is not emitted and
    // setSelected is not called back for a change that is already stored.
    if (card->tick->isChecked() != row.selected) {
        const QSignalBlocker quiet(card->tick);
        card->tick->setChecked(row.selected);
    }
    card->name->setText(e.name);
    // A missing title and an empty one are treated alike: the label is hidden and takes no room
    // under the name.
    const bool titled = e.job_title && !e.job_title->isEmpty();
    card->title->setText(titled ? *e.job_title : QString());
    card->title->setVisible(titled);
    card->badge->setText(appTr(QStringLiteral("بدون وردية"), QStringLiteral("No shift")));
    card->badge->setVisible(!e.has_active_schedule);
}

// Fits the list to its content plus the frame's top and bottom edges. With a 1 pixel frame,
// content of 120 gives 122, while content of 400 is capped at 190 and scrolls. An unchanged height
// is left alone because this runs on each scrolled signal.
void ScheduleEmployeePicker::fitHeight() {
    const int wanted = qMin(kBoxHeight, list_->contentHeight() + 2 * list_->frameWidth());
    if (list_->height() != wanted)
        list_->setFixedHeight(wanted);
}

// The cast relies on the card factory in the constructor making nothing but PickCard.
QList<QCheckBox*> ScheduleEmployeePicker::boxes() const {
    QList<QCheckBox*> ticks;
    for (QWidget* card : list_->cards())
        ticks.append(static_cast<PickCard*>(card)->tick);
    return ticks;
}

// Both conditions must hold: the switch can rule an employee out before the search is looked at.
// The query is trimmed and lowercased and may occur anywhere in the name or job title, so " Ali "
// finds "Khalil". A blank query matches everyone the switch lets through.
bool ScheduleEmployeePicker::isVisibleEmployee(const EligibleScheduleEmployee& e) const {
    if (onlyWithoutShift_ && e.has_active_schedule)
        return false;
    const QString q = search_text_.trimmed().toLower();
    if (q.isEmpty())
        return true;
    return e.name.toLower().contains(q) || e.job_title.value_or(QString()).toLower().contains(q);
}

// Applies the predicate to the full records in their order instead of asking the filter model, so
// the answer follows the stored search and switch directly.
QList<qint64> ScheduleEmployeePicker::visibleIds() const {
    QList<qint64> ids;
    for (const SchedulePickRow& row : rows_->records())
        if (isVisibleEmployee(row.employee))
            ids.append(row.employee.id);
    return ids;
}

void ScheduleEmployeePicker::setSelected(qint64 id, bool selected) {
    // Asking for the state an id already has changes nothing and emits nothing. This also keeps an
    // id from being added twice.
    if (selected == selected_.contains(id))
        return;
    if (selected)
        selected_.append(id);
    else
        selected_.removeAll(id);
    // Only this employee's row changes; ids the list does not offer are kept all the same.
    rows_->update(rows_->rowOfKey(kitKeyText(id)),
                  [selected](SchedulePickRow& row) { row.selected = selected; });
    updateHeading();
    Q_EMIT selectionChanged();
}

// Serves both callers and typing. Setting the field's text may come back here through textChanged;
// that inner call stores the text and refilters, and the outer one then stops at the second check,
// so the list is filtered once.
void ScheduleEmployeePicker::setSearchText(const QString& text) {
    if (search_->text() != text)
        search_->setText(text);
    if (search_text_ == text)
        return;
    search_text_ = text;
    refilter();
}

// Works like setSearchText: setChecked emits toggled, the nested call does the work, and the outer
// call finds the value already stored.
void ScheduleEmployeePicker::setOnlyWithoutShift(bool on) {
    if (withoutShift_->isChecked() != on)
        withoutShift_->setChecked(on);
    if (onlyWithoutShift_ == on)
        return;
    onlyWithoutShift_ = on;
    refilter();
}

// Adds the visible employees after the ids already chosen and removes none, so choices hidden by
// the search stay. selectionChanged is emitted even if nothing was added.
void ScheduleEmployeePicker::selectVisible() {
    for (qint64 id : visibleIds())
        if (!selected_.contains(id))
            selected_.append(id);
    syncSelection();
    Q_EMIT selectionChanged();
}

// Empties the whole selection, hidden and unoffered ids included, whatever the search shows.
void ScheduleEmployeePicker::clearSelection() {
    selected_.clear();
    syncSelection();
    Q_EMIT selectionChanged();
}

// Brings the row flags into line with selected_, which must already hold the new selection. The
// callback returns whether it changed the row.
void ScheduleEmployeePicker::syncSelection() {
    rows_->updateAll([this](SchedulePickRow& row) {
        const bool chosen = selected_.contains(row.employee.id);
        if (row.selected == chosen)
            return false;
        row.selected = chosen;
        return true;
    });
    updateHeading();
}

// Must follow any change to the search text or the switch. The empty note is set from the filtered
// row count before the layout is redone, since the note is the list's header and takes up room in
// it.
void ScheduleEmployeePicker::refilter() {
    visible_->refilter();
    empty_->setVisible(visible_->rowCount() == 0);
    list_->relayoutNow();
}

QString ScheduleEmployeePicker::headingText() const {
    return heading_->text();
}

void ScheduleEmployeePicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

// Counts the ids in selected_, not the ticks on screen: with 3 and 99 chosen and 99 not offered,
// the heading still says 2.
void ScheduleEmployeePicker::updateHeading() {
    heading_->setText(
        appTr(QStringLiteral("الموظفون (%1 محدد)"), QStringLiteral("Employees (%1 selected)"))
            .arg(leftToRightRun(QString::number(selected_.size()))));
}

// Holds the fixed texts in one place for both construction and a language change. The heading is
// rebuilt too because its wording surrounds the count.
void ScheduleEmployeePicker::retranslate() {
    search_->setHint(appTr(QStringLiteral("ابحث عن موظف..."), QStringLiteral("Search staff...")));
    withoutShift_->setText(appTr(QStringLiteral("بدون وردية"), QStringLiteral("No shift")));
    selectVisible_->setText(
        appTr(QStringLiteral("تحديد الظاهرين"), QStringLiteral("Select visible")));
    clear_->setText(appTr(QStringLiteral("إلغاء التحديد"), QStringLiteral("Clear")));
    empty_->setText(
        appTr(QStringLiteral("لا يوجد موظف مطابق."), QStringLiteral("No matching employees.")));
    updateHeading();
}
