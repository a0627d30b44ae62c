// The keyboard in kit forms: Enter presses a form's main action, a failed submit leaves the
// focus on the first field in error or on the pressed button, and a running step never hands
// the focus to the top bar's back button.
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_overlay.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "kit_test_support.h"
#include "shared/errors.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QFuture>
#include <QLineEdit>
#include <QLineF>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorofuture.h>

namespace {

// Shows `window` and waits until it is the active window, so that it has a focus widget.
bool activate(QWidget* window) {
    kittest::render(window, QSize(420, 520));
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void pressEnter(QWidget* target, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, Qt::Key_Return, modifiers);
}

// A form of two fields and a submit button that marks the empty fields, as the app's forms do.
struct Form {
    QWidget window;
    QWidget* form;
    KitTextField* first;
    KitTextField* second;
    KitButton* submit;
    int submitted = 0;

    Form() {
        auto* column = new QVBoxLayout(&window);
        form = new QWidget(&window);
        column->addWidget(form);
        auto* inside = new QVBoxLayout(form);
        first = new KitTextField(QStringLiteral("Name"), form);
        second = new KitTextField(QStringLiteral("Email"), form);
        submit = new KitButton(QStringLiteral("Submit"), ButtonVariant::Filled, {}, form);
        inside->addWidget(first);
        inside->addWidget(second);
        inside->addWidget(submit);
        QObject::connect(submit, &QPushButton::clicked, form, [this] {
            bool valid = true;
            for (KitTextField* f : {first, second}) {
                f->setErrorText(f->text().isEmpty() ? QStringLiteral("Required") : QString());
                valid = valid && !f->text().isEmpty();
            }
            if (valid)
                ++submitted;
        });
        KitMainAction::set(form, submit);
    }
};

class KitKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { kittest::applyTheme(ThemeMode::Light, QStringLiteral("en")); }
    void TearDown() override { kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar")); }
};

TEST_F(KitKeyboardTest, EnterInAFieldPressesTheMainActionOnlyWhenItMay) {
    enum class Setup { Plain, ButtonDisabled, ButtonHidden, FieldOptsOut, NoMainAction };
    struct Case {
        const char* name;
        Setup setup;
        int pressed;
    };
    const Case cases[] = {
        {"plain", Setup::Plain, 1},
        {"disabled button (busy)", Setup::ButtonDisabled, 0},
        {"hidden button", Setup::ButtonHidden, 0},
        {"field with an Enter of its own", Setup::FieldOptsOut, 0},
        {"form without a main action", Setup::NoMainAction, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form f;
        ASSERT_TRUE(activate(&f.window));
        f.first->setText(QStringLiteral("Salma"));
        f.second->setText(QStringLiteral("s@b.test"));
        switch (c.setup) {
        case Setup::Plain:
            break;
        case Setup::ButtonDisabled:
            f.submit->setEnabled(false);
            break;
        case Setup::ButtonHidden:
            f.submit->hide();
            break;
        case Setup::FieldOptsOut:
            f.second->setSubmitsOnEnter(false);
            break;
        case Setup::NoMainAction:
            KitMainAction::set(f.form, nullptr);
            break;
        }
        QSignalSpy clicked(f.submit, &QPushButton::clicked);
        f.second->lineEdit()->setFocus();
        pressEnter(f.second->lineEdit());
        EXPECT_EQ(clicked.count(), c.pressed);
        EXPECT_EQ(f.submitted, c.pressed);
    }

    // The nearest form wins: a field in an inner form presses the inner action.
    Form outer;
    auto* inner = new QWidget(outer.form);
    auto* innerField = new KitTextField({}, inner);
    auto* innerAction = new KitButton(QStringLiteral("Inner"), ButtonVariant::Text, {}, inner);
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->addWidget(innerField);
    innerColumn->addWidget(innerAction);
    outer.form->layout()->addWidget(inner);
    KitMainAction::set(inner, innerAction);
    ASSERT_TRUE(activate(&outer.window));
    QSignalSpy innerClicked(innerAction, &QPushButton::clicked);
    QSignalSpy outerClicked(outer.submit, &QPushButton::clicked);
    innerField->lineEdit()->setFocus();
    pressEnter(innerField->lineEdit());
    EXPECT_EQ(innerClicked.count(), 1);
    EXPECT_EQ(outerClicked.count(), 0);
}

TEST_F(KitKeyboardTest, FailedSubmitFocusesTheFirstFieldInError) {
    Form f;
    ASSERT_TRUE(activate(&f.window));
    f.first->setText(QStringLiteral("Salma"));
    // Enter in the filled first field: the empty second one is marked and takes the focus.
    f.first->lineEdit()->setFocus();
    pressEnter(f.first->lineEdit());
    EXPECT_EQ(f.submitted, 0);
    EXPECT_EQ(QApplication::focusWidget(), f.second->lineEdit());

    // A click on the button with both empty: the first field in Tab order.
    f.first->setText({});
    f.submit->setFocus();
    QTest::keyClick(f.submit, Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), f.first->lineEdit());

    // Enter on the focused button presses it, as Space does.
    f.first->setText(QStringLiteral("Salma"));
    f.second->setText(QStringLiteral("s@b.test"));
    f.submit->setFocus();
    pressEnter(f.submit);
    EXPECT_EQ(f.submitted, 1);
    EXPECT_EQ(QApplication::focusWidget(), f.submit) << "a valid submit leaves the button";
}

// An operation that waits until the test lets it finish, with success or a failure.
class Gate {
public:
    Gate() { promise_->start(); }
    void open() { promise_->finish(); }
    void fail() {
        promise_->setException(std::make_exception_ptr(StateError(QStringLiteral("refused"))));
        promise_->finish();
    }
    GuardedStep::Operation operation() const {
        return [future = promise_->future()]() -> QCoro::Task<> { co_await future; };
    }

private:
    std::shared_ptr<QPromise<void>> promise_ = std::make_shared<QPromise<void>>();
};

// A screen under a top bar with a back button, whose submit button is disabled while its
// step runs. `rebuild` puts a new button of the same name in its place on every change, as
// screens that render anew do; `markField` marks the field after a failure.
class StepScreen : public QWidget {
public:
    StepScreen(bool rebuild, bool markField, bool dropAfter)
        : rebuild_(rebuild)
        , markField_(markField)
        , dropAfter_(dropAfter) {
        auto* column = new QVBoxLayout(this);
        bar = new GlassTopBar(QStringLiteral("Join"), this);
        bar->setBackVisible(true);
        column->addWidget(bar);
        field = new KitTextField(QStringLiteral("Name"), this);
        column->addWidget(field);
        holder_ = new QVBoxLayout;
        column->addLayout(holder_);
        step = new GuardedStep(this);
        QObject::connect(step, &GuardedStep::busyChanged, this, [this] { render(); });
        QObject::connect(step, &GuardedStep::errorChanged, this, [this] {
            if (markField_)
                field->setErrorText(step->error());
        });
        render();
    }
    KitButton* submit() const { return submit_; }

