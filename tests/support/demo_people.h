#pragma once

#include <string>
#include <vector>

// The demo stores' people, one set for every area of the demo service: the staff directory,
// the team board, the approvals center, the attendance reviews and the export name the same
// person by the same id. The store accounts of `make demo` are among them.
struct DemoPerson {
    long id;
    const char* name;
    const char* email;
    const char* role;     // the role key
    const char* jobTitle; // empty: none
    std::vector<long> stores;
    long branch = 0; // the branch of the person's shift on the team board; 0: not on the board
    int start = 0;   // that shift, business clock hours
    int end = 0;
    bool active = true;
    const char* trashedAt = nullptr; // in the staff trash since
    // The record that the directory, the staff card and the person's own My Account show.
    const char* phone = "";    // empty: none
    long salary = 0;           // 0: none
    const char* joinedAt = ""; // YYYY-MM-DD; empty: none
};

struct DemoBranch {
    long id;
    long store;
    const char* name;
};

const std::vector<DemoPerson>& demoPeople();
// The person of `id`; none for an id of no one (a new employee's, a stranger's).
const DemoPerson* demoPerson(long id);
// The name of `id`, which must be one of the demo's people.
const char* demoPersonName(long id);
// Whether the person works in `store`.
bool demoPersonIn(const DemoPerson& person, long store);

// The stores' branches: two of store 1, one of store 2.
const std::vector<DemoBranch>& demoBranches();
const char* demoBranchName(long id);

struct DemoRole {
    const char* key;
    const char* name;
};
// The roles a store's employee may be given, and the label of any role key.
const std::vector<DemoRole>& demoRoles();
std::string demoRoleLabel(const std::string& key);
