#pragma once

// Reading order as drawn: a line laid out with a font in a direction, and the characters of
// one run of it taken left to right by where their glyphs land. Tests of mixed-direction
// lines compare that with what a reader expects to see.
#include <QAbstractButton>
#include <QChar>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <utility>

// Where `run` stands in `text`, matched across invisible marks of the text that the run does
// not have:
// [first, last), or {-1, -1}.
inline std::pair<qsizetype, qsizetype> runSpan(const QString& text, const QString& run) {
    const auto mark = [](QChar c) { return c.category() == QChar::Other_Format; };
    for (qsizetype start = 0; start < text.size(); ++start) {
        qsizetype i = start;
        qsizetype matched = 0;
        while (i < text.size() && matched < run.size()) {
            if (text.at(i) == run.at(matched)) {
                ++i;
                ++matched;
                continue;
            }
            if (!mark(text.at(i)) || i == start)
                break;
            ++i;
        }
        if (matched == run.size())
            return {start, i};
    }
    return {-1, -1};
}

// The characters of `placed` from left to right by their painted x; ties keep their order.
inline QString inPlaceOrder(QList<std::pair<qreal, QChar>> placed) {
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QString out;
    for (const auto& p : placed)
        out += p.second;
    return out;
}

// The characters of text[first, last) sorted by where their glyphs are drawn, left to right;
// spaces and the invisible marks are left out.
inline QString glyphOrder(const QString& text, std::pair<qsizetype, qsizetype> span,
                          const QFont& font, Qt::LayoutDirection direction) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLineWidth(100000);
    layout.endLayout();
    QList<std::pair<qreal, QChar>> placed;
    for (qsizetype i = std::max<qsizetype>(0, span.first); i < span.second; ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c.category() == QChar::Other_Format)
            continue;
        const QList<QGlyphRun> glyphs = layout.glyphRuns(int(i), 1);
        if (!glyphs.isEmpty() && !glyphs.first().positions().isEmpty())
            placed.append({glyphs.first().positions().first().x(), c});
    }
    return inPlaceOrder(placed);
}

// The same for `run` found in `text`.
inline QString visualOrder(const QString& text, const QString& run, const QFont& font,
                           Qt::LayoutDirection direction) {
    const auto span = runSpan(text, run);
    if (span.first < 0)
        return QStringLiteral("<run not in the text>");
    return glyphOrder(text, span, font, direction);
}

// What a widget's own paint code draws: a paint engine that keeps every text item handed to
// it (each one run of one direction and one font, at its place on the line) and draws
// nothing. The widget paints through its style, its direction, its font and its own text
// handling (a button's label, a line edit's layout, a label's direction by its text), so the
// order read from it is the order on the screen, whatever fonts are installed.
struct PaintedRun {
    qreal x = 0;
    qreal width = 0;
    bool rightToLeft = false;
    QString text;
    QColor colour; // of the pen it was drawn with
    qreal y = 0;   // its baseline
};

class PaintedTextRecorder : public QPaintDevice {
public:
    PaintedTextRecorder(QSize size, int dpiX, int dpiY)
        : size_(size)
        , dpiX_(dpiX)
        , dpiY_(dpiY) {}
    ~PaintedTextRecorder() override = default;

    QPaintEngine* paintEngine() const override { return &engine_; }
    const QList<PaintedRun>& runs() const { return engine_.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / (10 * dpiX_);
        case PdmHeightMM:
            return size_.height() * 254 / (10 * dpiY_);
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return dpiX_;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return dpiY_;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            const QPointF place = painter()->deviceTransform().map(at);
            runs.append({place.x(), item.width(), bool(item.renderFlags() & QTextItem::RightToLeft),
                         item.text(), painter()->pen().color(), place.y()});
        }
        QList<PaintedRun> runs;
    };

    QSize size_;
    int dpiX_;
    int dpiY_;
    mutable Engine engine_;
};

// The text runs `widget` paints (the widget alone, not its children).
inline QList<PaintedRun> paintedRuns(QWidget* widget) {
    widget->ensurePolished();
    PaintedTextRecorder device(widget->size().expandedTo(QSize(1, 1)), widget->logicalDpiX(),
                               widget->logicalDpiY());
    QPainter painter(&device);
    // A painter on the screen starts in the application's direction (a painter on any other
    // device in none), and the widget's own painter takes this one's state.
    painter.setLayoutDirection(QGuiApplication::layoutDirection());
    widget->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    painter.end();
    return device.runs();
}

