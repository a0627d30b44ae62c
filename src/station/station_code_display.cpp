/*
 * Shows a station's code as a moving ring or as a barcode drawn on whole device pixels. The
 * display keeps the latest ring token, proof text and size, and passes the token straight to the
 * ring card. For the two barcode formats it encodes the proof text into a matrix, then hands that
 * to the white box, which sets its size limits and paints through the cell painter. Encoding has
 * to come before showing, because the box receives whatever matrix is stored at that moment.
 */
#include "station/station_code_display.h"

#include "design_system/choice_chip.h"
#include "l10n/app_tr.h"
#include "shared/errors.h"
#include "station/station_optical_card.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

CodePainter::CodePainter(barcode::Matrix matrix)
    : matrix_(std::move(matrix)) {}

void CodePainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    const int columns = matrix_.width;
    const int rows = matrix_.height;
    // An empty matrix leaves the area plain white and keeps the divisions below from dividing by
    // zero.
    if (columns > 0 && rows > 0) {
        const double w = size.width();
        const double h = size.height();
        // A run of black cells in a row is one rectangle: its edges are the cells' outer
        // edges, so the covered pixels are the same and the painting is much cheaper.
        for (int y = 0; y < rows; ++y) {
            // Both edges are computed from the row index, not added up, so neighbouring rows share
            // the same edge: with 4 rows in a height of 100, row 1 runs from 25 to 50.
            const double top = y * h / rows;
            const double bottom = (y + 1) * h / rows;
            for (int x = 0; x < columns;) {
                if (!matrix_.at(x, y)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < columns && matrix_.at(end, y))
                    ++end;
                painter.fillRect(
                    QRectF(QPointF(x * w / columns, top), QPointF(end * w / columns, bottom)),
                    Qt::black);
                // Goes on at the first cell after the run, so cells 3 to 5 become one rectangle
                // and the scan resumes at 6.
                x = end;
            }
        }
    }
    painter.restore();
}

bool CodePainter::shouldRepaint(const CodePainter& old) const {
    return matrix_ != old.matrix_;
}

// A new QImage holds uninitialised pixels; the white fill at the start of painting covers them
// all.
QImage CodePainter::toImage(const QSize& size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    paint(painter, QSizeF(size));
    painter.end();
    return image;
}

// ---- The barcode box ---------------------------------------------------------------------

