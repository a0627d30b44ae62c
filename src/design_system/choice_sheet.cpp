/*
 * Builds a bottom sheet from its options, as a row of filled buttons or a list of tiles, and turns
 * a tap into the index of the choice. Both forms connect their widgets to choose, which drops
 * inert indices. A choice and a dismissal then meet in finish, which settles the answer, closes
 * the sheet and emits the signal, in that order. The static functions forward to one flow object
 * shared by every caller.
 */
#include "design_system/choice_sheet.h"

#include "design_system/glass_card.h"
#include "design_system/glass_list_tile.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_icons.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<ChoiceSheet, ChoiceSheetOptions, std::optional<int>>;

// Built on first use and kept until the program ends, so open, ask and the preset answers all work
// on the same object.
Flow& flow() {
    static Flow instance;
    return instance;
}

// The radius of 2 is half the height of 4, so the bar ends in full half circles. The colour is
// read from the theme at each paint, not stored.
class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(40, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KaveloraTheme::withOpacity(themeFor(this).onSurface, 0.25));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

// Qt style sheets read eight hex digits with the alpha first, as this format writes them: opaque
// red becomes #ffff0000.
QString cssColor(const QColor& c) {
    return c.name(QColor::HexArgb);
}

} // namespace

void ChoiceSheet::setNextAnswer(std::optional<int> answer) {
    flow().setNextAnswer(answer);
}
void ChoiceSheet::clearNextAnswers() {
    flow().clearNextAnswers();
}
std::optional<ChoiceSheetOptions> ChoiceSheet::lastOptions() {
    return flow().lastOptions();
}

ChoiceSheet::ChoiceSheet(QWidget* context, const ChoiceSheetOptions& options)
    : GlassOverlay(context, Placement::Bottom)
    , count_(int(options.choices.size())) {
    setObjectName(QStringLiteral("kitChoiceSheet"));
    // Set before the children are built: the button icons below are made for layoutDirection() as
    // it stands at that moment.
    if (options.direction)
        setLayoutDirection(*options.direction);
    if (options.maxWidth > 0)
        setCardMaxWidth(options.maxWidth);

    QVBoxLayout* column = cardLayout();
    if (options.dragHandle)
        column->addWidget(new DragHandle(card()), 0, Qt::AlignHCenter);
    if (!options.headerIconName.isEmpty()) {
        auto* icon = new KitIconView(options.headerIconName, 36, card());
        if (options.headerIconColor.isValid())
            icon->setColor(options.headerIconColor);
        column->addWidget(icon, 0, Qt::AlignHCenter);
    }
    auto* title = new QLabel(options.title, card());
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont f = title->font();
    f.setPixelSize(16);
    f.setBold(true);
    title->setFont(f);
    alignToReading(title,
                   options.sideBySide ? Qt::AlignCenter : (Qt::AlignLeading | Qt::AlignVCenter));
    title->setVisible(!options.title.isEmpty());
    if (options.busy) {
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        // The stretch of 1 gives the title the free width, which pushes the ring to the far end of
        // the row.
        header->addWidget(title, 1);
        auto* ring = new ProgressRing(18, card());
        ring->setStrokeWidth(2);
        ring->setObjectName(QStringLiteral("kitChoiceSheetBusy"));
        header->addWidget(ring, 0, Qt::AlignVCenter);
        busyIndicator_ = ring;
        column->addLayout(header);
    } else {
        column->addWidget(title);
    }
    auto* message = new QLabel(options.message, card());
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(message,
                   options.sideBySide ? Qt::AlignCenter : (Qt::AlignLeading | Qt::AlignVCenter));
    message->setVisible(!options.message.isEmpty());
    column->addWidget(message);

    if (options.sideBySide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        for (int i = 0; i < count_; ++i) {
            const SheetChoice& choice = options.choices[i];
            auto* button = new KitButton(choice.title, ButtonVariant::Filled, {}, card());
            if (!choice.iconName.isEmpty()) {
                button->setIcon(kitIcon(choice.iconName, Qt::white, layoutDirection()));
                button->setIconSize(QSize(18, 18));
            }
            // The rule names no disabled state, so an inert button keeps the same fill.
            if (choice.color.isValid())
                button->setStyleSheet(
                    QStringLiteral("QPushButton { background-color: %1; color: white; "
                                   "min-height: 28px; }")
                        .arg(cssColor(choice.color)));
            row->addWidget(button, 1);
            const bool enabled = !options.inertChoices.contains(i);
            button->setEnabled(enabled);
            connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
            // Both lists grow by one entry per choice, inert ones included, so a position in them
            // is also the index in options.choices.
            choiceWidgets_ << button;
            enabled_ << enabled;
        }
        column->addSpacing(4);
        column->addLayout(row);
    } else {
        for (int i = 0; i < count_; ++i) {
            const SheetChoice& choice = options.choices[i];
            auto* tile = new GlassListTile(choice.iconName, choice.title, choice.subtitle, card());
            tile->setChevronVisible(false);
            if (choice.color.isValid())
                tile->setIconColor(choice.color);
            const bool marked = options.markedChoice == i;
            // Without a mark every title keeps the tile's own font. With markedChoice 1 of three
            // rows, rows 0 and 2 lose their bold and row 1 stays as it is; a mark outside the list
            // would leave every title plain.
            if (options.markedChoice && !marked) {
                QFont font = tile->titleLabel()->font();
                font.setBold(false);
                tile->titleLabel()->setFont(font);
            }
            if (marked && !options.markedText.isEmpty()) {
                auto* trailing = new QLabel(options.markedText, tile);
                trailing->setTextFormat(Qt::PlainText);
                trailing->setObjectName(QStringLiteral("kitChoiceTrailing"));
                QFont small = trailing->font();
                small.setPixelSize(12);
                small.setBold(true);
                trailing->setFont(small);
                setTextColor(trailing, themeFor(this).primary);
                tile->setTrailing(trailing);
            }
            const bool enabled = !options.inertChoices.contains(i);
            tile->setClickable(enabled);
            column->addWidget(tile);
            connect(tile, &GlassCard::clicked, this, [this, i] { choose(i); });
            choiceWidgets_ << tile;
            enabled_ << enabled;
        }
    }
}

// Can be called directly as well as by a tap, so it checks the index itself. With three choices
// and index 1 inert, choose(2) answers 2, while choose(1), choose(-1) and choose(3) do nothing and
// leave the sheet open.
void ChoiceSheet::choose(int index) {
    if (index >= 0 && index < count_ && enabled_.value(index, true))
        finish(index);
}

void ChoiceSheet::onDismissed() {
    finish(std::nullopt);
}

// The single way out for choices and dismissals. When the promise refuses the answer, nothing is
// closed or emitted, so a late call has no effect.
void ChoiceSheet::finish(std::optional<int> answer) {
    if (!answer_.settle(answer))
        return;
    // Closed first: the focus is back with the opener when its handler runs.
    closeOverlay();
    Q_EMIT answered(answer);
}

ChoiceSheet* ChoiceSheet::open(QWidget* context, const ChoiceSheetOptions& options,
                               std::function<void(std::optional<int>)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}

QCoro::Task<std::optional<int>> ChoiceSheet::ask(QWidget* context, ChoiceSheetOptions options) {
    return flow().ask(context, std::move(options));
}
