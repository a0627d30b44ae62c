// What every screen test relies on when it waits for a condition.
#include "support/ui_wait.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A layout shows a widget it is given from a queued call. The wait must not end between the
// work that made its condition hold and that call, however long the work took: on a loaded
// machine one pass of the event loop can take longer than any slice of time.
TEST(WaitUntil, AWidgetLaidOutByTheWorkThatEndedTheWaitIsShown) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    window.show();
    QPointer<QLabel> added;
    bool done = false;
    QTimer::singleShot(0, &window, [&] {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 40) {
            // the slow pass of a loaded machine
        }
        added = new QLabel(QStringLiteral("late"));
        layout->addWidget(added);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->isVisible());
}

} // namespace
