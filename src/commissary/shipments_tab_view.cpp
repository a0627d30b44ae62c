/*
 * Shows the running shipments as a list of cards under a header of counters, action buttons and a
 * heading, and passes taps to the owner's callbacks. Free functions decide the content: which
 * counters and buttons the dashboard calls for, and which badge and action belong to a status.
 * manifestCard builds a card's controls without texts and bindManifestCard fills them, so a card
 * can serve one manifest after another; act() therefore looks up the manifest at the moment of the
 * click. rebuild() makes the header anew when the width crosses between the narrow and the desktop
 * layout, and the constructor runs it before the list gets its model.
 */
#include "commissary/shipments_tab_view.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/reading_alignment.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// fromRgba reads 0xAARRGGBB, so the leading FF makes each tone opaque; the see-through tints come
// from an opacity given where the colour is used.
const QColor kAmber = QColor::fromRgba(0xFFFFC107);
const QColor kDeepAmber = QColor::fromRgba(0xFFFFA000);
const QColor kBlue = QColor::fromRgba(0xFF3B82F6);
const QColor kGreen = QColor::fromRgba(0xFF10B981);
const QColor kRed = QColor::fromRgba(0xFFEF4444);
const QColor kViolet = QColor::fromRgba(0xFF8B5CF6);
// Deeper tones of the same hues for the action buttons and the count chip, where white or
// tinted text has to read (4.5:1).
const QColor kDeepBlue = QColor::fromRgba(0xFF1D4ED8);
const QColor kDeepGreen = QColor::fromRgba(0xFF047857);
const QColor kDeepOrange = QColor::fromRgba(0xFFB45309);
const QColor kDeepViolet = QColor::fromRgba(0xFF6D28D9);

// Without a dashboard every action counts as granted; with one, only those it lists. The action
// must match the list's spelling exactly.
bool granted(const std::optional<CommissaryDashboardData>& dashboard, const char* action) {
    return !dashboard || dashboard->commissaryActions.contains(QLatin1String(action));
}

using commissarySheet::rgba;

// The picture is drawn once, with the parent's direction and pixel ratio at that moment, so the
// parent must not be null and a later change of either needs a new label.
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(
        kitIconPixmap(name, color, size, parent->layoutDirection(), parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

using commissarySheet::textLabel;

// The opacity applies to the fill alone; the text keeps its full colour. bindManifestCard writes
// the same style again with other colours, so a change of shape or padding here has to be made
// there too.
QLabel* chip(const QString& text, const QColor& fill, qreal opacity, const QColor& textColor,
             QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; "
                                        "padding: 2px 9px; font-weight: bold; }")
                             .arg(rgba(fill, opacity), textColor.name()));
    return label;
}

// A manifest card is made for one kind: with or without the lock chip, and with the pickup
// button, the receipt button or neither, so a card holds only what its manifest shows.
int manifestKind(const CommissaryManifest& manifest) {
    // Packs both choices into one number, which manifestCard takes apart again. This needs the
    // ManifestAction values to stay within 0 to 2: a locked manifest whose action is 1 gives 3 + 1
    // = 4, while a value of 3 would read as locked with action 0.
    return (manifest.isLocked ? 3 : 0) + int(manifestAction(manifest.status));
}

// Replaces the button's whole style sheet, so the border, radius and padding have to be given
// along with the colour.
void colourButton(KitButton* button, const QColor& color) {
    button->setStyleSheet(QStringLiteral("KitButton { background-color: %1; color: white; border: "
                                         "none; border-radius: 12px; padding: 8px 14px; }")
                              .arg(color.name()));
}

} // namespace

