#pragma once

#include "support/fake_service.h"

// The demo store's menu for `make demo`: "catalog/download" (any bearer token) with Arabic
// names in four categories, and the product images under "/media/".
void installCatalogDemo(FakeService& service);
// The menu as the download answers it (tests).
Json demoCatalogJson();
