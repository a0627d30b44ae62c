#pragma once

#include "platform/app_lifecycle.h"
#include "platform/camera_feed.h"
#include "platform/location.h"
#include "platform/preferences.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class ElidedLabel;
class GlassCard;
class KitIconView;
class ProgressRing;
class QLabel;

enum class PermState { unknown, granted, denied, deniedForever, unavailable };

// The member name as stored ("deniedForever", ...).
QString permStateName(PermState state);

// What the card works with; a missing layer stands for a platform without that facility.
struct PermissionSetupOptions {
    std::shared_ptr<LocationLayer> location = platformLocationLayer();
    std::shared_ptr<CameraLayer> camera = platformCameraLayer();
    // Where the last camera outcome is kept; none: nothing is remembered.
    std::shared_ptr<Preferences> preferences;
};

// The Home tab's two tiles for the location and camera permissions. The location state is
// asked whenever the card is first shown and on every return to the foreground; the camera's
// can only be learnt by opening a camera, so the last outcome of a request is remembered in
// the preferences and shown until the next request.
class PermissionSetupCard : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCameraStateKey = "kavelora.camera_perm_state";

    explicit PermissionSetupCard(PermissionSetupOptions options = {}, QWidget* parent = nullptr);
    ~PermissionSetupCard() override;

    static PermState mapLocationPerm(LocationPermission permission);
    struct StatusInfo {
        QString text;
        QColor color;
        QString icon;
    };
    static StatusInfo statusInfo(PermState state);

    QCoro::Task<> refreshStates();
    void loadSavedCameraState();
    QCoro::Task<> checkLocationOnly();
    QCoro::Task<> requestLocation();
    QCoro::Task<> requestCamera();
    // What the lifecycle watcher reports: a resume reads both states again.
    void lifecycleChanged(AppLifecycleState state);

    PermState locationState() const { return locationState_; }
    PermState cameraState() const { return cameraState_; }
    bool isLocationBusy() const { return locationBusy_; }
    bool isCameraBusy() const { return cameraBusy_; }
    GlassCard* locationTile() const { return locationTile_; }
    GlassCard* cameraTile() const { return cameraTile_; }
    QString locationText() const;
    QString cameraText() const;

Q_SIGNALS:
    // After each change of a state or a busy mark.
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Tile;
    static QCoro::Task<> checkLocationOf(QPointer<PermissionSetupCard> self);
    static QCoro::Task<> requestLocationOf(QPointer<PermissionSetupCard> self);
    static QCoro::Task<> requestCameraOf(QPointer<PermissionSetupCard> self);
    GlassCard* buildButton(const QString& icon, Tile& tile);
    void render();

    PermissionSetupOptions options_;
    PermState locationState_ = PermState::unknown;
    PermState cameraState_ = PermState::unknown;
    bool locationBusy_ = false;
    bool cameraBusy_ = false;
    bool started_ = false;
    AppLifecycleWatcher* lifecycle_ = nullptr;

    struct Tile {
        QString arabicTitle;
        QString englishTitle;
        QString iconName;
        KitIconView* badge = nullptr;
        ProgressRing* spinner = nullptr;
        ElidedLabel* title = nullptr;
        KitIconView* statusIcon = nullptr;
        ElidedLabel* status = nullptr;
    };
    Tile location_;
    Tile camera_;
    GlassCard* locationTile_ = nullptr;
    GlassCard* cameraTile_ = nullptr;
};
