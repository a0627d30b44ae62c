#pragma once

// Reading order as drawn: a line laid out with a font in a direction, and the characters of
// one run of it taken left to right by where their glyphs land. Tests of mixed-direction
// lines compare that with what a reader expects to see.
#include <QChar>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <algorithm>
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
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QString out;
    for (const auto& p : placed)
        out += p.second;
    return out;
}

// The same for `run` found in `text`.
inline QString visualOrder(const QString& text, const QString& run, const QFont& font,
                           Qt::LayoutDirection direction) {
    const auto span = runSpan(text, run);
    if (span.first < 0)
        return QStringLiteral("<run not in the text>");
    return glyphOrder(text, span, font, direction);
}
