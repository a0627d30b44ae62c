#pragma once

#include "support/demo_employee_routes.h"
#include "support/fake_service.h"

// The commissary for `make demo`: store 1's dashboard (a central kitchen, a warehouse, two
// branches and a vehicle; twenty stock items with units, readings and per-location stock;
// manifests in every status; counters worked out from them), the driver pickup and the
// branch receipt (each changes what the next dashboard shows), conversion rules, prep
// templates, custody alerts and recent prep batches (a recorded batch comes first, a cancelled
// one reads "cancelled"), the offline sync (which applies queued pickups, receipts and prep
// batches) and a small .xlsx at the daily export link, whose
// "token" query value must belong to a signed-in session. Other stores get an empty
// commissary. Calls of unknown sessions are refused with 401.
void installCommissaryDemo(FakeService& service, DemoEmployeeLookup lookup);
