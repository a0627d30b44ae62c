/*
 * Lays out the card for a user with stores: a heading, the optional summary figures, and a row per
 * store that can switch to it. Everything is built once in the constructor from the overview and
 * the `switching` flag; nothing is updated later, so a new state needs a new card. A tap on a row
 * only reports the store's id through the callback, and the highlight does not move by itself.
 */
#include "employee/account_multi_store_card.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The box has no parent yet; the caller must put it into a layout, which takes it over. The theme
// is passed in because a static method has no widget of its own to ask.
QWidget* AccountMultiStoreCard::metric(const QString& label, qint64 value,
                                       const KaveloraTheme& theme, const QString& valueName) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* number = new QLabel(QString::number(value), box);
    number->setObjectName(valueName);
    number->setAlignment(Qt::AlignCenter);
    // font() returns a copy, so the changes take effect only once it is set back on the label.
    QFont f = number->font();
    f.setPixelSize(20);
    f.setBold(true);
    number->setFont(f);
    setTextColor(number, theme.primary);
    column->addWidget(number);
    auto* caption = new QLabel(label, box);
    // The caption's name is derived from the value's: "AccountTotalStores" gives
    // "AccountTotalStoresLabel". An unnamed value leaves the caption unnamed too, rather than
    // called just "Label".
    caption->setObjectName(valueName.isEmpty() ? QString() : valueName + QStringLiteral("Label"));
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    caption->setProperty("kitRole", QStringLiteral("caption"));
    column->addWidget(caption);
    return box;
}

AccountMultiStoreCard::AccountMultiStoreCard(const EmployeeOverview& overview,
                                             std::function<void(qint64)> onSwitchStore,
                                             bool switching, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AccountMultiStoreCard"));
    const KaveloraTheme& theme = themeFor(this);
    const QColor amber = QColor::fromRgba(KitColors::amber);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    outer->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* icon = new KitIconView(QStringLiteral("business"), 20, card);
    icon->setColor(amber);
    heading->addWidget(icon);
    auto* title = new QLabel(
        overview.user.is_platform_admin
            ? appTr(QStringLiteral("إدارة فروع المنصة"), QStringLiteral("Platform Branches"))
            : appTr(QStringLiteral("المتاجر التابعة لك"), QStringLiteral("Your Managed Stores")),
        card);
    title->setObjectName(QStringLiteral("AccountStoresTitle"));
    title->setProperty("kitRole", QStringLiteral("heading"));
    title->setWordWrap(true);
    alignToReading(title);
    heading->addWidget(title, 1);
    // The same flag that shows the ring also makes the rows below inert.
    if (switching) {
        auto* ring = new ProgressRing(18, card);
        ring->setObjectName(QStringLiteral("AccountStoresSwitching"));
        heading->addWidget(ring);
    }
    column->addLayout(heading);

    // Without aggregated figures the whole frame is left out, instead of showing zeros.
    if (overview.aggregated) {
        auto* figures = new QFrame(card);
        figures->setObjectName(QStringLiteral("AccountStoreFigures"));
        // The selector by object name keeps the border and background on the frame; a bare rule
        // would be inherited by the labels inside it. HexArgb writes the opacity into the colour
        // text, which the default name() would drop.
        figures->setStyleSheet(
            QStringLiteral("#AccountStoreFigures { background: %1; border: 1px solid %2; "
                           "border-radius: 14px; }")
                .arg(KaveloraTheme::withOpacity(theme.primary, 0.08).name(QColor::HexArgb),
                     KaveloraTheme::withOpacity(theme.primary, 0.15).name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(figures);
        row->setContentsMargins(10, 10, 10, 10);
        const EmployeeAggregated& a = *overview.aggregated;
        row->addWidget(
            metric(appTr(QStringLiteral("إجمالي المتاجر"), QStringLiteral("Total Stores")),
                   a.total_stores, theme, QStringLiteral("AccountTotalStores")),
            1);
        row->addWidget(metric(appTr(QStringLiteral("إجمالي الكادر"), QStringLiteral("Total Staff")),
                              a.total_employees, theme, QStringLiteral("AccountTotalStaff")),
                       1);
        // Arabic or English only: Urdu reads the English label here.
        row->addWidget(metric(appLanguage() == QLatin1String("ar")
                                  ? QStringLiteral("ورديات اليوم")
                                  : QStringLiteral("Today's Shifts"),
                              a.today_shifts_count, theme, QStringLiteral("AccountTodayShifts")),
                       1);
        column->addWidget(figures);
    }

    auto* switchLabel = new QLabel(appTr(QStringLiteral("التبديل بين المتاجر الفعالة:"),
                                         QStringLiteral("Switch Active Store:")),
                                   card);
    switchLabel->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(switchLabel);
    column->addWidget(switchLabel);

    // Rows follow the order of the overview's list. With an empty list the card ends after the
    // label above.
    for (const EmployeeStoreItem& store : overview.stores) {
        const bool current = store.is_current;
        auto* row = new GlassCard(card, GlassSurface::Tinted);
        row->setObjectName(QStringLiteral("AccountStoreRow_") + QString::number(store.id));
        row->setRadius(14);
        row->setPadding(12);
        row->setTint(current ? KaveloraTheme::withOpacity(theme.primary, 0.12)
                             : KaveloraTheme::withOpacity(theme.onSurface, 0.04));
        // Of three stores with the second one current, the first and third react. While a switch
        // runs none does, so a second switch cannot be started from here.
        const bool reacts = !current && !switching;
        row->setClickable(reacts);
        // The state is also kept as a dynamic property, so it can be read from the widget by name.
        row->setProperty("reacts", reacts);
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* mark = new KitIconView(
            current ? QStringLiteral("check_circle") : QStringLiteral("storefront"), 20, row);
        mark->setColor(current ? theme.primary : theme.onSurfaceMuted);
        line->addWidget(mark);
        auto* name = new QLabel(store.name, row);
        // A store name is data, not markup: as plain text, a name containing "<b>" is shown
        // literally.
        name->setTextFormat(Qt::PlainText);
        QFont f = name->font();
        f.setWeight(current ? QFont::Bold : QFont::Medium);
        name->setFont(f);
        alignToReading(name);
        line->addWidget(name, 1);
        auto* trailing =
            new QLabel(current ? appTr(QStringLiteral("النشط حالياً"), QStringLiteral("Active"))
                               : appTr(QStringLiteral("تبديل"), QStringLiteral("Switch")),
                       row);
        if (current)
            setTextColor(trailing, theme.primary);
        else
            trailing->setProperty("kitRole", QStringLiteral("muted"));
        line->addWidget(trailing);
        row->contentLayout()->addLayout(line);
        // A row that does not react gets no connection at all, so even a click signal from it
        // would switch nothing.
        if (reacts) {
            // The id is copied because `store` refers into the overview, which need not outlive
            // this constructor. The lambda likewise holds its own copy of the callback, which may
            // be unset.
            const qint64 id = store.id;
            connect(row, &GlassCard::clicked, this, [onSwitchStore, id] {
                if (onSwitchStore)
                    onSwitchStore(id);
            });
        }
        column->addWidget(row);
    }
}
