#include "updates/update_check_tile.h"

UpdateCheckTile::UpdateCheckTile(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("UpdateCheckTile"));
    setFixedHeight(0);
    setVisible(false);
}
