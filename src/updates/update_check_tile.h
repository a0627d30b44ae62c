#pragma once

#include "updates/update_controller.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class GlassListTile;
class ProgressRing;

// The manual update check: a list tile with the installed version that checks on a tap and
// tells the outcome. It takes its controller from the nearest update surface around it;
// without one it shows nothing.
class UpdateCheckTile : public QWidget {
    Q_OBJECT
public:
    explicit UpdateCheckTile(QWidget* parent = nullptr);

    UpdateController* controller() const { return controller_; }
    GlassListTile* tile() const { return tile_; }
    ProgressRing* spinner() const { return spinner_; }
    // A tap: runs a manual check and shows its outcome.
    void tap();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> runCheck(QPointer<UpdateCheckTile> tile,
                                  QPointer<UpdateController> controller);
    void attach();
    void refresh();

    QPointer<UpdateController> controller_;
    GlassListTile* tile_;
    ProgressRing* spinner_;
};
