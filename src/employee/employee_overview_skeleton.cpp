/*
 * Builds the placeholder column shown while the overview loads: a pair of equal blocks, a wide
 * block, a profile card, a heading bar, then a wide block and a second pair, all laid out once in
 * the constructor.
 */
#include "employee/employee_overview_skeleton.h"

#include "design_system/glass_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The row is returned without a parent, so the caller must add it to a widget's layout, which then
// owns it.
QWidget* pair(int height) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new SkeletonBlock(height));
    layout->addWidget(new SkeletonBlock(height));
    return row;
}

} // namespace

EmployeeOverviewSkeleton::EmployeeOverviewSkeleton(QWidget* parent)
    : ShimmerSkeleton(parent) {
    setObjectName(QStringLiteral("EmployeeOverviewSkeleton"));
    // A stand-in while the overview loads never makes the window taller: it is cut instead.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    column->addWidget(pair(72));
    column->addWidget(new SkeletonBlock(96));

    auto* profile = new GlassCard;
    auto* profileRow = new QHBoxLayout(profile);
    auto* avatar = new SkeletonBlock(56, -1);
    // As wide as it is high, so the avatar's block is square.
    avatar->setBlockWidth(56);
    profileRow->addWidget(avatar);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    for (int width : {180, 140, 100}) {
        auto* line = new SkeletonBlock(12);
        line->setBlockWidth(width);
        lines->addWidget(line);
    }
    profileRow->addLayout(lines, 1);
    column->addWidget(profile);

    auto* heading = new SkeletonBlock(18);
    heading->setBlockWidth(120);
    column->addWidget(heading);
    column->addWidget(new SkeletonBlock(96));
    column->addWidget(pair(72));
    // Takes the surplus height, so the blocks stay at the top instead of spreading apart.
    column->addStretch(1);
}
