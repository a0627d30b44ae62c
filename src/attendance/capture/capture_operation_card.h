#pragma once

#include "attendance/attendance_operation.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QUrl>
#include <functional>

class GlassIconButton;
class KitButton;
class QLabel;
class StatusPill;

// How far an operation's upload and review have come, as the card shows it.
enum class CaptureDisplayState {
    rejected,
    needsReview,
    received,
    awaitingRetry,
    uploading,
    awaitingUpload
};

CaptureDisplayState captureDisplayState(const AttendanceOperation& operation);
QColor captureDisplayColor(CaptureDisplayState state);

// One stored operation in the capture screen's list: what was recorded and when, its sync
// state, the evidence it carries and, where the screen allows, clock-out, cancel and retry.
// It keeps no state of its own: everything follows from the arguments.
class CaptureOperationCard : public QFrame {
    Q_OBJECT
public:
    CaptureOperationCard(AttendanceOperation operation, bool openSession,
                         std::function<void()> onClockOut = {}, std::function<void()> onRetry = {},
                         std::function<void()> onCancel = {}, QWidget* parent = nullptr);

    const AttendanceOperation& operation() const { return operation_; }
    CaptureDisplayState displayState() const { return state_; }
    QColor statusColor() const { return captureDisplayColor(state_); }

    QLabel* actionLabel() const { return actionLabel_; }
    StatusPill* statusPill() const { return statusPill_; }
    // The sync mark after the label of a failed operation that can be retried; null otherwise.
    QWidget* retryMark() const { return retryMark_; }
    GlassIconButton* cancelButton() const { return cancelButton_; }
    QLabel* timeLabel() const { return timeLabel_; }
    QList<StatusPill*> badges() const { return badges_; }
    QLabel* coordinatesLabel() const { return coordinatesLabel_; }
    KitButton* mapButton() const { return mapButton_; }
    QWidget* openSessionStrip() const { return openStrip_; }
    KitButton* clockOutButton() const { return clockOutButton_; }
    // The map service link of the parsed position; empty without coordinates.
    const QUrl& mapLink() const { return mapLink_; }

    // "lat", "lng" and "name", form-encoded, on the map host's "/location" page.
    static QUrl mapLinkFor(const QString& host, double latitude, double longitude,
                           const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AttendanceOperation operation_;
    CaptureDisplayState state_;
    std::function<void()> onRetry_;
    QLabel* actionLabel_ = nullptr;
    StatusPill* statusPill_ = nullptr;
    QWidget* retryMark_ = nullptr;
    GlassIconButton* cancelButton_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QList<StatusPill*> badges_;
    QLabel* coordinatesLabel_ = nullptr;
    KitButton* mapButton_ = nullptr;
    QWidget* openStrip_ = nullptr;
    KitButton* clockOutButton_ = nullptr;
    QUrl mapLink_;
};
