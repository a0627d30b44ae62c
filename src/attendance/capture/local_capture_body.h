#pragma once

#include "attendance/attendance_operation.h"
#include "attendance/sqlite_attendance_outbox.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class CaptureOperationCard;
class KitButton;
class LinearProgress;
class QLabel;
class QVBoxLayout;

// What the capture screen's body shows; the screen derives it from its state at each redraw.
struct LocalCaptureView {
    bool ready = false;
    bool busy = true;
    bool saved = false;
    bool hasDraft = false;
    bool clockedIn = false;
    bool previousDayOpen = false;
    bool anyFailed = false;                // over every stored operation, not only the drawn ones
    QString errorKind;                     // "device", "failure", "list", "cancelled" or empty
    QList<AttendanceOperation> operations; // newest first, at most 100
    QList<DamagedOutboxRow> damaged;

    std::function<void()> onMain;
    std::function<void()> onEnroll;
    std::function<void()> onRetrySave;
    std::function<void()> onRetryUpload;
    std::function<void()> onRetryOperation; // a failed card's retry
    std::function<void()> onClockOut;
    std::function<void(const QString& id)> onCancel;
};

// The scrolling column of the capture screen: introduction, state strips, the main button,
// progress and messages, then the recent operations as cards.
class LocalCaptureBody : public QWidget {
    Q_OBJECT
public:
    explicit LocalCaptureBody(QWidget* parent = nullptr);

    void setView(LocalCaptureView view);
    const LocalCaptureView& view() const { return view_; }
    void retranslate();

    QLabel* introduction() const { return intro_; }
    QLabel* clockedInStrip() const { return clockedInStrip_; }
    QLabel* previousDayStrip() const { return previousDayStrip_; }
    KitButton* mainButton() const { return main_; }
    LinearProgress* progress() const { return progress_; }
    QLabel* savedLabel() const { return saved_; }
    QLabel* errorLabel() const { return error_; }
    KitButton* enrollButton() const { return enroll_; }
    KitButton* retrySaveButton() const { return retrySave_; }
    QLabel* heading() const { return heading_; }
    KitButton* retryUploadButton() const { return retryUpload_; }
    QList<CaptureOperationCard*> cards() const { return cards_; }
    // One per row the outbox could not read, after the cards.
    QList<QWidget*> unreadableCards() const { return unreadable_; }

    static QString errorText(const QString& kind);

private:
    void rebuildCards();

    LocalCaptureView view_;
    QLabel* intro_;
    QLabel* clockedInStrip_;
    QLabel* previousDayStrip_;
    KitButton* main_;
    LinearProgress* progress_;
    QLabel* saved_;
    QLabel* error_;
    KitButton* enroll_;
    KitButton* retrySave_;
    QLabel* heading_;
    KitButton* retryUpload_;
    QVBoxLayout* list_;
    QList<CaptureOperationCard*> cards_;
    QList<QWidget*> unreadable_;
};
