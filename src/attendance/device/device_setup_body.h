#pragma once

#include "attendance/device/device_status.h"

#include <QString>
#include <QWidget>
#include <optional>

class InlineBanner;
class KitButton;
class KitTextField;
class LinearProgress;
class QLabel;

// What the device setup body shows; the screen owns it and hands a copy on every change.
struct DeviceSetupView {
    std::optional<AttendanceDeviceStatus> status;
    QString error;
    bool busy = false;
    // The account has no store or user of its own: nothing can be enrolled.
    bool refused = false;
};

// The column of the device setup screen: the status banner, the name field, the status line,
// the main button, the unlink and reset offers, the progress bar and the error. It keeps no
// state of its own besides the name being typed.
class DeviceSetupBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 100;

    explicit DeviceSetupBody(QWidget* parent = nullptr);

    void setView(const DeviceSetupView& view);
    const DeviceSetupView& view() const { return view_; }

    QString name() const;
    void setName(const QString& name);

    KitTextField* nameField() const { return name_; }
    KitButton* mainButton() const { return main_; }
    KitButton* unlinkButton() const { return unlink_; }
    KitButton* resetButton() const { return reset_; }
    InlineBanner* banner() const { return banner_; }
    InlineBanner* unlinkBox() const { return unlinkBox_; }
    QLabel* noneText() const { return noneText_; }
    QLabel* statusLine() const { return statusLine_; }
    QLabel* errorText() const { return error_; }
    LinearProgress* progress() const { return progress_; }

Q_SIGNALS:
    void registerRequested();
    void unlinkRequested();
    void resetRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    DeviceSetupView view_;
    InlineBanner* banner_;
    QLabel* noneText_;
    KitTextField* name_;
    QLabel* statusLine_;
    KitButton* main_;
    InlineBanner* unlinkBox_;
    KitButton* unlink_;
    KitButton* reset_;
    LinearProgress* progress_;
    QLabel* error_;
};
