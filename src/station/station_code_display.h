#pragma once

#include "platform/barcode.h"

#include <QImage>
#include <QSizeF>

class QPainter;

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
