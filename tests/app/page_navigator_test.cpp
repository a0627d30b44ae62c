// The application's page stack: push, back, pop until, vetoes and results.
#include "app/page_navigator.h"
#include "design_system/confirm_dialog.h"
#include "design_system/kit_motion.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Both a widget and a BackGuard, so the navigator can ask it before going back. It refuses until a
// test sets allowBack.
class GuardedPage : public QWidget, public BackGuard {
public:
    bool allowBack = false;
    bool canGoBack() const override { return allowBack; }
};

} // namespace

TEST(PageNavigator, BackClosesTheTopPageButNeverTheHome) {
    PageNavigator navigator;
    // Pages are made with new and handed over: the navigator deletes them when they close, so the
    // tests do not.
    auto* home = new QLabel("home");
    navigator.setHome(home);
    // With only the home on the stack, maybePop reports false and pop does nothing. The home
    // counts in the depth, so the depth stays 1.
    EXPECT_FALSE(navigator.maybePop());
    navigator.pop();
    EXPECT_EQ(navigator.depth(), 1);

    auto* first = new QLabel("first");
    auto* second = new QLabel("second");
    navigator.push(first);
    navigator.push(second);
    EXPECT_EQ(navigator.top(), second);
    EXPECT_EQ(navigator.pageOf(second), second);

    // A QPointer turns null when its widget is deleted, which lets the test tell closed from
    // deleted.
    QPointer<QWidget> closed(second);
    EXPECT_TRUE(navigator.maybePop());
    EXPECT_EQ(navigator.top(), first);
    // The page leaves the stack at once, even though the widget itself still lives for a moment.
    EXPECT_FALSE(navigator.contains(second));
    // Deleted later, not at once: the page may be closing from one of its own signals.
    EXPECT_FALSE(closed.isNull());
    // The wait turns the event loop, where the deferred deletion happens.
    EXPECT_TRUE(waitUntil([&] { return closed.isNull(); }));
}

TEST(PageNavigator, GuardRefusesBackButNotAForcedPop) {
    PageNavigator navigator;
    navigator.setHome(new QLabel("home"));
    auto* guarded = new GuardedPage;
    navigator.push(guarded);

    EXPECT_FALSE(navigator.maybePop());
    EXPECT_EQ(navigator.top(), guarded);
    // The guard is asked again at each attempt, so a page can change its answer while it is open.
    guarded->allowBack = true;
    EXPECT_TRUE(navigator.maybePop());

    // This one still refuses, as a new GuardedPage does; pop closes it without asking, which is
    // the difference from maybePop.
    auto* again = new GuardedPage;
    navigator.push(again);
    navigator.pop();
    EXPECT_EQ(navigator.depth(), 1);
}

// A page with a text field, where the keys arrive.
class FieldPage : public GuardedPage {
public:
    // Unlike its base it allows going back from the start, so a test that wants a refusal has to
    // set allowBack to false.
    FieldPage() {
        allowBack = true;
        field = new QLineEdit(this);
        (new QVBoxLayout(this))->addWidget(field);
    }
    QLineEdit* field;
};

TEST(PageNavigator, EscapeGoesBackAsAltLeftDoesAndIsRefusedAlike) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool allowBack;
        bool pops;
    };
    // Both keys meet both answers of the guard. The depth is 2 with the page open, so a refused
    // key leaves 2 and an accepted one leaves 1.
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, true, true},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, true, true},
        {"Escape refused", Qt::Key_Escape, Qt::NoModifier, false, false},
        {"Alt+Left refused", Qt::Key_Left, Qt::AltModifier, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageNavigator navigator;
        navigator.resize(400, 300);
        navigator.setHome(new QLabel("home"));
        auto* page = new FieldPage;
        page->allowBack = c.allowBack;
        navigator.push(page);
        navigator.show();
        navigator.activateWindow();
        // Keyboard focus needs an active window; without this wait the focus call below might have
        // no effect.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
        // The key starts in the text field and not at the navigator, so going back has to work
        // from where the user types, even for Alt+Left, which a field could take as a cursor key.
        page->field->setFocus();
        QTest::keyClick(page->field, c.key, c.modifiers);
        EXPECT_EQ(navigator.depth(), c.pops ? 1 : 2);
        // The home page has nothing to go back to.
        if (c.pops) {
            // The field's page has just closed, so the focus may have moved or be gone; the key
            // goes to whatever holds it now, or else to the navigator.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : static_cast<QWidget*>(&navigator),
                            c.key, c.modifiers);
            EXPECT_EQ(navigator.depth(), 1);
        }
    }
}

