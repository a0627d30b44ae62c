// The mouse wheel over a drop-down, spin box or slider of a form: a closed drop-down never
// takes it, a spin box or slider only once it has the focus; otherwise the turn goes on to the
// page.
#include "design_system/kavelora_theme.h"
#include "design_system/kit_dropdown.h"
#include "design_system/time_picker.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One notch of the wheel, down, over the middle of `widget`; true when the widget took it.
bool turnWheel(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

struct Control {
    const char* name;
    std::function<QWidget*(QWidget* parent)> make; // the control that takes the wheel
    std::function<int(QWidget*)> value;
    bool takesWhenFocused;
};

// The app's style, as the app installs it with its theme.
class KitWheelGuard : public ::testing::Test {
protected:
    void SetUp() override { applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar")); }
};

TEST_F(KitWheelGuard, SpinBoxesAndSlidersTakeTheWheelOnlyWithFocusDropDownsNever) {
    const auto comboValue = [](QWidget* w) { return qobject_cast<QComboBox*>(w)->currentIndex(); };
    const auto fillCombo = [](QComboBox* box) {
        box->addItems({QStringLiteral("كل الفروع"), QStringLiteral("فرع الكرادة"),
                       QStringLiteral("فرع المنصور")});
        return box;
    };
    const Control controls[] = {
        {"kit drop-down",
         [&](QWidget* parent) {
             auto* dropdown = new KitDropdown(QStringLiteral("الفرع"), parent);
             parent->layout()->addWidget(dropdown);
             return fillCombo(dropdown->comboBox());
         },
         comboValue, false},
        // A bare box is still kept by the kit's style, which polishes every one.
        {"bare drop-down",
         [&](QWidget* parent) {
             auto* box = new QComboBox(parent);
             parent->layout()->addWidget(box);
             return fillCombo(box);
         },
         comboValue, false},
        {"time picker's hour",
         [](QWidget* parent) {
             auto* box = new TwoDigitSpinBox(23, parent);
             box->setValue(9);
             parent->layout()->addWidget(box);
             return box;
         },
         [](QWidget* w) { return qobject_cast<QSpinBox*>(w)->value(); }, true},
        {"bare slider",
         [](QWidget* parent) {
             auto* slider = new QSlider(Qt::Horizontal, parent);
             slider->setRange(0, 10);
             slider->setValue(5);
             parent->layout()->addWidget(slider);
             return slider;
         },
         [](QWidget* w) { return qobject_cast<QSlider*>(w)->value(); }, true},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(320, 240);
        auto* column = new QVBoxLayout(&window);
        auto* other = new QSpinBox(&window);
        column->addWidget(other);
        QWidget* control = c.make(&window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        ASSERT_TRUE(other->hasFocus());

        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);
        const int before = c.value(control);
        // Unfocused: the value stays, the turn is left to the parents, and the focus stays.
        EXPECT_FALSE(turnWheel(control));
        EXPECT_EQ(c.value(control), before);
        EXPECT_TRUE(other->hasFocus());
        // Focused: the wheel is a spin box's or slider's, never a closed drop-down's.
        control->setFocus();
        ASSERT_TRUE(control->hasFocus());
        EXPECT_EQ(turnWheel(control), c.takesWhenFocused);
        EXPECT_EQ(c.value(control) != before, c.takesWhenFocused);
    }
}

// The daily count's case: a location picked from the keyboard keeps the focus; a wheel turn
// over it while reading down the page scrolls the page and leaves the pick alone. The keyboard
// still chooses.
TEST_F(KitWheelGuard, AWheelOverAFocusedDropDownAfterAPickScrollsThePage) {
    QScrollArea page;
    page.resize(320, 200);
    page.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* dropdown = new KitDropdown(QStringLiteral("الفرع أو المستودع"), content);
    for (int i = 0; i < 3; ++i)
        dropdown->addEntry(QStringLiteral("موقع %1").arg(i), i);
    dropdown->setCurrentIndex(0);
    column->addWidget(dropdown);
    column->addSpacing(900);
    page.setWidget(content);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QList<QVariant> picked;
    QObject::connect(dropdown, &KitDropdown::activated,
                     [&](const QVariant& value) { picked << value; });

    QComboBox* box = dropdown->comboBox();
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(dropdown->currentIndex(), 1);
    ASSERT_EQ(picked, QList<QVariant>{QVariant(1)});
    ASSERT_TRUE(box->hasFocus());

    QScrollBar* bar = page.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    // As the window system delivers it: an event of the program's own goes nowhere else.
    const QPointF at(box->width() / 2.0, box->height() / 2.0);
    QWheelEvent turn(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&turn);
    qApp->notify(box, &turn);
    EXPECT_EQ(dropdown->currentIndex(), 1);
    EXPECT_EQ(picked.size(), 1) << "the wheel must not choose";
    EXPECT_GT(bar->value(), 0) << "the page scrolls";
    EXPECT_TRUE(box->hasFocus());
}

// A scroll bar is a slider too, but the wheel is what it is for.
TEST_F(KitWheelGuard, ScrollBarsKeepTheWheel) {
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.resize(20, 200);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_TRUE(turnWheel(&bar));
    EXPECT_GT(bar.value(), 0);
}

} // namespace
