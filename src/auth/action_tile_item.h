#pragma once

#include "design_system/glass_list_tile.h"

#include <functional>

// One entry of the signed-in hub: icon, bold title, small subtitle and a chevron in a glass
// card. A tap runs the action unless the tile is busy or has none.
class ActionTileItem : public GlassListTile {
    Q_OBJECT
public:
    ActionTileItem(const QString& icon, const QString& title, const QString& subtitle,
                   std::function<void()> onTap, bool busy, bool highlighted,
                   QWidget* parent = nullptr);

    bool hasAction() const { return bool(onTap_); }

private:
    std::function<void()> onTap_;
};
