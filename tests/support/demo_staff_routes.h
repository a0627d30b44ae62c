#pragma once

#include "support/demo_employee_routes.h"
#include "support/demo_store_sources.h"
#include "support/fake_service.h"

// The staff directory of the demo stores for `make demo`: about ten employees in several roles
// across the two stores, some with portraits (small PNGs under "/api/"), two in the trash;
// "admin/staff" lists them by store, search and trash, creates employees, moves them to the
// trash and restores them, each change showing in the next list. Only owners, admins,
// managers and platform administrators are served; `lookup` also knows sessions without a
// store (store id 0), which see every store they belong to.
// Returns a reader of each store's people as the directory lists them now (the trash left
// out), which the overview's figures and the attendance export read.
DemoStaffReader installStaffDemo(FakeService& service, DemoEmployeeLookup lookup);

// The directory's people as the demo starts, for routes installed without the directory.
DemoStaffReader demoSeededStaff();
