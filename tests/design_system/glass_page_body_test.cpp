// How a glass page gives its height to a body that does not scroll: the body fills it, unless
// it asked to stand centred.
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "support/ui_wait.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct Shown {
    GlassPage page;
    QWidget* body = new QWidget;

    Shown(QSizePolicy::Policy vertical, bool centred) {
        body->setSizePolicy(QSizePolicy::Preferred, vertical);
        body->setMinimumHeight(100);
        page.setTopBar(new GlassTopBar(QStringLiteral("title")));
        GlassPage::BodyOptions options;
        options.scrollable = false;
        options.centreVertically = centred;
        page.setBody(body, options);
        page.resize(600, 800);
        page.show();
        deliverPostedEvents();
    }
    int top() const { return body->mapTo(&page, QPoint()).y(); }
    int below() const { return page.height() - top() - body->height(); }
};

} // namespace

TEST(GlassPageBody, AGrowingBodyThatDoesNotScrollFillsThePage) {
    Shown shown(QSizePolicy::Expanding, false);
    // All but the top bar and the padding.
    EXPECT_GT(shown.body->height(), 600);
    EXPECT_LE(shown.below(), 16);
}

TEST(GlassPageBody, ACentredBodyStaysInTheMiddle) {
    Shown shown(QSizePolicy::Fixed, true);
    shown.body->setFixedHeight(100);
    deliverPostedEvents();
    EXPECT_EQ(shown.body->height(), 100);
    EXPECT_NEAR(shown.top() - shown.page.topBar()->height(), shown.below(), 4);

    // Switched to the top, and back.
    shown.page.setCentredVertically(false);
    deliverPostedEvents();
    EXPECT_LT(shown.top(), shown.page.topBar()->height() + 40);
    shown.page.setCentredVertically(true);
    deliverPostedEvents();
    EXPECT_NEAR(shown.top() - shown.page.topBar()->height(), shown.below(), 4);
}
