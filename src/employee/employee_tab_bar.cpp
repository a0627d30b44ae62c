/*
 * Turns the visibility flags into icon pairs and hands the finished tabs to the glass tab bar,
 * which reports taps back through onSelect. The order matches employeeTabs() in the views stack,
 * so an index means the same tab in both; a change to one order must be made in the other too.
 */
#include "employee/employee_tab_bar.h"

EmployeeTabBar::EmployeeTabBar(QWidget* parent)
    : GlassTabBar(parent) {
    setObjectName(QStringLiteral("EmployeeTabBar"));
    connect(this, &GlassTabBar::tabClicked, this, [this](int index) {
        if (args_.onSelect)
            args_.onSelect(index);
    });
}

void EmployeeTabBar::update(Args args) {
    args_ = std::move(args);
    struct Icon {
        const char* outlined;
        const char* filled;
    };
    QList<Icon> icons{{"home", "home_filled"}};
    if (args_.staffTabVisible)
        icons.append(Icon{"group", "group_filled"});
    // The clock's index is the list size just before it is appended: 1 without the staff tab, 2
    // with it.
    const int attendance = int(icons.size());
    icons.append(Icon{"clock", "clock_filled"});
    if (args_.menuTabVisible)
        icons.append(Icon{"restaurant_menu", "restaurant_menu_filled"});
    if (args_.commissaryTabVisible)
        icons.append(Icon{"truck", "truck_filled"});
    icons.append(Icon{"person", "person_filled"});

    QList<GlassTab> tabs;
    for (int i = 0; i < icons.size(); ++i) {
        GlassTab tab;
        tab.iconName = QString::fromLatin1(icons[i].outlined);
        tab.selectedIconName = QString::fromLatin1(icons[i].filled);
        tab.label = i < args_.labels.size() ? args_.labels.at(i) : QString();
        tab.badge = i == attendance ? qMax(0, args_.attendanceBadge) : 0;
        tabs.append(tab);
    }
    setTabs(tabs);
    setCurrentIndex(args_.shownIndex);
}
