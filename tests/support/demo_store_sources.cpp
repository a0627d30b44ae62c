/*
 * Completes the demo sources and counts a store's people and shifts; without a `day` reader the
 * whole board reader is replaced, `pending` included, so both read the same boards.
 */
#include "support/demo_store_sources.h"

#include "support/demo_staff_routes.h"
#include "support/demo_team_attendance_routes.h"

#include <set>

DemoStoreSources demoSourcesOr(DemoStoreSources given) {
    if (!given.staff)
        given.staff = demoSeededStaff();
    if (!given.boards.day)
        given.boards = demoSeededBoards();
    return given;
}

DemoStoreFigures demoStoreFigures(const DemoStoreSources& sources, long store) {
    DemoStoreFigures figures;
    figures.staff = long(sources.staff(store).size());
    const std::vector<DemoBoardShift> today = sources.boards.day(store, QDate());
    figures.shifts = long(today.size());
    // A person with an extra shift has two rows but counts once.
    std::set<long> onDuty;
    for (const DemoBoardShift& shift : today)
        if (shift.onDuty())
            onDuty.insert(shift.userId);
    figures.onDuty = long(onDuty.size());
    return figures;
}
