// The kit's labelled drop-down.
#include "design_system/kit_dropdown.h"
#include "kit_test_support.h"
#include "support/dialog_keys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(KitDropdown, ValuesSelectionErrorsAndDisabledChoices) {
    KitDropdown dropdown(QStringLiteral("Category"));
    EXPECT_EQ(dropdown.labelWidget()->text(), QStringLiteral("Category"));
    EXPECT_EQ(dropdown.comboBox()->accessibleName(), QStringLiteral("Category"));
    dropdown.addEntry(QStringLiteral("General"), QVariant());
    dropdown.addEntry(QStringLiteral("Tea"), qint64(3));
    dropdown.addEntry(QStringLiteral("Delete"), QStringLiteral("delete"), Qt::red);
    EXPECT_EQ(dropdown.comboBox()->itemData(2, Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));

    // a value that no entry has shows no choice rather than the first entry
    dropdown.setCurrentValue(qint64(99));
    EXPECT_EQ(dropdown.currentIndex(), -1);
    EXPECT_FALSE(dropdown.currentValue().isValid());
    dropdown.setCurrentValue(qint64(3));
    EXPECT_EQ(dropdown.currentIndex(), 1);

    QSignalSpy chosen(&dropdown, &KitDropdown::activated);
    dropdown.activate(2);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("delete"));
    EXPECT_EQ(dropdown.currentValue(), QVariant(QStringLiteral("delete")));
    // the entry without a value answers with an invalid value
    dropdown.activate(0);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_FALSE(chosen[1][0].isValid());
    dropdown.setEnabled(false);
    dropdown.activate(1);
    EXPECT_EQ(chosen.size(), 2);
    EXPECT_EQ(dropdown.currentIndex(), 0);

    dropdown.setErrorText(QStringLiteral("Select a category"));
    EXPECT_EQ(dropdown.errorText(), QStringLiteral("Select a category"));
    EXPECT_TRUE(dropdown.comboBox()->property("kitError").toBool());
    dropdown.setErrorText(QString());
    EXPECT_FALSE(dropdown.comboBox()->property("kitError").toBool());
}

} // namespace

namespace {

// The prep batch's template list near the foot of a sheet: open, it shows every entry in full,
// on the screen, without scroll arrows.
TEST(KitDropdown, AnOpenListShowsEveryEntryThatFitsTheScreen) {
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("en"));
    for (const int current : {0, 1, 2}) {
        SCOPED_TRACE(current);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addStretch(1);
        auto* dropdown = new KitDropdown(QStringLiteral("القالب"), &window);
        for (const char* name : {"تتبيلة شاورما", "تقطيع فاهيتا", "كرسبي"})
            dropdown->addEntry(QString::fromUtf8(name), QString::fromUtf8(name));
        dropdown->setCurrentIndex(current);
        column->addWidget(dropdown);
        kittest::render(&window, QSize(480, 620));
        QComboBox* box = dropdown->comboBox();
        box->showPopup();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(view->isVisible());
        const QRect shown = view->viewport()->rect();
        for (int row = 0; row < box->count(); ++row) {
            SCOPED_TRACE(row);
            const QRect entry = view->visualRect(box->model()->index(row, 0));
            EXPECT_TRUE(shown.contains(entry)) << "entry cut or scrolled away";
        }
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(QRect(view->mapToGlobal(QPoint()), view->size())));
        box->hidePopup();
    }
}

} // namespace

namespace {

// Qt opens 10 rows of a list and a form may ask for fewer; the kit's drop-downs, the labelled
// one and a plain box in a sheet, open as many rows as their entries and the screen allow,
// whether the list opens by a click, by the keyboard or from code.
TEST(KitDropdown, AnOpenListIsAsLongAsItsEntriesAndTheScreenAllow) {
    kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
    const struct {
        const char* name;
        int entries;
        int ownCap; // what the form set itself, 0 for nothing
        bool labelled;
    } cases[] = {{"20 entries, plain box", 20, 0, false},
                 {"20 entries, labelled", 20, 0, true},
                 {"a form's own cap of 5", 20, 5, false},
                 {"more entries than fit", 200, 0, true},
                 {"three entries", 3, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QComboBox* box = nullptr;
        if (c.labelled) {
            auto* dropdown = new KitDropdown(QStringLiteral("الصنف"), &window);
            for (int i = 0; i < c.entries; ++i)
                dropdown->addEntry(QStringLiteral("صنف %1").arg(i + 1), i);
            column->addWidget(dropdown);
            box = dropdown->comboBox();
        } else {
            box = new QComboBox(&window);
            for (int i = 0; i < c.entries; ++i)
                box->addItem(QStringLiteral("صنف %1").arg(i + 1));
            column->addWidget(box);
        }
        column->addStretch(1);
        kittest::render(&window, QSize(480, 620));
        if (c.ownCap)
            box->setMaxVisibleItems(c.ownCap);
        EXPECT_EQ(shortOpenList(box), QString());
        // Opened by a click and by the keyboard, after the form set its own cap again.
        if (c.ownCap)
            box->setMaxVisibleItems(c.ownCap);
        QTest::mouseClick(box, Qt::LeftButton);
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(view->isVisible());
        const int row = view->visualRect(box->model()->index(0, 0)).height();
        ASSERT_GT(row, 0);
        const int shown = view->viewport()->height() / row;
        EXPECT_GE(shown, qMin(c.entries, 11)) << "rows shown";
        box->hidePopup();
        if (c.ownCap)
            box->setMaxVisibleItems(c.ownCap);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_F4);
        ASSERT_TRUE(view->isVisible());
        EXPECT_EQ(view->viewport()->height() / row, shown);
        box->hidePopup();
    }
}

} // namespace
