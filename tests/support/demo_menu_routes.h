#pragma once

#include "support/fake_service.h"

#include <functional>
#include <optional>
#include <string>

// Who may do what in the demo store's menu administration.
struct DemoMenuUser {
    long storeId = 0;
    bool manage = false; // all nine permissions; otherwise products.view and categories.view
};

using DemoMenuLookup = std::function<std::optional<DemoMenuUser>(const std::string& token)>;

// The menu administration for `make demo`, under "admin/menu/": the setup with the
// permissions, categories with product counts and the kitchen stations (one inactive), about
// forty products of store 1 in pages with a search by name (some hidden or unavailable,
// several with sizes and option groups), and the creation, change, hiding and deletion of
// products and categories (with the three ways of handling a category's products), and the
// image library: two pages of images under "/media/" + 40 hex digits + ".webp" (some
// unpublished), uploads listed first, details edits and deletions, all kept for the run. Store 2
// has a small menu of its own. Sessions without a store get 401, writes without the manage
// permissions 403.
void installMenuDemo(FakeService& service, DemoMenuLookup lookup);
