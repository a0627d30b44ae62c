#include "station/station_code_display.h"

#include <QPainter>

CodePainter::CodePainter(barcode::Matrix matrix)
    : matrix_(std::move(matrix)) {}

void CodePainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    const int columns = matrix_.width;
    const int rows = matrix_.height;
    if (columns > 0 && rows > 0) {
        const double w = size.width();
        const double h = size.height();
        // A run of black cells in a row is one rectangle: its edges are the cells' outer
        // edges, so the covered pixels are the same and the painting is much cheaper.
        for (int y = 0; y < rows; ++y) {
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
                x = end;
            }
        }
    }
    painter.restore();
}

bool CodePainter::shouldRepaint(const CodePainter& old) const {
    return matrix_ != old.matrix_;
}

QImage CodePainter::toImage(const QSize& size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    paint(painter, QSizeF(size));
    painter.end();
    return image;
}