// Gives the four tiles in display order. The key is more than a label: counterTile picks the icon
// by it and builds the tile's object name from it, so a renamed key must be changed there as well.
QList<ShipmentsCounter> shipmentsCounters(const std::optional<CommissaryDashboardData>& dashboard) {
    const CommissaryStats stats = dashboard ? dashboard->stats : CommissaryStats{};
    // Falls back to counting the items themselves when the stats carry no count: an itemsCount of
    // 0 with 12 items in the dashboard shows 12.
    const qint64 items = stats.itemsCount >= 1 ? stats.itemsCount
                                               : (dashboard ? qint64(dashboard->items.size()) : 0);
    // Only the stock tile can be tapped, and only with the right to manage items. The variance
    // tile is green at 0 and turns red from 1 on.
    return {
        {QStringLiteral("preparing"), stats.dispatchedCount, QStringLiteral("قيد التجهيز"), kAmber,
         false},
        {QStringLiteral("on_the_road"), stats.inTransitCount, QStringLiteral("على الطريق"), kBlue,
         false},
        {QStringLiteral("variances"), stats.varianceCount, QStringLiteral("فوارق للمراجعة"),
         stats.varianceCount < 1 ? kGreen : kRed, false},
        {QStringLiteral("stock_items"), items, QStringLiteral("أصناف المخزون (تضبيط)"), kViolet,
         granted(dashboard, "items_manage")},
    };
}

// The order matters to rebuild(): on a narrow window it fills the first row with dispatch and
// procurement as they come and puts the rest below, so those two must stay in front.
QList<ShipmentsButton> shipmentsButtons(const std::optional<CommissaryDashboardData>& dashboard,
                                        bool desktop) {
    QList<ShipmentsButton> buttons;
    if (granted(dashboard, "dispatch"))
        buttons.append({ShipmentsAction::Dispatch, QStringLiteral("إذن خروج شحنة")});
    if (granted(dashboard, "procure"))
        buttons.append({ShipmentsAction::Procure, QStringLiteral("توريد بضاعة / مسواك")});
    // Unlike the granted() checks, this one needs a dashboard: while there is none, the
    // preparation button is missing and the other three are shown.
    if (dashboard && dashboard->canPrep)
        buttons.append({ShipmentsAction::PrepBatch,
                        desktop ? QStringLiteral("وجبة تجهيز")
                                : QStringLiteral("وجبة تجهيز / تحويل خام (كنتاكي، كرسبي...)")});
    if (granted(dashboard, "items_manage"))
        buttons.append({ShipmentsAction::ManageItems,
                        desktop ? QStringLiteral("تضبيط وتصنيف الأصناف والتغليف")
                                : QStringLiteral("تضبيط وتصنيف الأصناف والتغليف (الأقسام)")});
    return buttons;
}

// Picks the label and colours of a status by exact, case-sensitive comparison. The four known ones
// get a stronger tint on a dark background, 0.25 instead of 0.15.
ManifestBadge manifestBadge(const QString& status, bool dark) {
    const qreal opacity = dark ? 0.25 : 0.15;
    if (status == QLatin1String("dispatched"))
        return {QStringLiteral("قيد التجهيز"), kAmber, kDeepAmber, opacity};
    if (status == QLatin1String("in_transit"))
        return {QStringLiteral("على الطريق"), kBlue, QColor::fromRgba(0xFF60A5FA), opacity};
    if (status == QLatin1String("received_with_variance"))
        return {QStringLiteral("فارق بالاستلام"), kRed, QColor::fromRgba(0xFFF87171), opacity};
    if (status == QLatin1String("completed"))
        return {QStringLiteral("مكتمل"), kGreen, QColor::fromRgba(0xFF34D399), opacity};
    // A status not known here shows its raw text in grey, with the same tint in both appearances,
    // so a new one is still visible on the card.
    return {status, QColor::fromRgba(0xFF9E9E9E), QColor::fromRgba(0xFFBDBDBD), 0.15};
}

// Decides which button a card carries, and through manifestKind also which kind of card is built.
// A new action therefore needs a larger kind range and its own case in manifestCard. A status
// other than these two, "completed" included, offers no action.
ManifestAction manifestAction(const QString& status) {
    if (status == QLatin1String("dispatched"))
        return ManifestAction::Pickup;
    if (status == QLatin1String("in_transit"))
        return ManifestAction::Receive;
    return ManifestAction::None;
}

