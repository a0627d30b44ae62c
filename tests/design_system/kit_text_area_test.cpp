// The kit's text area stands its text on the side the text reads from.
#include "design_system/kit_text_area.h"
#include "kit_test_support.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <QtMath>
#include <gtest/gtest.h>

namespace {

Qt::Alignment documentSide(const KitTextArea& area) {
    return area.editor()->document()->defaultTextOption().alignment();
}

TEST(KitTextArea, TextStandsOnTheSideItsFirstLetterReadsFrom) {
    struct Case {
        Qt::LayoutDirection screen;
        const char* text;
        Qt::Alignment side;
    };
    const Case cases[] = {
        {Qt::RightToLeft, "", Qt::AlignRight},
        {Qt::LeftToRight, "", Qt::AlignLeft},
        {Qt::LeftToRight, "سبب التأخير", Qt::AlignRight},
        {Qt::RightToLeft, "Late bus", Qt::AlignLeft},
        // Digits and punctuation decide nothing: the first letter does.
        {Qt::LeftToRight, "12 - تأخر الباص", Qt::AlignRight},
        {Qt::RightToLeft, "12 - bus", Qt::AlignLeft},
        {Qt::RightToLeft, "12 - 5", Qt::AlignRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.screen == Qt::RightToLeft ? " rtl" : " ltr"));
        QWidget screen;
        screen.setLayoutDirection(c.screen);
        auto* area = new KitTextArea(QStringLiteral("Reason"), 2, &screen);
        area->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(area->textSide(), c.side);
        // Absolute: Qt would mirror a plain right in a right-to-left editor.
        EXPECT_TRUE(documentSide(*area) & Qt::AlignAbsolute);
    }
}

TEST(KitTextArea, SideFollowsEveryChangeAndTheScreen) {
    QWidget screen;
    screen.setLayoutDirection(Qt::LeftToRight);
    auto* area = new KitTextArea({}, 3, &screen);
    EXPECT_EQ(area->textSide(), Qt::AlignLeft);
    // Typed, not set: the editor's own change signal drives it.
    area->editor()->insertPlainText(QStringLiteral("ملاحظة"));
    EXPECT_EQ(area->textSide(), Qt::AlignRight);
    area->editor()->selectAll();
    area->editor()->insertPlainText(QStringLiteral("note"));
    EXPECT_EQ(area->textSide(), Qt::AlignLeft);
    area->editor()->clear();
    EXPECT_EQ(area->textSide(), Qt::AlignLeft);
    screen.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(area->textSide(), Qt::AlignRight);
    // A field fixed to left to right keeps its side whatever is typed.
    area->setLeftToRight(true);
    area->editor()->insertPlainText(QStringLiteral("ملاحظة"));
    EXPECT_EQ(area->textSide(), Qt::AlignLeft);
}

// Under the app's style sheet (its border and padding around the text) a field of two lines
// shows two, in either appearance: the reason typed on the first line stays in view after
// Enter starts the second.
TEST(KitTextArea, ShowsItsLinesWithTheStyleSheetApplied) {
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        kittest::applyTheme(mode, QStringLiteral("en"));
        for (int lines : {2, 3}) {
            SCOPED_TRACE(lines);
            QWidget screen;
            auto* column = new QVBoxLayout(&screen);
            auto* area = new KitTextArea(QStringLiteral("سبب الرفض"), lines, &screen);
            column->addWidget(area);
            column->addStretch(1);
            kittest::render(&screen, QSize(360, 400));
            QPlainTextEdit* edit = area->editor();
            const int lineHeight = QFontMetrics(edit->font()).lineSpacing();
            const int margins = qCeil(edit->document()->documentMargin() * 2);
            EXPECT_GE(edit->viewport()->height(), lineHeight * lines + margins);

            edit->setFocus();
            edit->insertPlainText(QStringLiteral("تأخر"));
            for (int i = 1; i < lines; ++i) {
                QTest::keyClick(edit, Qt::Key_Return);
                edit->insertPlainText(QStringLiteral("الباص"));
            }
            EXPECT_EQ(edit->verticalScrollBar()->value(), 0) << "the first line scrolled away";
        }
    }
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("en"));
}

} // namespace