    GlassTopBar* bar;
    KitTextField* field;
    GuardedStep* step;
    int presses = 0;

private:
    void render() {
        if (!submit_ || rebuild_) {
            if (submit_) {
                submit_->hide();
                submit_->deleteLater();
            }
            submit_ = new KitButton(QStringLiteral("Submit"), ButtonVariant::Filled, {}, this);
            submit_->setObjectName(QStringLiteral("StepSubmit"));
            holder_->addWidget(submit_);
            QObject::connect(submit_, &QPushButton::clicked, this, [this] { ++presses; });
            submit_->show();
        }
        submit_->setEnabled(!step->isBusy());
        field->setEnabled(!step->isBusy());
        // A screen whose content changes after its step: the button is gone.
        if (dropAfter_ && !step->isBusy() && ran_)
            submit_->hide();
        ran_ = ran_ || step->isBusy();
    }

    bool rebuild_;
    bool markField_;
    bool dropAfter_;
    bool ran_ = false;
    QVBoxLayout* holder_;
    QPointer<KitButton> submit_;
};

TEST_F(KitKeyboardTest, RunningStepKeepsTheFocusOffBackAndGivesItBack) {
    enum class Expect { Button, Field, Screen };
    struct Case {
        const char* name;
        bool rebuild;
        bool markField;
        bool dropAfter;
        bool fails;
        Expect focus;
    };
    const Case cases[] = {
        {"failure, button kept", false, false, false, true, Expect::Button},
        {"failure, button rendered anew", true, false, false, true, Expect::Button},
        {"failure marking a field", false, true, false, true, Expect::Field},
        {"success, button kept", false, false, false, false, Expect::Button},
        {"success, button gone", false, false, true, false, Expect::Screen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScreen screen(c.rebuild, c.markField, c.dropAfter);
        ASSERT_TRUE(activate(&screen));
        screen.submit()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), screen.submit());

        Gate gate;
        QCoro::Task<bool> running = screen.step->run(gate.operation(), [](const std::exception&) {
            return QStringLiteral("Could not send.");
        });
        ASSERT_TRUE(screen.step->isBusy());
        EXPECT_NE(QApplication::focusWidget(), screen.bar->backButton())
            << "a disabled button must not hand the focus to Back";
        QSignalSpy back(screen.bar, &GlassTopBar::backRequested);
        if (QWidget* focused = QApplication::focusWidget())
            QTest::keyClick(focused, Qt::Key_Space);
        EXPECT_EQ(back.count(), 0);

        if (c.fails)
            gate.fail();
        else
            gate.open();
        EXPECT_EQ(runTask(std::move(running)), !c.fails);
        QWidget* expected = c.focus == Expect::Field    ? screen.field->lineEdit()
                            : c.focus == Expect::Screen ? static_cast<QWidget*>(&screen)
                                                        : screen.submit();
        EXPECT_EQ(QApplication::focusWidget(), expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(back.count(), 0) << "Space after the step must not go back";
        EXPECT_EQ(screen.presses, c.focus == Expect::Button ? 1 : 0)
            << "Space presses the focused button again";
        screen.step->invalidate();
    }
}

// Without a guarded step too: a kit control disabled while focused keeps the focus nearby,
// off the top bar's back button, and takes it back once enabled again.
TEST_F(KitKeyboardTest, DisabledKitControlKeepsTheFocusOffBack) {
    for (const bool field : {false, true}) {
        SCOPED_TRACE(field ? "text field" : "button");
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* bar = new GlassTopBar(QStringLiteral("Device"), &window);
        bar->setBackVisible(true);
        column->addWidget(bar);
        auto* body = new QWidget(&window);
        auto* inside = new QVBoxLayout(body);
        column->addWidget(body);
        QWidget* control = nullptr;
        QWidget* focusTarget = nullptr;
        if (field) {
            auto* f = new KitTextField(QStringLiteral("Name"), body);
            control = f;
            focusTarget = f->lineEdit();
        } else {
            control = new KitButton(QStringLiteral("Request"), ButtonVariant::Filled, {}, body);
            focusTarget = control;
        }
        inside->addWidget(control);
        ASSERT_TRUE(activate(&window));
        focusTarget->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focusTarget);

        control->setEnabled(false);
        EXPECT_NE(QApplication::focusWidget(), bar->backButton());
        EXPECT_EQ(QApplication::focusWidget(), body);
        control->setEnabled(true);
        EXPECT_EQ(QApplication::focusWidget(), focusTarget);
    }
}

