/*
 * Draws the scan page's contents without driving the camera itself. The owner hands a whole State
 * to setState, which stores it and calls refresh, and refresh works out what is visible and what
 * it says. User input goes back through the handlers inside the State or through the
 * retryRequested signal, and the owner answers with a new State. The column passes its controls
 * part on to the nested bar, which follows the same pattern. A language change runs refresh again
 * on the stored State, so texts are never kept apart from it.
 */
#include "attendance/optical_scan_body.h"

#include "design_system/choice_chip.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_wheel_guard.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kPreviewHeight = 380;
// Integer arithmetic, exact for the present height: 380 * 3 / 4 = 285. A height that is not a
// multiple of 4 would be rounded down.
constexpr int kPreviewWidth = kPreviewHeight * 3 / 4;
constexpr int kSliderSteps = 100; // slider positions per 1x of zoom

bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

QLabel* textLabel(QWidget* parent, const char* name, Qt::Alignment alignment = Qt::AlignCenter) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text keeps Qt from detecting markup in a string and rendering it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

// Rounds instead of truncating, because a product can land just under the whole number: 1.15 * 100
// is 114.99999999999999 in a double, which must give position 115 and not 114.
int sliderPosition(double zoom) {
    return int(std::lround(zoom * kSliderSteps));
}

} // namespace

// ---- CameraControlsBar -------------------------------------------------------------------

CameraControlsBar::CameraControlsBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CameraControlsBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    zoomRow_ = new QWidget(this);
    // Zoom factors read the same way in every language.
    zoomRow_->setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(zoomRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    zoomOut_ = new KitIconView(QStringLiteral("zoom_out"), 20, zoomRow_);
    slider_ = new QSlider(Qt::Horizontal, zoomRow_);
    slider_->setObjectName(QStringLiteral("CameraZoomSlider"));
    takeWheelOnlyWithFocus(slider_);
    zoomIn_ = new KitIconView(QStringLiteral("zoom_in"), 20, zoomRow_);
    zoomLabel_ = textLabel(zoomRow_, "CameraZoomLabel");
    zoomLabel_->setMinimumWidth(40);
    row->addWidget(zoomOut_);
    row->addWidget(slider_, 1);
    row->addWidget(zoomIn_);
    row->addWidget(zoomLabel_);
    column->addWidget(zoomRow_);

    chipRow_ = new QWidget(this);
    chipRow_->setLayoutDirection(Qt::LeftToRight);
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(6);
    // Two stretches with nothing between them yet: refresh inserts the chips before the second
    // one, which keeps them centred.
    chipLayout_->addStretch();
    chipLayout_->addStretch();
    column->addWidget(chipRow_);

    switch_ = new KitButton({}, ButtonVariant::Tonal, QStringLiteral("switch_camera"), this);
    switch_->setObjectName(QStringLiteral("CameraSwitch"));
    column->addWidget(switch_, 0, Qt::AlignHCenter);

    // The handler is looked up in state_ when the slider moves, so setState can replace it without
    // reconnecting. Position 250 is reported as zoom 2.5.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (state_.onZoomChanged)
            state_.onZoomChanged(double(position) / kSliderSteps);
    });
    connect(switch_, &QPushButton::clicked, this, [this] {
        if (state_.onSwitchCamera)
            state_.onSwitchCamera();
    });
    // With the default State there are no handlers, so this first pass hides the zoom row, the
    // chips and the switch until the owner calls setState.
    refresh();
}

// Caps what the camera reports at kUsableMaxZoom: a maximum of 10 becomes 6, a maximum of 4 stays
// 4.
double CameraControlsBar::usableMax() const {
    return std::min(state_.maxZoom, kUsableMaxZoom);
}

// The 0.05 margin hides the slider for a range too small to be useful: 1 to 1.04 is hidden, 1 to
// 1.1 is shown. A true result also guarantees that the minimum is below usableMax, which the clamp
// in refresh depends on.
bool CameraControlsBar::zoomShown() const {
    return bool(state_.onZoomChanged) && usableMax() > state_.minZoom + 0.05;
}

