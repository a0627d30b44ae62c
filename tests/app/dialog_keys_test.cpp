// The keyboard in every dialog and sheet the screen tour opens, each reached through the real
// screens of the demo: Escape closes it as its close button does, Enter in a one-line field
// presses its main action (a destructive confirmation never confirms on Enter), every Tab stop
// shows that it has the focus, and every drop-down opens as long as the screen allows.
#include "tour_dialogs.h"

#include "design_system/kit_button.h"
#include "support/picture_set.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class DialogKeys : public ::testing::TestWithParam<int>, protected demo_walk::DemoWalk {
protected:
    std::unique_ptr<KaveloraApp> root;

    void SetUp() override {
        if (const std::string why = start("ar", ThemeMode::Light); !why.empty())
            GTEST_SKIP() << why;
    }
    void TearDown() override {
        root.reset();
        finish();
    }

    const tour::Dialog& dialog() const { return tour::dialogs().at(GetParam()); }

    // The dialog, opened afresh in a new root (the session stays signed in).
    QPointer<GlassOverlay> open() {
        root.reset();
        root = makeRoot(pictures::kSizes[0]);
        waitUntil([&] { return root->identityChecked(); });
        if (root->route() == KaveloraApp::Route::SignIn) {
            signIn(*root, dialog().account);
            if (::testing::Test::HasFatalFailure())
                return nullptr;
            workspace(*root);
        }
        QPointer<GlassOverlay> shown = dialog().open(*this, root);
        deliverPostedEvents();
        return shown;
    }

    KitButton* named(GlassOverlay* overlay) const {
        return overlay->findChild<KitButton*>(QString::fromLatin1(dialog().button));
    }

    // The one-line fields a person types into: not a drop-down's or a spin box's own.
    static QList<QLineEdit*> oneLineFields(GlassOverlay* overlay) {
        QList<QLineEdit*> fields;
        for (QLineEdit* edit : overlay->card()->findChildren<QLineEdit*>())
            if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly() &&
                !qobject_cast<QComboBox*>(edit->parentWidget()) &&
                !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
                fields << edit;
        return fields;
    }
};

TEST_P(DialogKeys, EscapeEnterFocusMarksAndOpenLists) {
    SCOPED_TRACE(dialog().name);
    QPointer<GlassOverlay> overlay = open();
    ASSERT_TRUE(overlay) << "did not open";

    // Every Tab stop shows where the focus is, and every drop-down's list is as long as the
    // screen allows.
    const QStringList unmarked = unmarkedFocusStops(overlay);
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join('\n').toStdString();
    const QStringList lists = shortOpenLists(overlay);
    EXPECT_TRUE(lists.isEmpty()) << lists.join('\n').toStdString();

    // Escape closes it, from where the focus was put when it opened.
    overlay = open();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(pressOnFocus(Qt::Key_Escape)) << "nothing had the focus";
    deliverPostedEvents();
    EXPECT_TRUE(!overlay || overlay->isClosing()) << "Escape left it open";

    switch (dialog().enter) {
    case tour::EnterDoes::MainAction: {
        // Enter in each one-line field presses the main action.
        overlay = open();
        ASSERT_TRUE(overlay);
        const int fields = int(oneLineFields(overlay).size());
        EXPECT_GT(fields, 0);
        for (int i = 0; i < fields; ++i) {
            if (!overlay || overlay->isClosing())
                overlay = open();
            ASSERT_TRUE(overlay);
            KitButton* action = named(overlay);
            ASSERT_NE(action, nullptr) << dialog().button;
            QLineEdit* field = oneLineFields(overlay).value(i);
            ASSERT_NE(field, nullptr);
            SCOPED_TRACE(field->objectName().toStdString() + " " +
                         field->placeholderText().toStdString());
            field->setFocus(Qt::TabFocusReason);
            QSignalSpy pressed(action, &QAbstractButton::clicked);
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(pressed.count(), 1);
            waitUntil([&] {
                return !overlay || overlay->isClosing() ||
                       (action->isEnabled() && !action->isBusy());
            });
        }
        break;
    }
    case tour::EnterDoes::NeverConfirms: {
        // Enter where the focus opens never presses the destructive button.
        overlay = open();
        ASSERT_TRUE(overlay);
        KitButton* destructive = named(overlay);
        ASSERT_NE(destructive, nullptr) << dialog().button;
        QSignalSpy pressed(destructive, &QAbstractButton::clicked);
        ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
        deliverPostedEvents();
        EXPECT_EQ(pressed.count(), 0);
        break;
    }
    case tour::EnterDoes::Nothing:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(TourDialogs, DialogKeys, ::testing::Range(0, int(tour::dialogs().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = tour::dialogs().at(info.param).name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
