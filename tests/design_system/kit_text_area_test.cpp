// The kit's text area stands its text on the side the text reads from.
#include "design_system/kit_text_area.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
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

} // namespace
