#pragma once

#include "design_system/shimmer_skeleton.h"

// The shimmering stand-in for the home tab while the overview loads.
class EmployeeOverviewSkeleton : public ShimmerSkeleton {
    Q_OBJECT
public:
    explicit EmployeeOverviewSkeleton(QWidget* parent = nullptr);
};
