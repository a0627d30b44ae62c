// The inline banner grows with its text: a message of several lines is shown whole, in every
// layout a page puts the banner in and in every script (the Urdu one is the tallest).
#include "design_system/inline_banner.h"
#include "kit_test_support.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Matches the exact text, so the title label is not taken for the message. Returns nullptr when no
// label shows it, which the caller must check.
QLabel* labelShowing(const InlineBanner& banner, const QString& text) {
    for (QLabel* label : banner.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

} // namespace

TEST(InlineBannerLayout, ALongMessageIsShownWholeInEveryScript) {
    const struct {
        const char* language;
        QString message;
    } texts[] = {
        {"en", QStringLiteral("No desktop keyring answered, so there is no safe place to keep "
                              "the session on this computer. Start a keyring, or choose the "
                              "key-file store explicitly, and open the app again.")},
        {"ar", QStringLiteral("لا يتوفر مخزن آمن لحفظ جلستك على هذا الجهاز. شغّل حافظة "
                              "المفاتيح أو اختر مخزن ملف المفتاح صراحةً ثم افتح التطبيق من "
                              "جديد، فلن تُحفظ بياناتك دون حماية.")},
        {"ur", QStringLiteral("اس ڈیوائس پر آپ کا سیشن محفوظ رکھنے کے لیے کوئی محفوظ اسٹور "
                              "دستیاب نہیں۔ کی رنگ شروع کریں یا کلید فائل والا اسٹور واضح طور "
                              "پر چنیں، پھر ایپ دوبارہ کھولیں۔")},
    };
    // How the pages place a banner: across a column, or centred with a maximum width.
    const struct {
        const char* name;
        int pageWidth;
        int maximumWidth;
        Qt::Alignment alignment;
    } placements[] = {
        {"column", 320, QWIDGETSIZE_MAX, {}},
        {"centred", 900, 420, Qt::AlignHCenter},
    };
    for (const auto& text : texts) {
        // Applied before the page is built, so that its widgets start with the font and direction
        // of this language.
        kittest::applyTheme(ThemeMode::Light, QString::fromLatin1(text.language));
        for (const auto& placement : placements) {
            SCOPED_TRACE(std::string(text.language) + " " + placement.name);
            QWidget page;
            auto* column = new QVBoxLayout(&page);
            // Shown first with a short message, as a page does before an error arrives.
            auto* banner = new InlineBanner(BannerKind::Error, QStringLiteral("…"));
            banner->setTitle(QStringLiteral("Kavlora"));
            banner->setMaximumWidth(placement.maximumWidth);
            // An empty alignment lets the banner fill the column's width. With AlignHCenter the
            // layout goes by the banner's size hint, so the banner itself has to ask for the 420
            // pixels.
            column->addWidget(banner, 0, placement.alignment);
            column->addStretch();
            kittest::render(&page, QSize(placement.pageWidth, 700));
            // Height with the short message, kept to prove at the end that the banner shrinks
            // again.
            const int oneLine = banner->height();
            banner->setMessage(text.message);
            kittest::render(&page, page.size());

            QLabel* label = labelShowing(*banner, text.message);
            ASSERT_NE(label, nullptr);
            // The height the text needs at the width the label really got, so a label cut off at
            // the bottom fails the checks below.
            const int needed = label->heightForWidth(label->width());
            // Guards the test itself: with a text on one line, the height checks would pass
            // without proving any growth.
            ASSERT_GE(needed, 2 * label->fontMetrics().height()) << "the message wraps";
            EXPECT_GE(label->height(), needed);
            // A label that is tall enough can still stick out of a banner that did not grow with
            // it, so its position counts as well.
            EXPECT_TRUE(banner->rect().contains(label->geometry()))
                << "label " << label->geometry().y() << "+" << label->height() << " in banner "
                << banner->height();
            if (placement.maximumWidth != QWIDGETSIZE_MAX)
                EXPECT_EQ(banner->width(), placement.maximumWidth) << "a long text takes the room";

            banner->setMessage(QStringLiteral("…"));
            kittest::render(&page, page.size());
            EXPECT_EQ(banner->height(), oneLine) << "and gives it back for a short one";
        }
    }
    // A plain TEST has no TearDown, so the application-wide theme is put back here.
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
}
