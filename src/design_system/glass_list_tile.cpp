/*
 * Builds a list row inside a glass card and keeps its look in step with a few stored wishes.
 * Setters record what the caller wants, then one of three private methods derives the result:
 * refreshColors() for icon and text, applyClickable() for the card's reaction, refreshChevron()
 * for the arrow. Theme changes come in through changeEvent() and run the same colour path.
 */
#include "design_system/glass_list_tile.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

GlassListTile::GlassListTile(const QString& iconName, const QString& title, const QString& subtitle,
                             QWidget* parent)
    : GlassCard(parent) {
    setRadius(16);
    // Runs before the chevron exists, which is why refreshChevron() checks for null.
    setClickable(true);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(14, 12, 12, 12);
    row_->setSpacing(12);

    icon_ = new KitIconView(iconName, 22, this);
    row_->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    title_ = new QLabel(title, this);
    // Titles and subtitles are shown literally, so text that looks like markup is not interpreted.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    alignToReading(title_);
    subtitle_ = new QLabel(subtitle, this);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    subtitle_->setProperty("kitRole", QStringLiteral("caption"));
    // A hidden label takes no room in the layout, so a tile without a subtitle centres its title
    // alone.
    subtitle_->setVisible(!subtitle.isEmpty());
    alignToReading(subtitle_);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row_->addLayout(texts, 1);

    chevron_ = new KitIconView(QStringLiteral("chevron_forward"), 20, this);
    row_->addWidget(chevron_, 0, Qt::AlignVCenter);
    // Must come last, as it uses the icon, the title and the chevron.
    refreshColors();
}

void GlassListTile::setIconName(const QString& name) {
    icon_->setIconName(name);
}
void GlassListTile::setTitle(const QString& title) {
    title_->setText(title);
}

void GlassListTile::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

void GlassListTile::setTitleColor(const QColor& color) {
    titleColor_ = color;
    refreshColors();
}

void GlassListTile::setIconColor(const QColor& color) {
    iconColor_ = color;
    refreshColors();
}

void GlassListTile::setChevronVisible(bool visible) {
    chevronWanted_ = visible;
    refreshChevron();
}

void GlassListTile::setClickable(bool clickable) {
    clickableWanted_ = clickable;
    applyClickable();
}

// The wish and the busy state are kept apart: a busy tile passes false to the card but keeps its
// chevron, and when busy ends the last wish applies again, even one set meanwhile.
void GlassListTile::applyClickable() {
    GlassCard::setClickable(clickableWanted_ && !busy_);
    refreshChevron();
}

void GlassListTile::refreshChevron() {
    // The chevron promises a next page; an inert tile has none to offer.
    if (chevron_)
        chevron_->setVisible(chevronWanted_ && !trailing_ && clickableWanted_);
}

void GlassListTile::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    refreshColors();
}

void GlassListTile::setBusy(bool busy) {
    busy_ = busy;
    applyClickable();
}

// The tile takes ownership and deletes the previous widget once control returns to the event loop,
// so callers must not keep using it. Null brings the chevron back if it is wanted and the tile is
// clickable.
void GlassListTile::setTrailing(QWidget* widget) {
    if (trailing_)
        trailing_->deleteLater();
    trailing_ = widget;
    refreshChevron();
    if (widget)
        row_->addWidget(widget, 0, Qt::AlignVCenter);
}

void GlassListTile::setLeading(QWidget* widget) {
    // The icon is hidden, not deleted: refreshColors() still uses it, and passing null shows it
    // again.
    icon_->setVisible(!widget);
    if (widget)
        row_->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void GlassListTile::refreshColors() {
    // Setting colours can itself cause style or palette events; one that reaches changeEvent()
    // meanwhile ends here instead of recursing.
    if (refreshing_)
        return;
    refreshing_ = true;
    const KaveloraTheme& theme = themeFor(this);
    // Highlighting overrides the caller's icon colour without clearing it, so it returns
    // afterwards. The title colour is not affected.
    if (highlighted_) {
        icon_->setColor(theme.primary);
        icon_->setBox(40, KaveloraTheme::withOpacity(theme.primary, theme.dark() ? 0.30 : 0.15),
                      12);
    } else {
        icon_->setColor(iconColor_.isValid() ? followTheme(iconColor_, theme) : theme.onSurface);
        icon_->setBox(40, theme.card, 12);
    }
    chevron_->setColor(KaveloraTheme::withOpacity(theme.onSurface, 0.45));
    setTextColor(title_, titleColor_.isValid() ? followTheme(titleColor_, theme) : theme.onSurface);
    refreshing_ = false;
}

void GlassListTile::changeEvent(QEvent* event) {
    GlassCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshColors();
}
