#pragma once

#include <QWidget>

// The manual update check entry. It shows only inside an update surface that checks for
// updates; until the updater lands there is none, so it shows nothing.
class UpdateCheckTile : public QWidget {
    Q_OBJECT
public:
    explicit UpdateCheckTile(QWidget* parent = nullptr);
};