ShipmentsTabView::ShipmentsTabView(std::optional<CommissaryDashboardData> dashboard,
                                   ShipmentsTabCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , dashboard_(std::move(dashboard))
    , callbacks_(std::move(callbacks))
    , layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("ShipmentsTabView"));
    layout_->setContentsMargins(0, 0, 0, 0);
    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("ShipmentsScroll"));
    list_->setContentMargins(QMargins(0, 4, 0, 16));
    list_->setSpacing(12, 12);
    layout_->addWidget(list_);
    // The function gives the model each record's id as its key.
    manifests_ = new KitRecordModel<CommissaryManifest>(
        [](const CommissaryManifest& m) { return QVariant::fromValue(m.id); }, this);
    QVector<KitListView::CardKind> kinds;
    // Two lock states times three actions make six kinds, numbered as manifestKind numbers them.
    // The first function builds an empty card of its kind, the second fills it for a row; kind is
    // captured by value, so each builder keeps its own number.
    for (int kind = 0; kind < 6; ++kind)
        kinds.append({[this, kind](QWidget* parent) { return manifestCard(kind, parent); },
                      [this](QWidget* card, const QModelIndex& index) {
                          bindManifestCard(card, manifests_->at(index.row()));
                      }});
    list_->setCardKinds(
        [this](const QModelIndex& index) { return manifestKind(manifests_->at(index.row())); },
        std::move(kinds));
    // Reads desktop_ each time it is asked, so switching the layout takes no new rule, just a
    // changed desktop_ followed by a relayout.
    list_->setColumnRule([this](int) { return desktop_ ? 2 : 1; });
    const QList<CommissaryManifest> manifests =
        dashboard_ ? dashboard_->activeManifests : QList<CommissaryManifest>{};
    manifests_->setRecords(QVector<CommissaryManifest>(manifests.cbegin(), manifests.cend()));
    // Comes before setModel, so that desktop_ and the header are settled when the list first
    // receives its rows.
    rebuild();
    list_->setModel(manifests_);
}

// The constructor chose a layout when the widget might not yet have had its final window or size,
// so the choice is checked again on showing. The header is rebuilt only if the answer differs.
void ShipmentsTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        rebuild();
}

// Dragging the window edge sends many of these events; the comparison limits the rebuilding to
// those that cross the boundary between the layouts.
void ShipmentsTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        rebuild();
}

