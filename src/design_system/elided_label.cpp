/*
 * Keeps the full text apart from the text QLabel paints and recomputes the painted one in refit
 * whenever the text, width, font or line limit changes. The width hint is measured from the full
 * text and the height hint from the shown one, so refit comes before updateGeometry.
 */
#include "design_system/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setMaximumLines(int lines) {
    lines_ = qMax(1, lines);
    refit();
    updateGeometry();
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    // Setting a text clears the tooltip, so a caller that wants one has to set it afterwards.
    setToolTip(QString());
    refit();
    updateGeometry();
}

// The minimum width is capped at three ellipses, so a layout can squeeze the label far below its
// text.
QSize ElidedLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    return {qMin(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3),
            hint.height()};
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    // One pixel more: a text measured to its exact width may still be cut.
    return {metrics.horizontalAdvance(full_) + 1 + m.left() + m.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        refit();
        updateGeometry();
    }
}

void ElidedLabel::refit() {
    // With no room yet the full text stays in place; the next resize fits it.
    const int room = contentsRect().width() - 2 * margin();
    QString shown = full_;
    if (room > 0 && lines_ == 1) {
        shown = fontMetrics().elidedText(full_, Qt::ElideRight, room);
    } else if (room > 0) {
        // The lines the text wraps into at this width; the last one allowed takes the rest,
        // cut with an ellipsis. The breaks are written out, so the label paints these lines.
        QTextLayout layout(full_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            // With two lines allowed, the first pass sees 0 + 1 and stores a wrapped line; the
            // second sees 1 + 1 = 2 and elides all the remaining text into it.
            if (lines.size() + 1 == lines_) {
                const QString rest = full_.mid(line.textStart()).trimmed();
                lines << fontMetrics().elidedText(rest, Qt::ElideRight, room);
                break;
            }
            lines << full_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        shown = lines.join(QLatin1Char('\n'));
    }
    // An unchanged text is not set again, so a resize that alters nothing causes no new layout.
    if (shown != text()) {
        const bool linesChanged = shown.count(QLatin1Char('\n')) != text().count(QLatin1Char('\n'));
        QLabel::setText(shown);
        if (linesChanged)
            updateGeometry();
    }
}