bool CameraControlsBar::switchShown() const {
    return bool(state_.onSwitchCamera) && state_.rearCameraCount > 1;
}

// Refresh sets the range only while zoom is shown. Until that has happened once, both ends come
// from QSlider's own default range and say nothing about the camera.
double CameraControlsBar::sliderMinimum() const {
    return double(slider_->minimum()) / kSliderSteps;
}

double CameraControlsBar::sliderMaximum() const {
    return double(slider_->maximum()) / kSliderSteps;
}

// Keeps the fixed steps that fit the range, and puts the camera's own minimum in front when it is
// clearly below 1x. A range of 0.5 to 6 gives 0.5, 1, 1.5, 2 and 3; a range of 0.7 to 2 gives 1,
// 1.5 and 2, without a chip for 0.7.
QList<double> CameraControlsBar::presets(double minZoom, double usableMax) {
    QList<double> candidates;
    if (minZoom <= 0.6)
        candidates.append(minZoom);
    candidates.append({1.0, 1.5, 2.0, 3.0});
    QList<double> kept;
    for (double value : candidates)
        if (value >= minZoom && value <= usableMax)
            kept.append(value);
    // A single preset is no choice: a range of 1 to 1.2 keeps only 1.0, so the list is emptied and
    // no chips appear.
    if (kept.size() < 2)
        kept.clear();
    return kept;
}

// QString::number ignores the locale, so the decimal point and the digits are the same in both
// languages: 2 gives 2.0x.
QString CameraControlsBar::zoomText(double zoom) {
    return QString::number(zoom, 'f', 1) + QLatin1Char('x');
}

// The exact comparison works because the 1.0 in the preset list is a literal and not a computed
// value.
QString CameraControlsBar::presetText(double value) {
    return value == 1.0 ? QStringLiteral("1x") : zoomText(value);
}

void CameraControlsBar::setState(State state) {
    state_ = std::move(state);
    refresh();
}

void CameraControlsBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

// Safe to repeat with an unchanged State: the chips are rebuilt only when their values differ, and
// the other widgets are simply set again.
void CameraControlsBar::refresh() {
    const bool zoom = zoomShown();
    zoomRow_->setVisible(zoom);
    if (zoom) {
        // Without the blocker, setRange and setValue could emit valueChanged and send the rounded
        // position back to the owner as if the user had moved the slider.
        const QSignalBlocker blocker(slider_);
        const double high = usableMax();
        slider_->setRange(sliderPosition(state_.minZoom), sliderPosition(high));
        // The slider is clamped to its range, but the label below shows the zoom as given: with a
        // cap of 6 and a zoom of 8 the slider stands at 600 and the label reads 8.0x.
        slider_->setValue(sliderPosition(std::clamp(state_.zoom, state_.minZoom, high)));
        zoomLabel_->setText(zoomText(state_.zoom));
    }

    const QList<double> values = zoom ? presets(state_.minZoom, usableMax()) : QList<double>();
    // Comparing the values first keeps the existing chips during ordinary zoom updates, so a chip
    // is not replaced while it is being clicked or holds the focus.
    if (values != chipValues_) {
        // Deleted later, not at once, because this can run inside a chip's own clicked signal when
        // its handler makes the owner call setState.
        for (ChoiceChip* chip : chips_)
            chip->deleteLater();
        chips_.clear();
        chipValues_ = values;
        for (double value : values) {
            auto* chip = new ChoiceChip(presetText(value), {}, chipRow_);
            chip->setObjectName(QStringLiteral("CameraZoomPreset"));
            // The index count() - 1 is the place just before the closing stretch, so the chips
            // stay in the order of the values.
            chipLayout_->insertWidget(chipLayout_->count() - 1, chip);
            connect(chip, &QAbstractButton::clicked, this, [this, value] {
                if (state_.onZoomChanged)
                    state_.onZoomChanged(value);
            });
            chips_.append(chip);
        }
    }
    for (int i = 0; i < chips_.size(); ++i) {
        const QSignalBlocker blocker(chips_[i]);
        // The tolerance lets a chip light up for a zoom close to its value: 1.95 selects 2.0x,
        // while 2.1 selects none. Presets lie at least 0.4 apart, so no two chips can match at
        // once.
        chips_[i]->setChecked(std::abs(state_.zoom - chipValues_[i]) < 0.08);
    }
    chipRow_->setVisible(!chips_.isEmpty());

    const bool switching = switchShown();
    switch_->setVisible(switching);
    // The index counts from zero and the text from one, so camera 0 of 3 gives 1/3 with the
    // closing bracket. That bracket belongs to this run, which is why both translations below end
    // after the opening one.
    const QString position = QString::number(state_.selectedCamera + 1) + QLatin1Char('/') +
                             QString::number(state_.rearCameraCount) + QLatin1Char(')');
    switch_->setText(appTr(QStringLiteral("تبديل الكاميرا الخلفية (%1"),
                           QStringLiteral("Switch rear camera (%1"))
                         .arg(leftToRightRun(position)));
}