// Makes a complete new header and swaps it for the old one at the end. desktop_ is updated first
// because the tiles, the button texts and the list's column rule all depend on it. The records in
// manifests_ are not touched.
void ShipmentsTabView::rebuild() {
    desktop_ = CommissaryResponsive::isDesktop(this);
    // Everything above the cards follows the layout; the cards are only laid out anew.
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    // 14 above the first card, as between the blocks; 12 between cards.
    column->setContentsMargins(0, 0, 0, 2);
    column->setSpacing(14);

    // Counters: one row on a wide window, two rows of two otherwise.
    auto* counters = new QGridLayout;
    counters->setSpacing(10);
    const QList<ShipmentsCounter> tiles = shipmentsCounters(dashboard_);
    for (int i = 0; i < tiles.size(); ++i) {
        QWidget* tile = counterTile(tiles[i], body);
        // On a narrow window the index gives the cell: the third tile, i = 2, goes to row 2 / 2 =
        // 1 and column 2 % 2 = 0.
        if (desktop_)
            counters->addWidget(tile, 0, i);
        else
            counters->addWidget(tile, i / 2, i % 2);
    }
    column->addLayout(counters);

    const QList<ShipmentsButton> buttons = shipmentsButtons(dashboard_, desktop_);
    if (!buttons.isEmpty()) {
        auto* block = new QWidget(body);
        block->setObjectName(QStringLiteral("ShipmentsActions"));
        auto* grid = new QGridLayout(block);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(10);
        int row = 0;
        int col = 0;
        for (const ShipmentsButton& spec : buttons) {
            QString icon;
            QString name;
            QColor color;
            std::function<void()> call;
            // Gathers the look and the callback of each action. An action added to
            // shipmentsButtons needs a case here, or its button would have no name, no icon and
            // nothing to call.
            switch (spec.action) {
            case ShipmentsAction::Dispatch:
                icon = QStringLiteral("upload");
                name = QStringLiteral("ShipmentsDispatch");
                color = kDeepBlue;
                call = callbacks_.onNewDispatch;
                break;
            case ShipmentsAction::Procure:
                icon = QStringLiteral("download");
                name = QStringLiteral("ShipmentsProcure");
                color = kDeepGreen;
                call = callbacks_.onNewProcurement;
                break;
            case ShipmentsAction::PrepBatch:
                icon = QStringLiteral("kitchen");
                name = QStringLiteral("ShipmentsPrepBatch");
                color = kDeepOrange;
                call = callbacks_.onNewPrepBatch;
                break;
            case ShipmentsAction::ManageItems:
                icon = QStringLiteral("settings");
                name = QStringLiteral("ShipmentsManageItems");
                color = kDeepViolet;
                call = callbacks_.onManageItems;
                break;
            }
            auto* button = new KitButton(spec.text, ButtonVariant::Filled, icon, block);
            button->setObjectName(name);
            colourButton(button, color);
            // Holds its own copy of the callback, since call ends with this pass of the loop. A
            // callback the owner left empty makes the press do nothing.
            connect(button, &QPushButton::clicked, this, [call] {
                if (call)
                    call();
            });
            if (desktop_) {
                // One row; the items button a little wider than the others.
                grid->addWidget(button, 0, col);
                // With all four buttons the stretches are 3, 3, 3 and 4, so the items button gets
                // 4 of 13 shares of the spare width.
                grid->setColumnStretch(col, spec.action == ShipmentsAction::ManageItems ? 4 : 3);
                ++col;
            } else if (spec.action == ShipmentsAction::Dispatch ||
                       spec.action == ShipmentsAction::Procure) {
                // Dispatch and procurement share the first row.
                grid->addWidget(button, 0, col++);
                // Moves the full-width buttons below the shared row. If neither dispatch nor
                // procurement is granted, row stays 0 and they start at the top.
                row = 1;
            } else {
                // Spans both columns and moves on a row: after dispatch and procurement, the
                // preparation button takes row 1 and the items button row 2.
                grid->addWidget(button, row++, 0, 1, 2);
            }
        }
        column->addWidget(block);
    }

    // The manifest list.
    const QList<CommissaryManifest> manifests =
        dashboard_ ? dashboard_->activeManifests : QList<CommissaryManifest>{};
    auto* heading = new QHBoxLayout;
    QLabel* title = textLabel(QStringLiteral("الشحنات الجارية والمسار"), body, true, 17);
    title->setObjectName(QStringLiteral("ShipmentsHeading"));
    heading->addWidget(title);
    // The blue text stays as it is on a dark background, while a light one gets the deeper tone so
    // the number can be read on the pale tint.
    QLabel* count = chip(commissarySheet::ltr(manifests.size()) + QStringLiteral(" شحنة"), kBlue,
                         0.15, themeFor(this).dark() ? kBlue : kDeepBlue, body);
    count->setObjectName(QStringLiteral("ShipmentsCount"));
    heading->addWidget(count);
    heading->addStretch(1);
    column->addLayout(heading);

    // The notice is part of the header, because a list without records has no card to put it in.
    if (manifests.isEmpty()) {
        auto* empty = new GlassCard(body, GlassSurface::Regular);
        empty->setObjectName(QStringLiteral("ShipmentsEmpty"));
        QVBoxLayout* inner = empty->contentLayout();
        inner->setSpacing(6);
        inner->addWidget(iconLabel(QStringLiteral("truck"), QColor(0x9E, 0x9E, 0x9E), 40, empty), 0,
                         Qt::AlignHCenter);
        QLabel* line1 =
            textLabel(QStringLiteral("لا توجد شحنات جارية في المسار حالياً"), empty, true);
        line1->setAlignment(Qt::AlignCenter);
        inner->addWidget(line1);
        QLabel* line2 = textLabel(
            QStringLiteral("كافة الشحنات تم تسليمها أو لم يتم إصدار أذونات جديدة بعد."), empty);
        line2->setProperty("kitRole", QStringLiteral("muted"));
        line2->setAlignment(Qt::AlignCenter);
        line2->setWordWrap(true);
        inner->addWidget(line2);
        column->addWidget(empty);
    }
    // The old controls leave the tree now, so nothing finds them before they are deleted.
    if (QWidget* old = list_->header()) {
        old->hide();
        old->setParent(nullptr);
    }
    list_->setHeader(body);
    // Follows the new header so that the cards take up the column count for the changed desktop_.
    list_->relayoutNow();
}

