#pragma once

#include "app/page_navigator.h"
#include "attendance/device/device_setup_body.h"
#include "attendance/device/device_status.h"
#include "attendance/outbox_scope.h"
#include "auth/mobile_auth_api.h"
#include "platform/storage_options.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassPage;

// Enrols this machine as the signed-in user's attendance device in one store: keeps the
// local device key, asks the service for its status, registers it under a name, offers the
// unlink request of an approved device and the fresh start of a revoked one.
//
// The device record belongs to one store and one user. A session without a store id and a
// user id of 1 or more has no record of its own: the page says so and touches nothing,
// rather than reading (and sending, and clearing) the record of another account.
class DeviceSetupScreen : public QWidget, public BackGuard {
    Q_OBJECT
public:
    DeviceSetupScreen(MobileAuthApi api, MobileSession session, StorageOptions storage,
                      QWidget* parent = nullptr);

    const MobileAuthApi& api() const { return api_; }
    const MobileSession& session() const { return session_; }
    // None when the session names no store or user of its own.
    const std::optional<AttendanceOutboxScope>& scope() const { return scope_; }

    bool isBusy() const { return view_.busy; }
    const std::optional<AttendanceDeviceStatus>& status() const { return view_.status; }
    QString error() const { return view_.error; }
    DeviceSetupBody* body() const { return body_; }
    GlassPage* page() const { return page_; }

    bool canGoBack() const override { return !view_.busy; }

    // The operations behind the controls. Each ends when its work is done (or was refused);
    // none raises.
    QCoro::Task<> loadStatus();
    QCoro::Task<> registerDevice();
    QCoro::Task<> requestUnlink();
    QCoro::Task<> resetDevice();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<> runLoad(QPointer<DeviceSetupScreen> self);
    static QCoro::Task<> runRegistration(QPointer<DeviceSetupScreen> self);
    static QCoro::Task<> runUnlink(QPointer<DeviceSetupScreen> self);
    static QCoro::Task<> runReset(QPointer<DeviceSetupScreen> self);
    // The status load itself, without touching busy.
    static QCoro::Task<> fetchStatus(QPointer<DeviceSetupScreen> self);
    static bool shown(const QPointer<DeviceSetupScreen>& self);

    void setBusy(bool busy);
    void setStatus(std::optional<AttendanceDeviceStatus> status);
    void setError(const QString& error);
    void render();
    void retranslate();

    MobileAuthApi api_;
    MobileSession session_;
    StorageOptions storage_;
    std::optional<AttendanceOutboxScope> scope_;
    DeviceSetupView view_;
    GlassPage* page_;
    DeviceSetupBody* body_;
    bool started_ = false;
};