// Where a keyboard focus ring draws: the pixels of `widget` that change when it takes the
// focus from the keyboard (a shortcut reason marks the window as keyboard-driven, as Tab does).
QList<QPoint> ringPixels(QWidget* widget, QWidget* away) {
    away->setFocus(Qt::ShortcutFocusReason);
    QCoreApplication::processEvents();
    const QImage plain = widget->grab().toImage();
    widget->setFocus(Qt::ShortcutFocusReason);
    QCoreApplication::processEvents();
    const QImage focused = widget->grab().toImage();
    focused.save(kittest::outputDir(QStringLiteral("focus")) + QLatin1Char('/') +
                 widget->objectName() + QStringLiteral(".png"));
    QList<QPoint> changed;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) != focused.pixel(x, y))
                changed << QPoint(x, y);
    return changed;
}

TEST_F(KitKeyboardTest, FocusRingsFollowTheRoundedShapes) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* away = new KitButton(QStringLiteral("Elsewhere"), ButtonVariant::Text, {}, &window);
    column->addWidget(away);
    const std::pair<const char*, ButtonVariant> variants[] = {{"filled", ButtonVariant::Filled},
                                                              {"tonal", ButtonVariant::Tonal},
                                                              {"outlined", ButtonVariant::Outlined},
                                                              {"text", ButtonVariant::Text}};
    QList<KitButton*> buttons;
    for (const auto& [name, variant] : variants) {
        auto* button = new KitButton(QStringLiteral("Sign in"), variant, {}, &window);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(200, 50);
        column->addWidget(button);
        buttons << button;
    }
    auto* box = new QCheckBox(QStringLiteral("Remember account"), &window);
    box->setObjectName(QStringLiteral("checkbox"));
    column->addWidget(box);
    ASSERT_TRUE(activate(&window));

    for (KitButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QList<QPoint> ring = ringPixels(button, away);
        ASSERT_FALSE(ring.isEmpty()) << "the focus shows";
        const qreal radius = 14;
        // The distance of each changed pixel from the button's rounded outline: a ring along
        // the edge stays within a few pixels inside it and bends at the corners.
        QList<QPoint> astray;
        for (const QPoint& p : ring) {
            const QPointF centre(p.x() + 0.5, p.y() + 0.5);
            const QPointF core(qBound<qreal>(radius, centre.x(), button->width() - radius),
                               qBound<qreal>(radius, centre.y(), button->height() - radius));
            const qreal fromEdge = radius - QLineF(centre, core).length();
            if (fromEdge < -0.5 || fromEdge > 4.5)
                astray << p;
        }
        EXPECT_TRUE(astray.isEmpty()) << astray.size() << " pixels off the rounded edge, first at "
                                      << astray.value(0).x() << "," << astray.value(0).y();
    }

    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QList<QPoint> ring = ringPixels(box, away);
    ASSERT_FALSE(ring.isEmpty());
    QList<QPoint> astray;
    for (const QPoint& p : ring)
        if (!indicator.adjusted(-5, -5, 5, 5).contains(p))
            astray << p;
    EXPECT_TRUE(astray.isEmpty()) << "a box around the label: " << astray.size()
                                  << " pixels away from the indicator";
}

} // namespace