// Builds one counter tile from its key, number and colour. A key that is none of the three named
// below gets the stock icon.
QWidget* ShipmentsTabView::counterTile(const ShipmentsCounter& counter, QWidget* parent) {
    auto* tile = new GlassCard(parent, GlassSurface::Regular);
    tile->setObjectName(QStringLiteral("ShipmentsCounter_") + counter.key);
    tile->setProperty("counterColor", counter.color);
    tile->setPadding(12);
    QVBoxLayout* inner = tile->contentLayout();
    inner->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(iconLabel(counter.key == QLatin1String("preparing") ? QStringLiteral("kitchen")
                             : counter.key == QLatin1String("on_the_road") ? QStringLiteral("truck")
                             : counter.key == QLatin1String("variances")
                                 ? QStringLiteral("warning")
                                 : QStringLiteral("inventory"),
                             counter.color, 22, tile));
    top->addStretch(1);
    if (counter.tappable) {
        QLabel* arrow = iconLabel(QStringLiteral("chevron_forward"), counter.color, 18, tile);
        arrow->setObjectName(QStringLiteral("ShipmentsCounterArrow"));
        top->addWidget(arrow);
    }
    inner->addLayout(top);
    QLabel* number = textLabel(QString::number(counter.number), tile, true, 24);
    number->setObjectName(QStringLiteral("ShipmentsCounterNumber"));
    setTextColor(number, counter.color);
    inner->addWidget(number);
    QLabel* label = textLabel(counter.label, tile);
    label->setProperty("kitRole", QStringLiteral("muted"));
    label->setWordWrap(true);
    inner->addWidget(label);
    // The arrow above and the click come from the same flag, so a tile that looks tappable is
    // tappable. The callback is fixed to the one behind the items button, which fits as long as
    // the stock counter is the only one with the flag.
    if (counter.tappable) {
        tile->setClickable(true);
        connect(tile, &GlassCard::clicked, this, [this] {
            if (callbacks_.onManageItems)
                callbacks_.onManageItems();
        });
    }
    return tile;
}

