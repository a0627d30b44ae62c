/*
 * Shows one employee's schedules as a scrolling list of cards, with an add button and an empty
 * notice above them. setSchedules turns the schedules and the ids of running toggles into row
 * records, and the list calls fillCard to bind each record to a holder widget. Clicking a card's
 * toggle marks its row busy and then hands the schedule id to the owner's callback, so the new
 * state comes back through setSchedules or setToggleBusy. The lookups at the end read from the
 * cards the list has built, so they can come back null or empty.
 */
#include "staff/staff_schedules_tab.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/reading_alignment.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Indexed by day number, with 0 for Sunday and 6 for Saturday; formatDays checks the range before
// indexing.
const char16_t* const kShortDays[] = {u"أحد",  u"اثنين", u"ثلاثاء", u"أربعاء",
                                      u"خميس", u"جمعة",  u"سبت"};

// Plain text is forced because QLabel otherwise detects rich text, and a branch name containing
// tags would be rendered as markup.
QLabel* label(const QString& text, QWidget* parent, const QString& role = {}) {
    auto* item = new QLabel(text, parent);
    item->setTextFormat(Qt::PlainText);
    if (!role.isEmpty())
        item->setProperty("kitRole", role);
    alignToReading(item);
    return item;
}

} // namespace

// The count is tested before the values: seven entries read as every day and none as unspecified.
// Otherwise the names follow the order of the input, so {2, 0} gives "ثلاثاء" before "أحد".
QString StaffSchedulesTab::formatDays(const QList<int>& days) {
    if (days.size() == 7)
        return appTr(QStringLiteral("كل أيام الأسبوع"), QStringLiteral("Every day"));
    if (days.isEmpty())
        return appTr(QStringLiteral("غير محدد"), QStringLiteral("Unspecified"));
    QStringList names;
    for (const int day : days) {
        // A number outside 0 to 6 is skipped, since it would index past the table: {1, 9} yields
        // only the name for 1.
        if (day >= 0 && day <= 6)
            names.append(QString::fromUtf16(kShortDays[day]));
    }
    return names.join(appTr(QStringLiteral("، "), QStringLiteral(", ")));
}

StaffSchedulesTab::StaffSchedulesTab(QList<StaffScheduleItem> schedules,
                                     std::function<void()> onAdd,
                                     std::function<void(qint64)> onToggle, QList<qint64> toggling,
                                     QWidget* parent)
    : QWidget(parent)
    , onToggle_(std::move(onToggle)) {
    setObjectName(QStringLiteral("StaffSchedulesTab"));
    auto* outer = new QVBoxLayout(this);
    // The layout's default margins are read before they are zeroed and then given to the list, so
    // the inset applies to the list's content while the list itself fills the tab.
    const QMargins margins = outer->contentsMargins();
    outer->setContentsMargins(0, 0, 0, 0);
    rows_ = new KitRecordModel<StaffScheduleRow>(
        [](const StaffScheduleRow& row) { return row.item.id; }, this);
    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("StaffSchedulesTabList"));
    list_->setContentMargins(margins);
    list_->setSpacing(12);
    outer->addWidget(list_);

    // The add button and the empty notice scroll above the schedules.
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(12);
    add_ = new KitButton(appTr(QStringLiteral("إضافة وردية عمل جديدة للموظف"),
                               QStringLiteral("Add New Work Schedule")),
                         ButtonVariant::Filled, QStringLiteral("clock"), header);
    add_->setObjectName(QStringLiteral("StaffScheduleAdd"));
    connect(add_, &QPushButton::clicked, this, [onAdd] {
        if (onAdd)
            onAdd();
    });
    column->addWidget(add_);
    empty_ = label(appTr(QStringLiteral("لا توجد ورديات مجدولة لهذا الموظف."),
                         QStringLiteral("No scheduled shifts found.")),
                   header, QStringLiteral("muted"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 12, 0, 0);
    column->addWidget(empty_);
    list_->setHeader(header);
    // Each holder starts as an empty shell with a layout; fillCard puts the card into it and can
    // replace that card when the holder is bound to another row.
    list_->setCards(
        [](QWidget* parent) {
            auto* holder = new QWidget(parent);
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            return holder;
        },
        [this](QWidget* holder, const QModelIndex& index) { fillCard(holder, rows_->at(index.row())); });
    list_->setModel(rows_);
    // This comes last because setSchedules uses both empty_ and rows_, which must exist by then.
    setSchedules(std::move(schedules), toggling);
}

// Replaces every busy flag along with the schedules: a row whose id is missing from toggling gets
// its button enabled again, even if setToggleBusy had turned it off.
void StaffSchedulesTab::setSchedules(QList<StaffScheduleItem> schedules, QList<qint64> toggling) {
    schedules_ = std::move(schedules);
    // The rows are replaced in place, so the list keeps its scroll position.
    empty_->setVisible(schedules_.isEmpty());
    QVector<StaffScheduleRow> rows;
    rows.reserve(schedules_.size());
    for (const StaffScheduleItem& schedule : schedules_)
        rows.append({schedule, toggling.contains(schedule.id)});
    rows_->setRecords(std::move(rows));
}

