// The screens' contrast check itself, on a page of labels it must and must not report.
#include "design_system/kit_test_support.h"
#include "support/text_contrast.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The reported lines of the page, by the objectName each starts its line with.
QStringList reportedNames(const QStringList& lines) {
    QStringList names;
    for (const QString& line : lines) {
        const qsizetype open = line.indexOf(QStringLiteral("\" ("));
        const qsizetype close = line.indexOf(QLatin1Char(')'), open);
        names << line.mid(open + 3, close - open - 3);
    }
    return names;
}

} // namespace

// On white: text in white is reported (told from a label that painted no glyph by its own
// colour), a grey as well, a colour given to an element only on that element and only
// exactly, and neither dark text nor a label that paints nothing.
TEST(TextContrast, ReportsTextOfItsGroundsColourAndKeepsGivenColoursOnlyExactly) {
    QWidget page;
    page.setStyleSheet(QStringLiteral("QWidget { background: white; }"));
    auto* column = new QVBoxLayout(&page);
    struct Case {
        const char* name;
        const char* text;
        const char* colour;
        bool reported;
    };
    const Case cases[] = {
        {"white", "Hidden", "#ffffff", true},     {"grey", "Grey", "#9e9e9e", true},
        {"badge", "Badge", "#bdbdbd", false},     {"badgeNear", "Badge", "#bebebe", true},
        {"otherBadge", "Badge", "#bdbdbd", true}, {"nothingPainted", "\u200B", "#1b1b21", false},
        {"dark", "Dark", "#1b1b21", false},
    };
    for (const Case& c : cases) {
        auto* label = new QLabel(QString::fromUtf8(c.text), &page);
        label->setObjectName(QString::fromLatin1(c.name));
        // Large and bold: every letter has stems drawn at full strength.
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 32px; font-weight: "
                                            "bold; padding: 4px; }")
                                 .arg(QLatin1String(c.colour)));
        column->addWidget(label);
    }
    // badgeNear carries the given element's name, but not its colour.
    page.findChild<QLabel*>(QStringLiteral("badgeNear"))->setObjectName(QStringLiteral("badge"));
    const QImage picture = kittest::render(&page, QSize(320, 520));
    const QList<contrast::Given> given = {{"badge", {0xFFBDBDBD}}};
    const QStringList lines = contrast::unreadable(&page, picture, given);
    const QStringList names = reportedNames(lines);
    EXPECT_EQ(names, (QStringList{QStringLiteral("white"), QStringLiteral("grey"),
                                  QStringLiteral("badge"), QStringLiteral("otherBadge")}))
        << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().contains(QStringLiteral("in the colour of its ground")))
        << lines.first().toStdString();
}
