#pragma once

// Reaching the pages a workspace opens the way a user does: through Home's quick actions,
// once the overview has drawn the tabs.
#include "employee/employee_shell.h"
#include "employee/employee_views_stack.h"
#include "employee/home_view.h"
#include "employee/quick_actions_bar.h"
#include "shared/json.h"
#include "support/app_harness.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

namespace harness {

inline const std::string kOverviewPath = "/api/v1/employee/overview";

// The least overview the workspace draws its tabs from.
inline Json workspaceOverview(qint64 storeId, qint64 userId) {
    return {{"store", {{"id", storeId}, {"name", "Store " + std::to_string(storeId)}}},
            {"user", {{"id", userId}, {"name", "Lina Saad"}}}};
}

// Home's quick action `name` of `shell` once its tabs show; none when Home has no such pill.
inline ActionPill* homeAction(EmployeeShell* shell, const QString& name) {
    if (!waitUntil([&] { return shell->overview().has_value() && !shell->isLoading(); }))
        return nullptr;
    shell->selectTab(0);
    HomeView* home = nullptr;
    waitUntil([&] {
        home = qobject_cast<HomeView*>(shell->views()->body(EmployeeTab::Home));
        return home && home->quickActions();
    });
    return home && home->quickActions() ? home->quickActions()->pill(name) : nullptr;
}

// Taps Home's quick action `name`; false when there is none.
inline bool tapHomeAction(EmployeeShell* shell, const QString& name) {
    ActionPill* pill = homeAction(shell, name);
    if (!pill)
        return false;
    tap(pill);
    return true;
}

} // namespace harness
