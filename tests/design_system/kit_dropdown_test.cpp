// The kit's labelled drop-down.
#include "design_system/kit_dropdown.h"
#include "kit_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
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
