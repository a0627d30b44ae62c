// The station clock's time: the digits in the fixed clock font, a day-part mark written in
// Arabic letters ("شام", "صبح") in the app's font for the language, shaped as one word.
#include "design_system/kavelora_theme.h"
#include "l10n/app_tr.h"
#include "station/station_clock_card.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// The glyph runs that draw characters [from, from + length) of the label's text as laid out.
QList<QGlyphRun> runsOf(const QLabel* label, const QString& plain, const QString& part) {
    QTextDocument document;
    document.setDefaultFont(label->font());
    // Laid out as on a right-to-left screen: the clock keeps its order there too.
    QTextOption option = document.defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    document.setDefaultTextOption(option);
    document.setHtml(label->text());
    document.setTextWidth(2000);
    document.size(); // lays the document out
    const QTextBlock block = document.firstBlock();
    const int from = int(block.text().indexOf(part));
    EXPECT_GE(from, 0) << plain.toStdString();
    return block.layout()->glyphRuns(from, int(part.size()));
}

TEST(StationClockCard, MarkIsShapedInTheLanguagesFontAndTheDigitsStayInTheClockFont) {
    struct Case {
        const char* language;
        const char* time;
        const char* digits;
        const char* mark;
    };
    const Case cases[] = {{"ur", "4:05:00 شام", "4:05:00", "شام"},
                          {"ur", "9:30:15 صبح", "9:30:15", "صبح"},
                          {"ar", "12:00:00 م", "12:00:00", "م"}};
    // The kit's named face, not the system's "monospace", which follows what else is installed.
    const QString fixed = monospaceFamily();
    ASSERT_TRUE(QFontDatabase::families().contains(fixed)) << "the clock's face is not installed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        setAppLanguage(QString::fromLatin1(c.language));
        const QString time = QString::fromUtf8(c.time);
        StationClockCard card(time, QStringLiteral("7/3/2025"), 15, c.language[0] == 'a', false);
        EXPECT_TRUE(card.timeText().endsWith(time));

        const QList<QGlyphRun> digits =
            runsOf(card.timeLabel(), time, QString::fromUtf8(c.digits));
        ASSERT_FALSE(digits.isEmpty());
        for (const QGlyphRun& run : digits)
            EXPECT_EQ(run.rawFont().familyName(), fixed);
        const QString mark = QString::fromUtf8(c.mark);
        const QList<QGlyphRun> runs = runsOf(card.timeLabel(), time, mark);
        ASSERT_FALSE(runs.isEmpty());
        const QString family = fontFamiliesForLanguage(QString::fromLatin1(c.language)).first();
        for (const QGlyphRun& run : runs) {
            EXPECT_EQ(run.rawFont().familyName(), family);
            for (quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u);
        }
        // Read as every time of the app in these languages: the digits first, at the right,
        // the mark after them, on their left.
        qreal digitsLeft = 1e9;
        for (const QGlyphRun& run : digits)
            digitsLeft = qMin(digitsLeft, run.boundingRect().left());
        for (const QGlyphRun& run : runs)
            EXPECT_LT(run.boundingRect().right(), digitsLeft);
        if (mark.size() < 2)
            continue;
        // Joined: the first letter takes its initial form, not the one it has alone.
        QTextLayout alone(mark.left(1), QFont(family, 22));
        alone.beginLayout();
        alone.createLine();
        alone.endLayout();
        QTextLayout word(mark, QFont(family, 22));
        word.beginLayout();
        word.createLine();
        word.endLayout();
        const quint32 isolated = alone.glyphRuns().value(0).glyphIndexes().value(0);
        const QList<quint32> joined = word.glyphRuns(0, 1).value(0).glyphIndexes();
        EXPECT_FALSE(joined.contains(isolated));
        bool inLabel = false;
        for (const QGlyphRun& run : runs)
            inLabel = inLabel || run.glyphIndexes().contains(joined.value(0));
        EXPECT_TRUE(inLabel) << "the label does not draw the joined form";
    }
    setAppLanguage(QStringLiteral("ar"));
}

} // namespace
