#pragma once

#include "app/page_navigator.h"
#include "attendance/attendance_upload.h"
#include "attendance/capture/capture_formats.h"
#include "attendance/capture/capture_position_source.h"
#include "attendance/capture/capture_workspace.h"
#include "attendance/capture/local_capture_body.h"
#include "attendance/outbox_files.h"
#include "attendance/outbox_scope.h"
#include "auth/mobile_auth_api.h"
#include "platform/app_lifecycle.h"
#include "platform/camera_feed.h"
#include "platform/location.h"
#include "platform/storage_options.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class AttendanceNotificationService;
class GlassPage;
class LocalCaptureAppBarActions;
class QTimer;

// What the capture screen is built with besides its owner: the platform sides handed to the
// workspace and the scan page, the clocks and the upload limits. Tests put their own here.
struct LocalCaptureOptions {
    OutboxOpenOptions outbox;
    std::shared_ptr<CameraLayer> camera = platformCameraLayer();
    std::shared_ptr<LocationLayer> location = platformLocationLayer();
    CapturePositionLimits positionLimits;
    ProcessCaptureClock* clock = nullptr;    // empty: the process clock
    std::function<UtcInstant()> now;         // the wall clock; empty: the system clock
    std::function<qint64()> scanMonotonicMs; // the scan page's frame pacing
    std::chrono::milliseconds retryInterval{12'000};
    AttendanceUploadLimits uploadLimits;
    AttendanceNotificationService* notifications = nullptr; // empty: the process-wide service
};

// The offline attendance page of one outbox owner: clock in and out by scanning a station's
// code, each scan becoming a device-signed punch in the owner's encrypted outbox, which the
// page uploads on its own. Holds one capture workspace for its whole life.
class LocalCaptureScreen : public QWidget, public BackGuard {
    Q_OBJECT
public:
    static constexpr int kMaxListed = 100;

    LocalCaptureScreen(AttendanceOutboxScope scope, MobileSession session, StorageOptions storage,
                       LocalCaptureOptions options = {}, QWidget* parent = nullptr);
    ~LocalCaptureScreen() override;

    const AttendanceOutboxScope& scope() const { return scope_; }
    const std::shared_ptr<CaptureWorkspace>& workspace() const { return workspace_; }
    bool isBusy() const { return busy_; }
    bool isSaved() const { return saved_; }
    bool isSyncing() const { return syncing_; }
    bool isForeground() const { return foreground_; }
    bool hasDraft() const;
    const QString& errorKind() const { return errorKind_; }
    const QList<AttendanceOperation>& operations() const { return operations_; }
    const QList<DamagedOutboxRow>& unreadableRows() const { return damaged_; }
    bool isClockedIn() const;
    bool isPreviousDayOpen() const;
    bool isRetryTimerRunning() const;

    LocalCaptureBody* body() const { return body_; }
    LocalCaptureAppBarActions* actions() const { return actions_; }
    GlassPage* page() const { return page_; }

    bool canGoBack() const override { return !busy_ && !hasDraft(); }

    // The steps behind the controls; each returns at once and runs on its own.
    void upload(bool force);
    void capture(const QString& action);
    void retrySave();
    void startNewDay();
    void refreshAndUpload();
    void openDeviceSetup();
    void cancelOperation(const QString& id);
    // One tick of the auto-retry timer.
    void retryTick();
    // What the lifecycle watcher reports.
    void lifecycleChanged(AppLifecycleState state);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<> runLoad(QPointer<LocalCaptureScreen> self);
    static QCoro::Task<> runUpload(QPointer<LocalCaptureScreen> self, bool force);
    static QCoro::Task<> runCapture(QPointer<LocalCaptureScreen> self, QString action, bool retry);
    static QCoro::Task<> runNewDay(QPointer<LocalCaptureScreen> self);
    static QCoro::Task<> runDeviceSetup(QPointer<LocalCaptureScreen> self);
    static QCoro::Task<QVariant> scan(QPointer<LocalCaptureScreen> self, QString action,
                                      std::shared_ptr<std::optional<OpticalProofEnvelope>> proof);
    static QCoro::Task<> showSuccessSheet(QPointer<LocalCaptureScreen> self, int count);
    static bool shown(const QPointer<LocalCaptureScreen>& self);

    void refresh();
    void updateRetryTimer();
    UtcInstant now() const;
    AttendanceNotificationService& notifications() const;
    void render();
    void retranslate();

    AttendanceOutboxScope scope_;
    MobileSession session_;
    StorageOptions storage_;
    LocalCaptureOptions options_;

    std::shared_ptr<CaptureWorkspace> workspace_;
    QList<AttendanceOperation> operations_; // newest first, at most kMaxListed
    QList<DamagedOutboxRow> damaged_;
    // Over every stored operation: an older one beyond the drawn list still counts.
    bool anyUnconfirmed_ = false;
    bool anyFailed_ = false;
    bool busy_ = true;
    bool saved_ = false;
    bool syncing_ = false;
    bool foreground_ = true;
    bool rerunRequested_ = false;
    bool rerunForce_ = false;
    QString errorKind_;
    QTimer* retryTimer_ = nullptr;
    AppLifecycleWatcher* lifecycle_ = nullptr;
    bool started_ = false;

    GlassPage* page_;
    LocalCaptureBody* body_;
    LocalCaptureAppBarActions* actions_;
};
