#pragma once

#include "design_system/glass_tab_bar.h"

#include <functional>

// The workspace's bottom tab bar: one tab per entry of the shell's tab list, the Attendance
// tab with its count badge ("99+" from 100 on).
class EmployeeTabBar : public GlassTabBar {
    Q_OBJECT
public:
    struct Args {
        int shownIndex = 0;
        std::function<void(int)> onSelect;
        QStringList labels;
        bool staffTabVisible = false;
        bool menuTabVisible = false;
        bool commissaryTabVisible = false;
        int attendanceBadge = 0;
    };

    explicit EmployeeTabBar(QWidget* parent = nullptr);
    void update(Args args);

private:
    Args args_;
};