namespace {

// Fixed height that follows the width the layout gives.
QSizePolicy fixedHeightForWidth(QSizePolicy::Policy horizontal) {
    QSizePolicy policy(horizontal, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    return policy;
}

int deviceSpan(qreal logical, qreal ratio) {
    // A hair of tolerance so 340 × 1.25 is 425 device pixels, not 424.
    return int(std::floor(logical * ratio + 1e-6));
}

} // namespace

StationCodeBox::StationCodeBox(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("StationCodeBox"));
    setLayoutDirection(Qt::LeftToRight); // codes never mirror
    // Qt does not clear the background of an opaque widget, so the paint event has to fill the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A box 340 wide at ratio 1.25 has 425 device pixels, so 33 modules get 12 each. With 660 modules
// the division gives 0, which is raised to 1. A one-row matrix ignores the height because its bars
// fill it.
int StationCodeBox::modulePixels(const barcode::Matrix& matrix, QSizeF box, qreal ratio) {
    if (matrix.width <= 0 || matrix.height <= 0)
        return 1;
    int pixels = deviceSpan(box.width(), ratio) / matrix.width;
    if (matrix.height > 1)
        pixels = std::min(pixels, deviceSpan(box.height(), ratio) / matrix.height);
    return std::max(1, pixels);
}

// The position is worked out in whole device pixels and only then divided by the ratio. For 33
// modules of 12 pixels in 425, the code is 396 wide and starts at 29 / 2 = 14 device pixels, or
// 11.2 logical ones at ratio 1.25.
QRectF StationCodeBox::codeRect(const barcode::Matrix& matrix, QSizeF box, qreal ratio) {
    const int n = modulePixels(matrix, box, ratio);
    const int width = n * matrix.width;
    // One row is a row of full-height bars.
    const int height = matrix.height > 1 ? n * matrix.height : deviceSpan(box.height(), ratio);
    const int left = (deviceSpan(box.width(), ratio) - width) / 2;
    const int top = (deviceSpan(box.height(), ratio) - height) / 2;
    return QRectF(left / ratio, top / ratio, width / ratio, height / ratio);
}

bool StationCodeBox::fitsAtSize(const barcode::Matrix& matrix, qreal size, qreal ratio) {
    return deviceSpan(size, ratio) >= matrix.width;
}

// At ratio 1.25, 660 modules need 528 logical pixels and 661 need 529. The small subtraction keeps
// rounding noise in an exact quotient from adding a pixel.
int StationCodeBox::minimumCodeWidth(const barcode::Matrix& matrix, qreal ratio) {
    return int(std::ceil(matrix.width / ratio - 1e-6));
}

QImage StationCodeBox::render(const std::optional<barcode::Matrix>& matrix, QSize box,
                              qreal ratio) {
    QImage image(QSize(deviceSpan(box.width(), ratio), deviceSpan(box.height(), ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    // The image is allocated in device pixels; setting the ratio lets the painter below work in
    // logical pixels, the unit of the code rectangle.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    if (matrix && matrix->width > 0) {
        QPainter painter(&image);
        const QRectF code = codeRect(*matrix, QSizeF(box), ratio);
        painter.translate(code.topLeft());
        CodePainter(*matrix).paint(painter, code.size());
    }
    return image;
}

void StationCodeBox::setCode(std::optional<barcode::Matrix> matrix, barcode::Kind kind,
                             qreal size) {
    // Compared before the members are overwritten. The display calls this at every redraw in a
    // barcode format, and an unchanged code must not cause a new layout and repaint each time.
    const bool changed = matrix != matrix_ || kind != kind_ || size != size_;
    matrix_ = std::move(matrix);
    kind_ = kind;
    size_ = size;
    if (!changed)
        return;
    updateLimits();
    updateGeometry();
    update();
}

void StationCodeBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Layouts give a fixed-height box its hinted height; the shape follows the width given.
    const int wanted = heightForWidth(width());
    // Fixing the height sends another resize event, but the width is then unchanged, so the
    // heights agree and the recursion stops.
    if (height() != wanted)
        setFixedHeight(wanted);
}

void StationCodeBox::updateLimits() {
    const int side = int(std::floor(size_));
    // The resize event pins both height limits, so they are released here; otherwise a square QR
    // box would hold its old height after a change to Code 128.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    if (kind_ == barcode::Kind::Code128 && matrix_ &&
        !fitsAtSize(*matrix_, size_, devicePixelRatioF())) {
        // Too narrow at the display's size: the whole width, a device pixel a module at least.
        setMinimumWidth(minimumCodeWidth(*matrix_, devicePixelRatioF()));
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(fixedHeightForWidth(QSizePolicy::Expanding));
    } else {
        setMinimumWidth(0);
        // This finite maximum also marks the box as not widened, since that test looks for
        // QWIDGETSIZE_MAX.
        setMaximumWidth(side);
        setSizePolicy(fixedHeightForWidth(QSizePolicy::Preferred));
    }
}

QSize StationCodeBox::sizeHint() const {
    const int side = int(std::floor(size_));
    // A widened box has a minimum above the display's size, and the hint must not fall below it.
    const int width = std::max(side, minimumWidth());
    return {width, heightForWidth(width)};
}

QSize StationCodeBox::minimumSizeHint() const {
    return {minimumWidth(), heightForWidth(minimumWidth())};
}

// Code 128 is a quarter as high as it is wide, so a width of 340 gives 85; a QR Code is square.
int StationCodeBox::heightForWidth(int width) const {
    if (kind_ == barcode::Kind::Code128)
        return int(std::lround(width / 4.0));
    return width;
}

void StationCodeBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!matrix_ || matrix_->width <= 0)
        return;
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Until the height has followed the width, the widget can be higher than the code's shape. The
    // code then keeps its shape and is centred: a height of 100 for a shape of 85 moves it down by
    // 7.5.
    const QSizeF box(width(), std::min(height(), heightForWidth(width())));
    const QRectF code = codeRect(*matrix_, box, ratio);
    painter.translate(code.topLeft() + QPointF(0, (height() - box.height()) / 2.0));
    CodePainter(*matrix_).paint(painter, code.size());
}

// ---- The display -------------------------------------------------------------------------