// Binds a row to a holder in one of two ways. If the holder already shows an equal item, only the
// toggle's enabled state is updated; otherwise the old card is deleted and a new one is built.
// shown_ remembers which item each holder displays.
void StaffSchedulesTab::fillCard(QWidget* holder, const StaffScheduleRow& row) {
    auto* before = holder->findChild<GlassCard*>(QString(), Qt::FindDirectChildrenOnly);
    // Only the toggle's state changed: the card stays, so its button keeps the focus.
    if (before && shown_.value(holder) == row.item) {
        if (auto* toggle = before->findChild<KitButton*>(QStringLiteral("StaffScheduleToggle")))
            toggle->setEnabled(!row.toggling);
        return;
    }
    // Deleted at once rather than later, so the direct-child searches here and in cardOf can't
    // find the old card beside the new one. On a first bind the pointer is null and the delete
    // does nothing.
    delete before;
    shown_.insert(holder, row.item);
    const StaffScheduleItem& schedule = row.item;
    const bool ar = appLanguage() == QLatin1String("ar");
    {
        auto* card = new GlassCard(holder);
        card->setObjectName(QStringLiteral("StaffScheduleCard"));
        QVBoxLayout* rows = card->contentLayout();
        rows->setSpacing(8);
        // Any state other than "active" is shown as paused, with a red badge and a button offering
        // to activate.
        const bool active = schedule.state == QLatin1String("active");

        auto* first = new QHBoxLayout;
        first->addWidget(new KitIconView(QStringLiteral("storefront"), 18, card));
        QLabel* branch = label(schedule.branch_name, card);
        QFont bold = branch->font();
        bold.setBold(true);
        branch->setFont(bold);
        first->addWidget(branch, 1);
        const QColor badgeColour = QColor::fromRgba(active ? KitColors::green : KitColors::red);
        QLabel* badge = label(active ? appTr(QStringLiteral("مفعّل"), QStringLiteral("Active"))
                                     : appTr(QStringLiteral("موقوف"), QStringLiteral("Paused")),
                              card);
        badge->setObjectName(QStringLiteral("StaffScheduleBadge"));
        badge->setFont(bold);
        // The badge's background is its text colour at alpha 38 of 255, about 15 percent, so one
        // colour choice drives both.
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 38);"
                                            " border-radius: 8px; padding: 2px 8px; }")
                                 .arg(badgeColour.name())
                                 .arg(badgeColour.red())
                                 .arg(badgeColour.green())
                                 .arg(badgeColour.blue()));
        first->addWidget(badge);
        rows->addLayout(first);

        auto* second = new QHBoxLayout;
        second->addWidget(new KitIconView(QStringLiteral("clock"), 16, card));
        QLabel* range = label(formatTimeRange12(schedule.start_time, schedule.end_time, ar), card);
        range->setObjectName(QStringLiteral("StaffScheduleTimes"));
        setTextColor(range, themeFor(this).primary);
        second->addWidget(range, 1);
        second->addWidget(
            label(appTr(QStringLiteral("سماح"), QStringLiteral("Grace")) + QStringLiteral(": ") +
                      leftToRightRun(QString::number(schedule.grace_minutes)) + QLatin1Char(' ') +
                      appTr(QStringLiteral("د"), QStringLiteral("m")),
                  card, QStringLiteral("caption")));
        rows->addLayout(second);

        auto* third = new QHBoxLayout;
        third->addWidget(new KitIconView(QStringLiteral("calendar"), 16, card));
        QLabel* days = label(formatDays(schedule.days), card);
        days->setObjectName(QStringLiteral("StaffScheduleDays"));
        third->addWidget(days, 1);
        auto* toggle = new KitButton(
            active ? appTr(QStringLiteral("إيقاف"), QStringLiteral("Pause"))
                   : appTr(QStringLiteral("تفعيل"), QStringLiteral("Activate")),
            ButtonVariant::Text,
            active ? QStringLiteral("pending_actions") : QStringLiteral("check_circle"), card);
        toggle->setObjectName(QStringLiteral("StaffScheduleToggle"));
        toggle->setEnabled(!row.toggling);
        // The id is copied for the click handler because the row is only a reference passed in for
        // this bind.
        const qint64 id = schedule.id;
        connect(toggle, &QPushButton::clicked, this, [this, id] {
            // The button stays off until the detail has reloaded or the toggle failed.
            setToggleBusy(id, true);
            if (onToggle_)
                onToggle_(id);
        });
        third->addWidget(toggle);
        rows->addLayout(third);
        holder->layout()->addWidget(card);
    }
}

// Returns null when the list has no card for this schedule, or when its holder hasn't been filled
// yet.
QWidget* StaffSchedulesTab::cardOf(qint64 scheduleId) const {
    QWidget* holder = list_->cardForKey(scheduleId);
    return holder ? holder->findChild<GlassCard*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

KitButton* StaffSchedulesTab::toggleButton(qint64 scheduleId) const {
    QWidget* card = cardOf(scheduleId);
    return card ? card->findChild<KitButton*>(QStringLiteral("StaffScheduleToggle")) : nullptr;
}

// The flag is stored in the row record, not just on the button, so a card built later for this row
// also starts with the right state. The item itself is unchanged, so a bind of the same holder
// takes fillCard's early return; that matters because this runs inside the button's own click
// handler, where deleting the card would destroy the button mid-signal.
void StaffSchedulesTab::setToggleBusy(qint64 scheduleId, bool busy) {
    rows_->update(rows_->rowOfKey(kitKeyText(scheduleId)),
                  [busy](StaffScheduleRow& r) { r.toggling = busy; });
    // The button is off at once, not at the next bind.
    list_->relayoutNow();
}

// An empty result means that no card is built for the schedule, not that it lacks a state.
QString StaffSchedulesTab::badgeText(qint64 scheduleId) const {
    QWidget* card = cardOf(scheduleId);
    auto* badge = card ? card->findChild<QLabel*>(QStringLiteral("StaffScheduleBadge")) : nullptr;
    return badge ? badge->text() : QString();
}

// Decided by the stored schedules rather than the label's visibility, so the answer is right even
// while the tab itself is hidden.
QString StaffSchedulesTab::emptyText() const {
    return schedules_.isEmpty() ? empty_->text() : QString();
}
