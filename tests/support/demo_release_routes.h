#pragma once

#include "support/fake_service.h"

#include <functional>
#include <string>

// Release management for `make demo`: "admin/releases" (GET, and POST keeping the manifest's
// platforms for the run) for the platform administrator only (403 for anyone else), and the
// chunked uploads "admin/releases/apk" and "admin/releases/windows", assembled into temporary
// files and answered with a "url" on `releaseHost`. Starts with a published release of each
// platform. `isAdministrator` tells whether a bearer token is the administrator's.
void installReleaseDemo(FakeService& service,
                        std::function<bool(const std::string& token)> isAdministrator,
                        std::string releaseHost);
