// The mouse wheel over a drop-down, spin box or slider of a form: it changes the value only
// once the control has the focus; before that the turn goes on to the page.
#include "design_system/kavelora_theme.h"
#include "design_system/kit_dropdown.h"
#include "design_system/time_picker.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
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
};

// The app's style, as the app installs it with its theme.
class KitWheelGuard : public ::testing::Test {
protected:
    void SetUp() override { applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar")); }
};

TEST_F(KitWheelGuard, FormControlsTakeTheWheelOnlyWithFocus) {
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
         comboValue},
        // A bare box is still kept by the kit's style, which polishes every one.
        {"bare drop-down",
         [&](QWidget* parent) {
             auto* box = new QComboBox(parent);
             parent->layout()->addWidget(box);
             return fillCombo(box);
         },
         comboValue},
        {"time picker's hour",
         [](QWidget* parent) {
             auto* box = new TwoDigitSpinBox(23, parent);
             box->setValue(9);
             parent->layout()->addWidget(box);
             return box;
         },
         [](QWidget* w) { return qobject_cast<QSpinBox*>(w)->value(); }},
        {"bare slider",
         [](QWidget* parent) {
             auto* slider = new QSlider(Qt::Horizontal, parent);
             slider->setRange(0, 10);
             slider->setValue(5);
             parent->layout()->addWidget(slider);
             return slider;
         },
         [](QWidget* w) { return qobject_cast<QSlider*>(w)->value(); }},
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
        // Focused: the wheel is the control's.
        control->setFocus();
        ASSERT_TRUE(control->hasFocus());
        turnWheel(control);
        EXPECT_NE(c.value(control), before);
    }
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