TEST(PageNavigator, EscapeInAnOpenDialogOnlyClosesTheDialog) {
    // A setting of the whole process, so it is reset at the end; with it the dialog's closing need
    // not wait for an animation.
    KitMotion::setReducedMotion(true);
    PageNavigator navigator;
    navigator.resize(400, 300);
    navigator.setHome(new QLabel("home"));
    auto* page = new FieldPage;
    navigator.push(page);
    navigator.show();
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    ConfirmOptions options;
    options.title = QStringLiteral("Leave?");
    options.confirmText = QStringLiteral("Leave");
    options.cancelText = QStringLiteral("Stay");
    // Empty means not answered yet, which a plain bool could not tell from a refusal.
    std::optional<bool> answer;
    QPointer<ConfirmDialog> dialog =
        ConfirmDialog::open(page, options, [&](bool a) { answer = a; });
    ASSERT_TRUE(dialog);
    // If the focus were still in the page, Escape would be sent there and the test would say
    // nothing about the dialog.
    ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // Escape counts as the answer no, and it does reach the callback.
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_EQ(navigator.depth(), 2) << "the page under the dialog stays";
    KitMotion::setReducedMotion(std::nullopt);
}

// After a refresh or a closed dialog the focus may be nowhere or on a control of the window
// outside the pages (a banner); Escape still goes back, unless a dialog is open.
TEST(PageNavigator, EscapeGoesBackWhereverTheFocusIsUnlessADialogIsOpen) {
    KitMotion::setReducedMotion(true);
    enum class Focus { Nowhere, OutsideThePages, Window };
    struct Case {
        const char* name;
        Focus focus;
        bool dialogOpen;
        int depthAfter;
    };
    // The first three rows close the page, from 2 to 1; in the last the open dialog keeps it at 2,
    // although the key does not start inside the dialog.
    const Case cases[] = {
        {"focus nowhere", Focus::Nowhere, false, 1},
        {"focus outside the pages", Focus::OutsideThePages, false, 1},
        {"focus on the window", Focus::Window, false, 1},
        {"focus nowhere, a dialog open", Focus::Nowhere, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setFocusPolicy(Qt::StrongFocus);
        window.resize(400, 300);
        auto* column = new QVBoxLayout(&window);
        // A sibling of the navigator, not a child: a key it ignores travels up to the window
        // without passing through the navigator.
        auto* banner = new QPushButton(QStringLiteral("Update"), &window);
        column->addWidget(banner);
        auto* navigator = new PageNavigator(&window);
        column->addWidget(navigator);
        navigator->setHome(new QLabel("home"));
        auto* page = new FieldPage;
        navigator->push(page);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Stays null in the rows without a dialog, and turns null by itself if the dialog is
        // deleted.
        QPointer<ConfirmDialog> dialog;
        if (c.dialogOpen) {
            ConfirmOptions options;
            options.title = QStringLiteral("Leave?");
            options.confirmText = QStringLiteral("Leave");
            options.cancelText = QStringLiteral("Stay");
            dialog = ConfirmDialog::open(page, options);
            ASSERT_TRUE(dialog);
        }
        switch (c.focus) {
        case Focus::Nowhere:
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            // Clearing the focus could hand it to another widget; the row is only valid when
            // nothing holds it.
            ASSERT_EQ(QApplication::focusWidget(), nullptr);
            break;
        case Focus::OutsideThePages:
            banner->setFocus();
            break;
        case Focus::Window:
            window.setFocus();
            break;
        }
        // With no focus widget the key goes to the window itself, as a real key press would.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                        Qt::Key_Escape);
        EXPECT_EQ(navigator->depth(), c.depthAfter);
        // Answered while its page and window still exist, so no dialog is left open for the next
        // row.
        if (dialog)
            dialog->answerWith(false);
        // Lets posted work, such as deferred deletions, run before the window of this row is
        // destroyed.
        deliverPostedEvents();
    }
    KitMotion::setReducedMotion(std::nullopt);
}

TEST(PageNavigator, PopUntilClosesOnlyThePagesAbove) {
    PageNavigator navigator;
    auto* home = new QLabel("home");
    navigator.setHome(home);
    auto* middle = new QLabel("middle");
    int middleResults = 0;
    int topResults = 0;
    // The middle page is the target and stays open, so this callback must stay silent until the
    // last popUntil closes it.
    navigator.push(middle, [&](const QVariant&) { ++middleResults; });
    navigator.push(new QLabel("a"));
    // A page closed from below still reports to its opener exactly once, with an invalid QVariant
    // since nobody gave a result.
    navigator.push(new QLabel("b"), [&](const QVariant& result) {
        ++topResults;
        EXPECT_FALSE(result.isValid());
    });

    navigator.popUntil(middle);
    EXPECT_EQ(navigator.top(), middle);
    EXPECT_EQ(topResults, 1);
    EXPECT_EQ(middleResults, 0);

    // On the test's own stack and never pushed. An unknown target leaves the pages alone instead
    // of closing down to the home: home and middle remain, depth 2.
    QLabel stranger("not on the stack");
    navigator.popUntil(&stranger);
    EXPECT_EQ(navigator.depth(), 2);

    navigator.popUntil(home);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(middleResults, 1);
}

TEST(PageNavigator, ResultsReachTheOpenerByCallbackAndByAwaiting) {
    PageNavigator navigator;
    navigator.setHome(new QLabel("home"));

    QVariant received;
    navigator.push(new QLabel("picker"), [&](const QVariant& result) { received = result; });
    // The callback has run by the time pop returns: the next line reads the result without
    // waiting.
    navigator.pop(QStringLiteral("chosen"));
    EXPECT_EQ(received.toString(), "chosen");

    auto* page = new QLabel("awaited");
    // Scheduled beforehand, because runTask holds this function until the page closes; the timer
    // fires in the event loop it turns meanwhile.
    QTimer::singleShot(20, &navigator, [&] { navigator.pop(42); });
    const QVariant awaited = runTask(navigator.pushForResult(page), std::chrono::seconds(5));
    EXPECT_EQ(awaited.toInt(), 42);

    // A page deleted by someone else still ends its opener's wait, with no result.
    auto* doomed = new QLabel("doomed");
    // The page is deleted directly and not popped, so the navigator has to notice the loss, drop
    // it from the stack and end the wait.
    QTimer::singleShot(20, doomed, [doomed] { delete doomed; });
    const QVariant none = runTask(navigator.pushForResult(doomed), std::chrono::seconds(5));
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(navigator.depth(), 1);
}

TEST(PageNavigator, ReplacingTheHomeClosesEverything) {
    PageNavigator navigator;
    QPointer<QWidget> oldHome(new QLabel("old"));
    navigator.setHome(oldHome);
    int results = 0;
    navigator.push(new QLabel("above"), [&](const QVariant&) { ++results; });

    auto* fresh = new QLabel("new");
    // The page above closes with the old home, and its opener is told once, so a waiting caller is
    // not left hanging.
    navigator.setHome(fresh);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.home(), fresh);
    EXPECT_EQ(results, 1);
    EXPECT_TRUE(waitUntil([&] { return oldHome.isNull(); }));

    // A widget nested in the page: of finds the navigator above it, and pageOf gives the page that
    // holds it, not the widget itself.
    auto* child = new QLabel("inside", fresh);
    EXPECT_EQ(PageNavigator::of(child), &navigator);
    EXPECT_EQ(navigator.pageOf(child), fresh);
}