// Builds the controls of one kind of card and leaves the manifest's texts empty. The object names
// are the link to bindManifestCard, which finds the labels by them, so a name must be changed in
// both places.
QWidget* ShipmentsTabView::manifestCard(int kind, QWidget* parent) {
    const bool locked = kind >= 3;
    // Undoes the sum made by manifestKind: kind 5 is locked, and 5 % 3 = 2 gives the action back.
    const auto action = ManifestAction(kind % 3);
    auto* card = new GlassCard(parent, GlassSurface::Regular);
    card->setObjectName(QStringLiteral("ManifestCard"));
    card->setPadding(14);
    QVBoxLayout* inner = card->contentLayout();
    inner->setSpacing(10);

    auto* header = new QHBoxLayout;
    QLabel* number = textLabel({}, card, true, 15);
    number->setObjectName(QStringLiteral("ManifestNumber"));
    // setFont replaces the font that textLabel set up, so the weight and the size are given again
    // for the monospace one.
    number->setFont([&] {
        QFont mono = kaveloraMonospaceFont();
        mono.setBold(true);
        mono.setPixelSize(15);
        return mono;
    }());
    header->addWidget(number);
    if (locked) {
        auto* lock = new QWidget(card);
        lock->setObjectName(QStringLiteral("ManifestLockChip"));
        auto* row = new QHBoxLayout(lock);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(4);
        // The #ManifestLockChip selector keeps the background on the chip itself; a bare rule
        // would pass on to the icon and the text inside it.
        lock->setStyleSheet(
            QStringLiteral("#ManifestLockChip { background: %1; border-radius: 9px; }")
                .arg(rgba(kGreen, 0.15)));
        row->addWidget(iconLabel(QStringLiteral("lock"), kGreen, 14, lock));
        QLabel* text = textLabel(QStringLiteral("مقفلة ومحمية"), lock, true, 12);
        text->setObjectName(QStringLiteral("ManifestLockText"));
        setTextColor(text, kGreen);
        row->addWidget(text);
        header->addWidget(lock);
    }
    header->addStretch(1);
    // These blue colours are placeholders; bindManifestCard sets those of the status.
    QLabel* status = chip({}, kBlue, 0.15, kBlue, card);
    status->setObjectName(QStringLiteral("ManifestBadge"));
    header->addWidget(status);
    inner->addLayout(header);

    // The route in reading order: source, driver, destination.
    auto* route = new QHBoxLayout;
    route->setSpacing(6);
    struct Stop {
        const char* number;
        QColor color;
        const char* objectName;
    };
    // Each stop has a fixed number and colour and the object name under which bindManifestCard
    // finds its text. The number badges share one name, as their text never changes after this.
    const Stop stops[] = {
        {"1", kAmber, "ManifestSourceStop"},
        {"2", kBlue, "ManifestDriverStop"},
        {"3", kGreen, "ManifestDestinationStop"},
    };
    for (int i = 0; i < 3; ++i) {
        // An arrow goes before every stop but the first, so three stops have two arrows between
        // them.
        if (i > 0)
            route->addWidget(
                iconLabel(QStringLiteral("arrow_forward"), QColor(0x9E, 0x9E, 0x9E), 16, card));
        QLabel* badgeNumber =
            chip(QString::fromLatin1(stops[i].number), stops[i].color, 0.2, stops[i].color, card);
        badgeNumber->setObjectName(QStringLiteral("ManifestStopNumber"));
        badgeNumber->setAlignment(Qt::AlignCenter);
        badgeNumber->setFixedSize(26, 26);
        route->addWidget(badgeNumber, 0, Qt::AlignVCenter);
        QLabel* name = textLabel({}, card, false, 13);
        name->setObjectName(QLatin1String(stops[i].objectName));
        name->setWordWrap(true);
        // Equal stretch gives the three names the same share of the width, and long ones wrap
        // within it.
        route->addWidget(name, 1);
    }
    inner->addLayout(route);

    auto* footer = new QHBoxLayout;
    QLabel* lines = chip({}, QColor(0x9E, 0x9E, 0x9E), 0.15, QColor(0x75, 0x75, 0x75), card);
    lines->setObjectName(QStringLiteral("ManifestLines"));
    footer->addWidget(lines);
    footer->addStretch(1);
    switch (action) {
    case ManifestAction::Pickup: {
        auto* button = new KitButton(QStringLiteral("استلام السائق ➔"), ButtonVariant::Filled,
                                     QStringLiteral("truck"), card);
        button->setObjectName(QStringLiteral("ManifestPickupButton"));
        colourButton(button, kDeepAmber);
        // Captures the card and not a manifest, because the card may be showing another one by the
        // time of the click. The button is a child of the card, so the pointer is valid whenever
        // the button can be pressed.
        connect(button, &QPushButton::clicked, this, [this, card] { act(card, true); });
        footer->addWidget(button);
        break;
    }
    case ManifestAction::Receive: {
        auto* button = new KitButton(QStringLiteral("فحص واستلام الفرع"), ButtonVariant::Filled,
                                     QStringLiteral("check"), card);
        button->setObjectName(QStringLiteral("ManifestReceiveButton"));
        colourButton(button, kGreen);
        // The second argument selects the receipt callback in act(), where the pickup button
        // passes true.
        connect(button, &QPushButton::clicked, this, [this, card] { act(card, false); });
        footer->addWidget(button);
        break;
    }
    case ManifestAction::None:
        break;
    }
    inner->addLayout(footer);
    return card;
}