// ---- OpticalScanBody ---------------------------------------------------------------------

OpticalScanBody::OpticalScanBody(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("OpticalScanBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    mode_ = textLabel(this, "OpticalScanMode");
    column->addWidget(mode_);

    readPanel_ = new QWidget(this);
    auto* read = new QVBoxLayout(readPanel_);
    read->setContentsMargins(0, 0, 0, 0);
    read->setSpacing(8);
    auto* check = new KitIconView(QStringLiteral("check_circle"), 48, readPanel_);
    check->setColor(QColor(0x10, 0xB9, 0x81));
    read->addWidget(check, 0, Qt::AlignHCenter);
    readText_ = textLabel(readPanel_, "OpticalScanRead");
    QFont bold = readText_->font();
    bold.setBold(true);
    readText_->setFont(bold);
    read->addWidget(readText_);
    readNote_ = textLabel(readPanel_, "OpticalScanReadNote");
    read->addWidget(readNote_);
    column->addWidget(readPanel_);

    error_ = textLabel(this, "OpticalScanError");
    column->addWidget(error_);

    cameraPanel_ = new QWidget(this);
    auto* camera = new QVBoxLayout(cameraPanel_);
    camera->setContentsMargins(0, 0, 0, 0);
    camera->setSpacing(12);
    previewBox_ = new QWidget(cameraPanel_);
    previewBox_->setObjectName(QStringLiteral("OpticalScanPreviewBox"));
    previewBox_->setFixedSize(kPreviewWidth, kPreviewHeight);
    // The camera picture never mirrors, whatever the reading direction.
    previewBox_->setLayoutDirection(Qt::LeftToRight);
    auto* box = new QVBoxLayout(previewBox_);
    box->setContentsMargins(0, 0, 0, 0);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, kPreviewWidth, kPreviewHeight), 24, 24);
    // The mask clips the preview child as well, which a rounded background would not do. It is
    // computed once and relies on the fixed size set above; a resizable box would need a new mask
    // on each resize.
    previewBox_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    camera->addWidget(previewBox_, 0, Qt::AlignHCenter);
    controls_ = new CameraControlsBar(cameraPanel_);
    camera->addWidget(controls_);
    hint_ = textLabel(cameraPanel_, "OpticalScanHint");
    camera->addWidget(hint_);
    column->addWidget(cameraPanel_);

    progress_ = new ProgressRing(36, this);
    column->addWidget(progress_, 0, Qt::AlignHCenter);

    retry_ = new KitButton({}, ButtonVariant::Filled, QStringLiteral("refresh"), this);
    retry_->setObjectName(QStringLiteral("OpticalScanRetry"));
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    column->addStretch();

    connect(retry_, &QPushButton::clicked, this, &OpticalScanBody::retryRequested);
    // The default State has no proof, no error and no ready camera, so the column starts with the
    // reading-test line and the progress ring.
    refresh();
}

