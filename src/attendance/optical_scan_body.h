#pragma once

#include "attendance/optical_proof.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ChoiceChip;
class KitButton;
class KitIconView;
class ProgressRing;
class QHBoxLayout;
class QLabel;
class QSlider;

// The zoom slider with its presets and the switch between rear cameras. Either part shows
// only when its handler is given and there is something to choose.
class CameraControlsBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kUsableMaxZoom = 6.0;

    struct State {
        double minZoom = 1;
        double maxZoom = 1;
        double zoom = 1;
        int rearCameraCount = 0;
        int selectedCamera = 0;
        std::function<void(double)> onZoomChanged;
        std::function<void()> onSwitchCamera;
    };

    explicit CameraControlsBar(QWidget* parent = nullptr);

    void setState(State state);
    const State& state() const { return state_; }

    // The preset values offered for a zoom range (none when at most one would remain).
    static QList<double> presets(double minZoom, double usableMax);
    static QString zoomText(double zoom);
    static QString presetText(double value);

    bool zoomShown() const;
    bool switchShown() const;
    QSlider* slider() const { return slider_; }
    QLabel* zoomLabel() const { return zoomLabel_; }
    QList<ChoiceChip*> chips() const { return chips_; }
    KitButton* switchButton() const { return switch_; }
    // The slider's ends as zoom factors.
    double sliderMinimum() const;
    double sliderMaximum() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    double usableMax() const;

    State state_;
    QWidget* zoomRow_;
    KitIconView* zoomOut_;
    QSlider* slider_;
    KitIconView* zoomIn_;
    QLabel* zoomLabel_;
    QWidget* chipRow_;
    QHBoxLayout* chipLayout_;
    QList<ChoiceChip*> chips_;
    QList<double> chipValues_;
    KitButton* switch_;
};

// The scan screen's column: the mode line, then the read station, the failure, the camera
// picture with its controls and hint, or a progress ring; Retry after a read or a failure.
class OpticalScanBody : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool cameraReady = false;
        QString errorCode;
        std::optional<OpticalProofEnvelope> proof;
        bool savesOffline = false;
        CameraControlsBar::State controls;
    };

    explicit OpticalScanBody(QWidget* parent = nullptr);

    void setState(State state);
    const State& state() const { return state_; }
    // The camera picture; the body owns it. None leaves an empty box.
    void setPreview(QWidget* preview);
    QWidget* preview() const { return preview_; }

    // The text shown for a failure code.
    static QString errorText(const QString& code);

    QLabel* modeLine() const { return mode_; }
    QLabel* readText() const { return readText_; }
    QLabel* readNote() const { return readNote_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* hint() const { return hint_; }
    QWidget* cameraPanel() const { return cameraPanel_; }
    CameraControlsBar* controls() const { return controls_; }
    ProgressRing* progress() const { return progress_; }
    KitButton* retryButton() const { return retry_; }

Q_SIGNALS:
    void retryRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    State state_;
    QLabel* mode_;
    QWidget* readPanel_;
    QLabel* readText_;
    QLabel* readNote_;
    QLabel* error_;
    QWidget* cameraPanel_;
    QWidget* previewBox_;
    QPointer<QWidget> preview_;
    CameraControlsBar* controls_;
    QLabel* hint_;
    ProgressRing* progress_;
    KitButton* retry_;
};
