#include "staff/staff_schedules_tab.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace {

const char16_t* const kShortDays[] = {u"أحد",  u"اثنين", u"ثلاثاء", u"أربعاء",
                                      u"خميس", u"جمعة",  u"سبت"};

QLabel* label(const QString& text, QWidget* parent, const QString& role = {}) {
    auto* item = new QLabel(text, parent);
    item->setTextFormat(Qt::PlainText);
    if (!role.isEmpty())
        item->setProperty("kitRole", role);
    alignToReading(item);
    return item;
}

} // namespace

QString StaffSchedulesTab::formatDays(const QList<int>& days) {
    if (days.size() == 7)
        return appTr(QStringLiteral("كل أيام الأسبوع"), QStringLiteral("Every day"));
    if (days.isEmpty())
        return appTr(QStringLiteral("غير محدد"), QStringLiteral("Unspecified"));
    QStringList names;
    for (const int day : days) {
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
    column_ = new QVBoxLayout(this);
    column_->setSpacing(12);
    add_ = new KitButton(appTr(QStringLiteral("إضافة وردية عمل جديدة للموظف"),
                               QStringLiteral("Add New Work Schedule")),
                         ButtonVariant::Filled, QStringLiteral("clock"), this);
    add_->setObjectName(QStringLiteral("StaffScheduleAdd"));
    connect(add_, &QPushButton::clicked, this, [onAdd] {
        if (onAdd)
            onAdd();
    });
    column_->addWidget(add_);
    column_->addStretch(1);
    setSchedules(std::move(schedules), toggling);
}

void StaffSchedulesTab::setSchedules(QList<StaffScheduleItem> schedules, QList<qint64> toggling) {
    schedules_ = std::move(schedules);
    // The list is made anew in the place of the old one, so the page keeps its scroll position.
    auto* list = new QWidget(this);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    empty_ = nullptr;
    toggles_.clear();
    badges_.clear();
    if (schedules_.isEmpty()) {
        empty_ = label(appTr(QStringLiteral("لا توجد ورديات مجدولة لهذا الموظف."),
                             QStringLiteral("No scheduled shifts found.")),
                       list, QStringLiteral("muted"));
        empty_->setAlignment(Qt::AlignCenter);
        column->addSpacing(24);
        column->addWidget(empty_);
    }
    const bool ar = appLanguage() == QLatin1String("ar");
    for (const StaffScheduleItem& schedule : schedules_) {
        auto* card = new GlassCard(list);
        card->setObjectName(QStringLiteral("StaffScheduleCard"));
        QVBoxLayout* rows = card->contentLayout();
        rows->setSpacing(8);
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
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 38);"
                                            " border-radius: 8px; padding: 2px 8px; }")
                                 .arg(badgeColour.name())
                                 .arg(badgeColour.red())
                                 .arg(badgeColour.green())
                                 .arg(badgeColour.blue()));
        first->addWidget(badge);
        badges_.insert(schedule.id, badge);
        rows->addLayout(first);

        auto* second = new QHBoxLayout;
        second->addWidget(new KitIconView(QStringLiteral("clock"), 16, card));
        QLabel* range = label(formatTimeRange12(schedule.start_time, schedule.end_time, ar), card);
        range->setObjectName(QStringLiteral("StaffScheduleTimes"));
        setTextColor(range, themeFor(this).primary);
        second->addWidget(range, 1);
        second->addWidget(label(appTr(QStringLiteral("سماح"), QStringLiteral("Grace")) +
                                    QStringLiteral(": ") + QString::number(schedule.grace_minutes) +
                                    QLatin1Char(' ') +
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
        toggle->setEnabled(!toggling.contains(schedule.id));
        const qint64 id = schedule.id;
        connect(toggle, &QPushButton::clicked, this, [this, id] {
            // The button stays off until the detail has reloaded or the toggle failed.
            setToggleBusy(id, true);
            if (onToggle_)
                onToggle_(id);
        });
        third->addWidget(toggle);
        toggles_.insert(schedule.id, toggle);
        rows->addLayout(third);
        column->addWidget(card);
    }
    if (list_) {
        column_->replaceWidget(list_, list);
        list_->hide();
        list_->deleteLater();
    } else {
        column_->insertWidget(1, list);
    }
    list_ = list;
}

void StaffSchedulesTab::setToggleBusy(qint64 scheduleId, bool busy) {
    if (KitButton* button = toggles_.value(scheduleId))
        button->setEnabled(!busy);
}

QString StaffSchedulesTab::badgeText(qint64 scheduleId) const {
    QLabel* badge = badges_.value(scheduleId);
    return badge ? badge->text() : QString();
}

QString StaffSchedulesTab::emptyText() const {
    return empty_ ? empty_->text() : QString();
}