// The three access codes share one text because the user's remedy is the same. Codes not named
// here, such as the scan screen's CameraFailure and CameraFormatFailure, get the general text at
// the end.
QString OpticalScanBody::errorText(const QString& code) {
    if (code == QLatin1String("CameraAccessDenied") ||
        code == QLatin1String("CameraAccessDeniedWithoutPrompt") ||
        code == QLatin1String("CameraAccessRestricted"))
        return arabic()
                   ? QStringLiteral("اسمح باستخدام الكاميرا من إعدادات الجهاز ثم أعد المحاولة.")
                   : QStringLiteral("Allow camera access in device settings, then retry.");
    if (code == QLatin1String("UnsupportedPlatform"))
        return appTr(
            QStringLiteral("قراءة الكاميرا متاحة حاليًا على Android وiPhone وiPad."),
            QStringLiteral("Camera scanning currently supports Android, iPhone and iPad."));
    return appTr(QStringLiteral("تعذّر تشغيل الكاميرا أو قراءة صورتها."),
                 QStringLiteral("Could not start or read the camera."));
}

void OpticalScanBody::setState(State state) {
    state_ = std::move(state);
    refresh();
}

// Passing the current preview again changes nothing; without that check it would be deleted and
// then used. A different one replaces and deletes the old preview, and a null pointer only deletes
// it.
void OpticalScanBody::setPreview(QWidget* preview) {
    if (preview_ == preview)
        return;
    // The pointer is a QPointer, so a preview that was already destroyed elsewhere reads as null
    // here and the delete does nothing.
    delete preview_;
    preview_ = preview;
    if (preview) {
        preview->setParent(previewBox_);
        previewBox_->layout()->addWidget(preview);
        // Changing a widget's parent hides it, so it has to be shown again.
        preview->show();
    }
}

void OpticalScanBody::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

// Shows exactly one of four things, in this order of precedence: the read station, the failure,
// the camera, the progress ring. A State with both a proof and an error code therefore shows the
// station.
void OpticalScanBody::refresh() {
    const State& s = state_;
    if (s.savesOffline)
        mode_->setText(
            arabic()
                ? QStringLiteral("سيتم حفظ العملية على هذا الجهاز بعد قراءة الرمز.")
                : QStringLiteral("The operation will be saved on this device after scanning."));
    else
        mode_->setText(
            appTr(QStringLiteral("تجربة قراءة فقط. لن يتم تسجيل حضور."),
                  QStringLiteral("Reading test only. Attendance will not be recorded.")));

    const bool read = s.proof.has_value();
    const bool failed = !read && !s.errorCode.isEmpty();
    const bool camera = !read && !failed && s.cameraReady;
    readPanel_->setVisible(read);
    if (read) {
        const QString station = QString::number(s.proof->stationId());
        readText_->setText(
            appTr(QStringLiteral("تمت قراءة رمز المحطة %1"), QStringLiteral("Read station %1"))
                .arg(leftToRightRun(station)));
        readNote_->setText(appTr(QStringLiteral("التحقق من الاعتماد يتم عند المزامنة."),
                                 QStringLiteral("Authenticity must be verified during sync.")));
    }
    error_->setVisible(failed);
    if (failed)
        error_->setText(errorText(s.errorCode));
    cameraPanel_->setVisible(camera);
    // The bar is updated only while the camera panel is shown and keeps its previous State
    // otherwise; the next refresh with a ready camera brings it up to date.
    if (camera) {
        controls_->setState(s.controls);
        // Must follow setState, because both questions are answered from the bar's new State.
        // Hiding the empty bar also removes its spacing from the layout.
        controls_->setVisible(controls_->zoomShown() || controls_->switchShown());
        hint_->setText(
            arabic()
                ? QStringLiteral("وجّه الكاميرا إلى الرمز المتحرك أو QR أو الباركود. للرمز المتحرك، "
                                 "ثبّت الأضواء الأربعة داخل الإطار.")
                : QStringLiteral(
                      "Scan the moving code, QR, or barcode. Keep all four lights in view "
                      "for the moving code."));
    }
    // What remains is a camera that is still starting or has been stopped without a result.
    progress_->setVisible(!read && !failed && !camera);
    retry_->setVisible(read || failed);
    retry_->setText(appTr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")));
}
