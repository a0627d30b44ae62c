#pragma once

#include "attendance/camera_pixels.h"
#include "attendance/capture/capture_formats.h"
#include "attendance/capture/capture_position_source.h"
#include "attendance/optical_frames.h"
#include "attendance/optical_proof.h"
#include "auth/local_identity_store.h"
#include "auth/mobile_auth_api.h"
#include "platform/camera_feed.h"
#include "platform/location.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppLifecycleWatcher;
class GlassPage;
class OpticalScanBody;

// What the scan screen is opened with. The offline capture screen gives `onProof` (which
// closes the screen with the envelope) and a preset `action`; the workspace gives only the
// session, and a proof is then only shown. A live station token is punched at once in both.
struct OpticalScanOptions {
    std::function<void(const OpticalProofEnvelope& proof)> onProof;
    std::optional<MobileSession> session;
    std::optional<QString> action; // "in" or "out"; none: the user chooses
    // Called after a successful live punch, before its result dialog.
    std::function<void()> onPunched;
    // Read when no session was given.
    std::optional<SecureLocalIdentityStore> identityStore;

    std::shared_ptr<CameraLayer> camera = platformCameraLayer();
    std::shared_ptr<LocationLayer> location = platformLocationLayer();
    CapturePositionLimits positionLimits;
    // Monotonic milliseconds for the frame pacing, and the wall clock of a punch; tests
    // drive both by hand.
    std::function<qint64()> monotonicMs;
    std::function<UtcInstant()> now;
};

// The camera screen that reads a station's code: ring frames are gathered into a signed
// proof, a proof text gives it at once, and a live station token leads to an online punch
// (nothing of it is stored on the device). Closes with true after a successful live punch.
class OpticalScanScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kFrameSpacingMs = 150;
    static constexpr qint64 kStandardSpacingMs = 450;

    explicit OpticalScanScreen(OpticalScanOptions options, QWidget* parent = nullptr);
    ~OpticalScanScreen() override;

    // Starts (true) or stops (false) the camera for a new activation; returns at once.
    void activate(bool enable);
    void retry();
    void setZoom(double zoom);
    void switchRearCamera();

    quint64 generation() const { return generation_; }
    bool isCameraReady() const { return cameraReady_; }
    bool isBusy() const { return busy_; }
    const std::optional<OpticalProofEnvelope>& proof() const { return proof_; }
    const QString& errorCode() const { return errorCode_; }
    double zoom() const { return zoom_; }
    // True while no camera start or stop is queued or running.
    bool isCameraSettled() const;

    OpticalScanBody* body() const { return body_; }
    GlassPage* page() const { return page_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Camera;

    static QCoro::Task<> runActivation(QPointer<OpticalScanScreen> self,
                                       std::shared_ptr<Camera> camera, quint64 generation,
                                       bool enable);
    static QCoro::Task<> decodeFrame(QPointer<OpticalScanScreen> self, CameraPixels frame,
                                     quint64 generation, bool tryStandard);
    static QCoro::Task<> promptLivePunch(QPointer<OpticalScanScreen> self, QString token);
    static QCoro::Task<> executePunch(QPointer<OpticalScanScreen> self, QString action,
                                      MobileSession session, QString token, UtcInstant recordedAt);
    static bool shown(const QPointer<OpticalScanScreen>& self);

    void consume(CameraPixels frame, quint64 generation);
    void keepProof(const OpticalProofEnvelope& proof);
    qint64 elapsedMs() const;
    UtcInstant currentTime() const;
    void render();
    void retranslate();

    OpticalScanOptions options_;
    std::shared_ptr<Camera> camera_;
    quint64 generation_ = 0;
    bool cameraReady_ = false;
    bool busy_ = false;
    std::optional<OpticalProofEnvelope> proof_;
    QString errorCode_;
    double zoom_ = 1.0;
    qint64 startMs_ = 0;
    qint64 lastFrameMs_ = -kFrameSpacingMs;
    qint64 lastStandardMs_ = -kStandardSpacingMs;
    OpticalFrameCollector collector_;

    GlassPage* page_;
    OpticalScanBody* body_;
    AppLifecycleWatcher* lifecycle_;
};
