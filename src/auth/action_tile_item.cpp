#include "auth/action_tile_item.h"

#include "design_system/kavelora_theme.h"

#include <QLabel>

ActionTileItem::ActionTileItem(const QString& icon, const QString& title, const QString& subtitle,
                               std::function<void()> onTap, bool busy, bool highlighted,
                               QWidget* parent)
    : GlassListTile(icon, title, subtitle, parent)
    , onTap_(std::move(onTap)) {
    setRadius(16);
    setHighlighted(highlighted);
    setBusy(busy);
    // Without an action the tile is inert; while busy it keeps its look.
    setClickable(bool(onTap_));
    // The subtitle in small text at 60 % opacity. A colour of its own, not a palette: the
    // application's style sheet replaces a palette when the appearance changes.
    QLabel* sub = subtitleLabel();
    QFont small = sub->font();
    small.setPixelSize(12);
    sub->setFont(small);
    setTextColor(sub, KaveloraTheme::withOpacity(themeFor(sub).onSurfaceMuted, 0.6));
    connect(this, &GlassCard::clicked, this, [this] {
        if (!isBusy() && onTap_)
            onTap_();
    });
}
