// The kit's labelled drop-down.
#include "design_system/kit_dropdown.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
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
