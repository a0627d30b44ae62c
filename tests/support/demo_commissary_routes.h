#pragma once

#include "support/demo_employee_routes.h"
#include "support/fake_service.h"

// The commissary for `make demo`: store 1's dashboard (a central kitchen, a warehouse, two
// branches and a vehicle; twenty stock items with units, readings and per-location stock;
// manifests in every status; counters worked out from them), new dispatch manifests (waiting
// for their driver; the goods leave the source), procurements (which raise the location's
// stock), the driver pickup and the branch receipt (each changes what the next dashboard
// shows), conversion rules, prep templates, custody alerts and recent prep batches (a
// recorded batch comes first, a cancelled one reads "cancelled"), the offline sync (which
// applies queued dispatches, procurements, pickups, receipts, prep batches and counts, all or
// none: one it cannot apply refuses the whole sync with 422 and its message), a small .xlsx
// at the daily export link, whose "token" query value must belong to a signed-in session, and
// the items and categories (six default categories and one custom; create, update, and
// deletion of an unused custom category), which the next dashboard shows. Other stores get an
// empty commissary. Calls of unknown sessions are refused with 401; item and category writes
// of drivers with 403.
void installCommissaryDemo(FakeService& service, DemoEmployeeLookup lookup);