namespace {

// A dialog with a kit field, a plain one-line field, a multi-line text, a check box, a close
// button and a main action.
struct OverlayForm {
    QWidget window;
    GlassOverlay* overlay;
    KitTextField* kitField;
    QLineEdit* plainField;
    QPlainTextEdit* text;
    QCheckBox* check;
    KitButton* close;
    KitButton* save;

    OverlayForm() {
        window.resize(420, 520);
        overlay = new GlassOverlay(&window);
        QVBoxLayout* column = overlay->cardLayout();
        kitField = new KitTextField(QStringLiteral("Name"), overlay->card());
        plainField = new QLineEdit(overlay->card());
        text = new QPlainTextEdit(overlay->card());
        check = new QCheckBox(QStringLiteral("Active"), overlay->card());
        close = new KitButton(QStringLiteral("Close"), ButtonVariant::Text, {}, overlay->card());
        save = new KitButton(QStringLiteral("Save"), ButtonVariant::Filled, {}, overlay->card());
        for (QWidget* w :
             std::initializer_list<QWidget*>{kitField, plainField, text, check, close, save})
            column->addWidget(w);
        QObject::connect(close, &QPushButton::clicked, overlay, &GlassOverlay::closeOverlay);
        KitMainAction::set(overlay, save);
    }
};

} // namespace

// In a dialog Enter presses the main action once from any one-line field or a check box, and
// never from a multi-line text or a field that keeps Enter; Escape does what the close button
// does, and nothing while that button is disabled, whatever the dialog's dismissibility.
TEST_F(KitKeyboardTest, InADialogEnterAndEscapeFollowItsButtons) {
    enum class From { KitField, KitFieldOptsOut, PlainField, Text, Check };
    const struct {
        const char* name;
        From from;
        int saved;
    } enters[] = {{"kit field", From::KitField, 1},
                  {"kit field that keeps Enter", From::KitFieldOptsOut, 0},
                  {"plain one-line field", From::PlainField, 1},
                  {"multi-line text", From::Text, 0},
                  {"check box", From::Check, 1}};
    for (const auto& c : enters) {
        SCOPED_TRACE(c.name);
        OverlayForm f;
        ASSERT_TRUE(activate(&f.window));
        f.overlay->open();
        QWidget* target = nullptr;
        switch (c.from) {
        case From::KitFieldOptsOut:
            f.kitField->setSubmitsOnEnter(false);
            [[fallthrough]];
        case From::KitField:
            target = f.kitField->lineEdit();
            break;
        case From::PlainField:
            target = f.plainField;
            break;
        case From::Text:
            target = f.text;
            break;
        case From::Check:
            target = f.check;
            break;
        }
        target->setFocus(Qt::TabFocusReason);
        QSignalSpy saved(f.save, &QPushButton::clicked);
        pressEnter(target);
        EXPECT_EQ(saved.count(), c.saved);
    }

    const struct {
        const char* name;
        bool closeButton;
        bool closeEnabled;
        bool dismissible;
        bool closes;
    } escapes[] = {{"close button", true, true, false, true},
                   {"close button disabled", true, false, true, false},
                   {"no close button, dismissible", false, false, true, true},
                   {"no close button, not dismissible", false, false, false, false}};
    for (const auto& c : escapes) {
        SCOPED_TRACE(c.name);
        OverlayForm f;
        ASSERT_TRUE(activate(&f.window));
        if (c.closeButton)
            f.overlay->setCloseButton(f.close);
        f.close->setEnabled(c.closeEnabled);
        f.overlay->setDismissible(c.dismissible);
        f.overlay->open();
        QSignalSpy closed(f.close, &QPushButton::clicked);
        QSignalSpy dismissed(f.overlay, &GlassOverlay::dismissed);
        f.plainField->setFocus();
        QTest::keyClick(f.plainField, Qt::Key_Escape);
        EXPECT_EQ(f.overlay->isClosing(), c.closes);
        EXPECT_EQ(closed.count(), c.closeButton && c.closes ? 1 : 0);
        EXPECT_EQ(dismissed.count(), !c.closeButton && c.closes ? 1 : 0);
    }
}