// Must set everything that differs between manifests of one kind, since a reused card still holds
// the previous one's texts and colours. The lock chip and the button are left alone because they
// belong to the kind. The labels are used without a null check, so the names have to exist in
// every card that manifestCard builds.
void ShipmentsTabView::bindManifestCard(QWidget* card, const CommissaryManifest& manifest) {
    card->setProperty("manifestId", manifest.id);
    card->findChild<QLabel*>(QStringLiteral("ManifestNumber"))->setText(manifest.manifestNo);
    const ManifestBadge badge = manifestBadge(manifest.status, themeFor(this).dark());
    auto* status = card->findChild<QLabel*>(QStringLiteral("ManifestBadge"));
    status->setText(badge.label);
    const QString sheet = QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; "
                                         "padding: 2px 9px; font-weight: bold; }")
                              .arg(rgba(badge.color, badge.opacity), badge.textColor.name());
    // Setting a style sheet makes Qt work out the widget's style again even if the text is the
    // same, so cards that keep their colours skip it.
    if (status->styleSheet() != sheet)
        status->setStyleSheet(sheet);
    status->setProperty("badgeColor", badge.color);
    status->setProperty("badgeTextColor", badge.textColor);
    card->findChild<QLabel*>(QStringLiteral("ManifestSourceStop"))->setText(manifest.sourceName);
    // A driver that is absent and one with an empty name are treated alike: both show the text for
    // a shipment still waiting for its driver.
    card->findChild<QLabel*>(QStringLiteral("ManifestDriverStop"))
        ->setText(manifest.driverName && !manifest.driverName->isEmpty()
                      ? *manifest.driverName
                      : QStringLiteral("بانتظار السائق"));
    card->findChild<QLabel*>(QStringLiteral("ManifestDestinationStop"))
        ->setText(manifest.destinationName);
    auto* lines = card->findChild<QLabel*>(QStringLiteral("ManifestLines"));
    lines->setText(commissarySheet::ltr(manifest.items.size()) + QStringLiteral(" أصناف"));
    // The muted text of the appearance: a mid grey on the grey tint could not be read in dark.
    const QString linesSheet =
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; "
                       "padding: 2px 9px; font-weight: bold; }")
            .arg(rgba(QColor(0x9E, 0x9E, 0x9E), 0.15), themeFor(this).onSurfaceMuted.name());
    if (lines->styleSheet() != linesSheet)
        lines->setStyleSheet(linesSheet);
}

// Turns a press on a card's button into a call with the manifest of the card's current row.
void ShipmentsTabView::act(const QWidget* card, bool pickup) {
    // The manifest the card shows now: the card may have been reused for another one.
    const int row = list_->rowOfCard(card);
    // A card that stands for no row at the moment has no manifest to pass on, so the press is
    // dropped.
    if (row < 0)
        return;
    // Taken as a copy, so the callback's argument stays valid even if the records change while it
    // runs.
    const CommissaryManifest manifest = manifests_->at(row);
    const auto& call = pickup ? callbacks_.onPickup : callbacks_.onReceive;
    if (call)
        call(manifest);
}
