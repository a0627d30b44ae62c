#pragma once

#include "platform/barcode.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ChoiceChip;
class QButtonGroup;
class QPainter;
class StationOpticalCard;

// Draws a barcode module matrix black on white, stretched over the whole area: a one-row
// Code 128 matrix becomes full-height bars. The whole area is white first, so the matrix's
// quiet zone is light however dark the card or screen around the area is.
class CodePainter {
public:
    explicit CodePainter(barcode::Matrix matrix);

    // Module edges stay sharp (no anti-aliasing) so the camera sees clean transitions.
    void paint(QPainter& painter, const QSizeF& size) const;

    // Only a matrix that differs in size or in any cell needs a repaint.
    bool shouldRepaint(const CodePainter& old) const;

    QImage toImage(const QSize& size) const;

    const barcode::Matrix& matrix() const { return matrix_; }

private:
    barcode::Matrix matrix_;
};

// The formats a station shows its proof in; the ring code is the default.
enum class StationCodeFormat { Ring, QrCode, Code128 };

// The white box of a QR Code or Code 128. Every module is the same whole number of device
// pixels (at least one), centred in the box, so no bar is dropped or doubled by rounding. A
// proof text's Code 128 is some 660 modules wide with its quiet zones: where the box at the
// display's size has fewer device pixels than that, the box takes the display's whole width
// and asks for at least one device pixel per module.
class StationCodeBox : public QWidget {
    Q_OBJECT
public:
    explicit StationCodeBox(QWidget* parent = nullptr);

    void setCode(std::optional<barcode::Matrix> matrix, barcode::Kind kind, qreal size);
    const std::optional<barcode::Matrix>& matrix() const { return matrix_; }
    barcode::Kind kind() const { return kind_; }
    // Whether the box gave up the display's size for a device pixel per module.
    bool isWidened() const { return maximumWidth() == QWIDGETSIZE_MAX; }

    // Whole device pixels per module when `matrix` is drawn `boxWidth` logical pixels wide
    // (or `boxHeight` high, for more than one row) at `ratio`; at least 1.
    static int modulePixels(const barcode::Matrix& matrix, QSizeF box, qreal ratio);
    // Where the code stands in the box, in logical pixels, on whole device pixels.
    static QRectF codeRect(const barcode::Matrix& matrix, QSizeF box, qreal ratio);
    // Whether Code 128 at `size` logical pixels has a device pixel for every module.
    static bool fitsAtSize(const barcode::Matrix& matrix, qreal size, qreal ratio);
    // The smallest width in logical pixels that gives every module a device pixel.
    static int minimumCodeWidth(const barcode::Matrix& matrix, qreal ratio);
    // The box drawn into an image of `box` logical pixels at `ratio`.
    static QImage render(const std::optional<barcode::Matrix>& matrix, QSize box, qreal ratio);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateLimits();

    std::optional<barcode::Matrix> matrix_;
    barcode::Kind kind_ = barcode::Kind::QrCode;
    qreal size_ = 0;
};

// A row of three mode chips over the station's code in the chosen format: the moving ring
// code (the default), or the proof text as QR Code or Code 128. The station screen gives it a
// new ring token four times a second and a new proof text every window; the chosen mode and
// the barcode stay while they change, and the barcode is made again only for a new proof
// text or a new mode.
class StationCodeDisplay : public QWidget {
    Q_OBJECT
public:
    using Writer = std::function<barcode::Matrix(const QString&, barcode::Kind)>;
    static constexpr const char* kLogoAsset = "assets/kavelora-transparent.png";

    StationCodeDisplay(const QString& ringToken, const QString& proofText, qreal size,
                       QWidget* parent = nullptr, Writer writer = {});

    // One redraw of the screen.
    void setCode(const QString& ringToken, const QString& proofText, qreal size);
    void selectFormat(StationCodeFormat format);

    StationCodeFormat format() const { return format_; }
    const QString& ringToken() const { return ringToken_; }
    const QString& proofText() const { return proofText_; }
    qreal codeSize() const { return size_; }
    const std::optional<barcode::Matrix>& matrix() const { return matrix_; }

    ChoiceChip* ringChip() const { return ringChip_; }
    ChoiceChip* qrChip() const { return qrChip_; }
    ChoiceChip* barcodeChip() const { return barcodeChip_; }
    StationOpticalCard* opticalCard() const { return card_; }
    StationCodeBox* codeBox() const { return box_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateMatrix();
    void showFormat();
    void retranslate();

    Writer writer_;
    QString ringToken_;
    QString proofText_;
    qreal size_;
    StationCodeFormat format_ = StationCodeFormat::Ring;
    std::optional<barcode::Matrix> matrix_;
    QButtonGroup* group_;
    ChoiceChip* ringChip_;
    ChoiceChip* qrChip_;
    ChoiceChip* barcodeChip_;
    StationOpticalCard* card_;
    StationCodeBox* box_;
};