StationCodeDisplay::StationCodeDisplay(const QString& ringToken, const QString& proofText,
                                       qreal size, QWidget* parent, Writer writer)
    : QWidget(parent)
    , writer_(writer ? std::move(writer) : Writer(&barcode::write))
    , ringToken_(ringToken)
    , proofText_(proofText)
    , size_(size)
    , group_(new QButtonGroup(this))
    , ringChip_(new ChoiceChip(QString(), QStringLiteral("fingerprint"), this))
    , qrChip_(new ChoiceChip(QStringLiteral("QR"), QStringLiteral("qr_code"), this))
    , barcodeChip_(new ChoiceChip(QString(), QStringLiteral("qr_scanner"), this))
    , card_(new StationOpticalCard(ringToken, QString::fromLatin1(kLogoAsset), size, this))
    , box_(new StationCodeBox(this)) {
    setObjectName(QStringLiteral("StationCodeDisplay"));
    ringChip_->setObjectName(QStringLiteral("StationCodeRingChip"));
    qrChip_->setObjectName(QStringLiteral("StationCodeQrChip"));
    barcodeChip_->setObjectName(QStringLiteral("StationCodeBarcodeChip"));
    // Checking one chip unchecks the others, so the code below only ever checks the chosen one.
    group_->setExclusive(true);
    const std::pair<ChoiceChip*, StationCodeFormat> chips[] = {
        {ringChip_, StationCodeFormat::Ring},
        {qrChip_, StationCodeFormat::QrCode},
        {barcodeChip_, StationCodeFormat::Code128},
    };
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (const auto& [chip, format] : chips) {
        chip->setCheckable(true);
        group_->addButton(chip);
        row->addWidget(chip);
        // The clicked signal comes from a press and not from setChecked, so marking a chip in code
        // does not start another format change.
        connect(chip, &QAbstractButton::clicked, this, [this, f = format] { selectFormat(f); });
    }
    row->addStretch(1);
    ringChip_->setChecked(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addSpacing(12);
    layout->addWidget(card_, 0, Qt::AlignHCenter);
    layout->addWidget(box_, 0, Qt::AlignHCenter);
    box_->hide();
    retranslate();
}

// The QR chip is left out because its text is the same in both languages.
void StationCodeDisplay::retranslate() {
    ringChip_->setText(appTr(QStringLiteral("رمز متحرك"), QStringLiteral("Moving code")));
    barcodeChip_->setText(appTr(QStringLiteral("باركود"), QStringLiteral("Barcode")));
}

void StationCodeDisplay::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void StationCodeDisplay::setCode(const QString& ringToken, const QString& proofText, qreal size) {
    ringToken_ = ringToken;
    card_->setRingToken(ringToken);
    // The size must be compared before it is stored, and the result is needed again at the end.
    const bool newSize = size != size_;
    size_ = size;
    if (newSize)
        card_->setCardSize(size);
    // Encoding depends on the proof text and not on the ring token, so a redraw with only a new
    // token keeps the matrix.
    if (proofText != proofText_) {
        proofText_ = proofText;
        updateMatrix();
    }
    // In ring format at the same size the card already has its new token, and nothing else has to
    // change.
    if (newSize || format_ != StationCodeFormat::Ring)
        showFormat();
}

void StationCodeDisplay::selectFormat(StationCodeFormat format) {
    // The chosen chip stays chosen; choosing it again is no change.
    if (format == format_) {
        (format == StationCodeFormat::Ring     ? ringChip_
         : format == StationCodeFormat::QrCode ? qrChip_
                                               : barcodeChip_)
            ->setChecked(true);
        return;
    }
    format_ = format;
    // The new format must be stored before this, because it decides which kind is encoded.
    updateMatrix();
    showFormat();
}

void StationCodeDisplay::updateMatrix() {
    if (format_ == StationCodeFormat::Ring) {
        // No barcode is encoded while the ring shows. Changing to a barcode format encodes the
        // stored proof text, which stays current meanwhile.
        matrix_.reset();
        return;
    }
    const barcode::Kind kind =
        format_ == StationCodeFormat::QrCode ? barcode::Kind::QrCode : barcode::Kind::Code128;
    try {
        matrix_ = writer_(proofText_, kind);
    } catch (const ArgumentError&) {
        // Only an unusable proof text gets here; the box stays white until the next one.
        matrix_.reset();
    }
}

void StationCodeDisplay::showFormat() {
    ChoiceChip* chip = format_ == StationCodeFormat::Ring     ? ringChip_
                       : format_ == StationCodeFormat::QrCode ? qrChip_
                                                              : barcodeChip_;
    chip->setChecked(true);
    const bool ring = format_ == StationCodeFormat::Ring;
    card_->setVisible(ring);
    // Comes before the alignment below, which depends on the width limit this call may change. In
    // ring format the hidden box keeps its last code.
    if (!ring)
        box_->setCode(matrix_,
                      format_ == StationCodeFormat::QrCode ? barcode::Kind::QrCode
                                                           : barcode::Kind::Code128,
                      size_);
    // A box at the display's size stands in the middle; a widened one fills the width.
    layout()->setAlignment(box_, box_->isWidened() ? Qt::Alignment() : Qt::AlignHCenter);
    box_->setVisible(!ring);
}