// Which painted run holds which characters of `text`: each run's characters stand in `text`
// one after the other, the runs together cover it (spaces and invisible marks may go
// unpainted), and a run painted twice counts once. Gives for every character of `text` the
// place where it was drawn, or an empty list when the painted runs do not make up `text`.
inline QList<qreal> paintedPlaces(const QList<PaintedRun>& runs, const QString& text) {
    QList<qreal> places(text.size(), -1);
    QList<bool> used(runs.size(), false);
    const auto invisible = [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Format;
    };
    std::function<bool(qsizetype)> cover = [&](qsizetype at) {
        if (at == text.size())
            return true;
        for (qsizetype r = 0; r < runs.size(); ++r) {
            const PaintedRun& run = runs.at(r);
            if (used.at(r) || run.text.isEmpty() || !QStringView(text).mid(at).startsWith(run.text))
                continue;
            used[r] = true;
            if (cover(at + run.text.size())) {
                // Within a run the glyphs stand in reading order: from the right in a
                // right-to-left run.
                const qsizetype n = run.text.size();
                for (qsizetype k = 0; k < n; ++k) {
                    const qsizetype rank = run.rightToLeft ? n - 1 - k : k;
                    places[at + k] = run.x + (rank + 0.5) * run.width / qreal(n);
                }
                return true;
            }
            used[r] = false;
        }
        return invisible(text.at(at)) && cover(at + 1);
    };
    if (!cover(0))
        return {};
    return places;
}

// The characters of `run` (as it stands in `text`, the text `widget` paints) sorted by where
// the widget drew them, left to right; spaces and invisible marks are left out.
inline QString paintedOrder(QWidget* widget, const QString& text, const QString& run) {
    const auto span = runSpan(text, run);
    if (span.first < 0)
        return QStringLiteral("<run not in the text>");
    const QList<PaintedRun> runs = paintedRuns(widget);
    const QList<qreal> places = paintedPlaces(runs, text);
    if (places.isEmpty()) {
        QString painted;
        for (const PaintedRun& r : runs)
            painted += QLatin1Char('[') + r.text + QLatin1Char(']');
        return QStringLiteral("<painted runs do not make up the text: ") + painted +
               QLatin1Char('>');
    }
    QList<std::pair<qreal, QChar>> placed;
    for (qsizetype i = span.first; i < span.second; ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c.category() == QChar::Other_Format || places.at(i) < 0)
            continue;
        placed.append({places.at(i), c});
    }
    return inPlaceOrder(placed);
}

// The text a label, button or line edit paints: a rich label's text as plain text, a line
// edit's as displayed.
inline QString paintedText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const bool rich =
            label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->displayText();
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return box->currentText();
    return {};
}

// The same for the text the widget shows.
inline QString paintedOrder(QWidget* widget, const QString& run) {
    return paintedOrder(widget, paintedText(widget), run);
}

// The parts of a line (each as it stands in `text`, a text the widget paints, with or among
// others: a list's entry) in the order a reader of `direction` meets them on the painted
// line, joined with " | ": from the left for left to right, from the right for right to left.
// A part not found or not painted comes out as "<part?>".
inline QString paintedReadingOrder(QWidget* widget, const QString& text, const QStringList& parts,
                                   Qt::LayoutDirection direction) {
    const QList<qreal> places = paintedPlaces(paintedRuns(widget), text);
    QList<std::pair<qreal, QString>> found;
    qsizetype from = 0;
    for (const QString& part : parts) {
        const auto span = runSpan(text.mid(from), part);
        qreal centre = -1;
        if (span.first >= 0 && !places.isEmpty()) {
            qreal low = 1e9;
            qreal high = -1e9;
            for (qsizetype i = from + span.first; i < from + span.second; ++i) {
                if (places.at(i) < 0)
                    continue;
                low = std::min(low, places.at(i));
                high = std::max(high, places.at(i));
            }
            if (high >= low)
                centre = (low + high) / 2;
            from += span.second;
        }
        if (centre < 0)
            return QStringLiteral("<") + part + QStringLiteral("?> in ") + text;
        found.append({centre, part});
    }
    std::stable_sort(found.begin(), found.end(), [direction](const auto& a, const auto& b) {
        return direction == Qt::RightToLeft ? a.first > b.first : a.first < b.first;
    });
    QStringList order;
    for (const auto& f : found)
        order << f.second;
    return order.join(QStringLiteral(" | "));
}

// The same for the text the widget shows (a label's, a button's, a line edit's or a closed
// drop-down's).
inline QString paintedReadingOrder(QWidget* widget, const QStringList& parts,
                                   Qt::LayoutDirection direction) {
    return paintedReadingOrder(widget, paintedText(widget), parts, direction);
}
