#pragma once

#include "support/fake_service.h"

// The station part of the demo service for `make demo`: a kiosk's own station (status with
// two branches, registration with a pairing code, approval on the first refresh after the
// registration), the managers' two approved stations, and a fresh offline key for each of
// them. Like the menu download, the routes answer any bearer token: each token has its own
// kiosk station, so a kiosk page opened on a later start works against a restarted service.
void installStationDemo(FakeService& service);

// The demo kiosk account's "user" object, as sign-in and the session check answer it: a
// kiosk that may view the menu.
Json demoKioskUser();
