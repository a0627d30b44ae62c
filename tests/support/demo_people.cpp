/*
 * Holds the demo's people, branches and roles in function-local static tables and looks entries up
 * by scanning them. demoPeople() assembles its list in steps: positional rows first, then status
 * changes, then contact and pay details matched by id. The tables are handed out by const
 * reference and do not change once built. An unknown key is handled differently by each lookup: a
 * null pointer, a thrown std::logic_error, a dash or the key itself.
 */
#include "support/demo_people.h"

#include <stdexcept>
#include <string>

const std::vector<DemoPerson>& demoPeople() {
    // The lambda runs on the first call and its list is kept for the rest of the run. If it
    // throws, the static stays uninitialized and the next call tries again.
    static const std::vector<DemoPerson> people = [] {
        // Fills the leading members of DemoPerson by position, so this list must follow their
        // declaration order. A row that leaves out the last three arguments gets branch 0, which
        // keeps the person off the team board.
        const auto person = [](long id, const char* name, const char* email, const char* role,
                               const char* job, std::vector<long> stores, long branch = 0,
                               int start = 0, int end = 0) {
            DemoPerson p{id, name, email, role, job, std::move(stores), branch, start, end};
            return p;
        };
        std::vector<DemoPerson> list = {
            person(13, "ليلى المالكة", "owner@demo.kavlora.test", "owner", "مالكة المتجر", {1, 2}),
            person(31, "Omar Haddad", "omar@demo.kavlora.test", "manager", "مدير الصالة", {1}, 1, 9,
                   17),
            person(11, "سلمى الموظفة", "staff@demo.kavlora.test", "staff", "باريستا", {1}, 1, 8,
                   16),
            person(32, "نور الهدى", "noor@demo.kavlora.test", "supervisor", "مشرفة الوردية", {1}, 2,
                   14, 23),
            person(33, "Ali Kareem", "ali@demo.kavlora.test", "cashier", "كاشير", {1}, 1, 9, 17),
            person(34, "زينب عباس", "zainab@demo.kavlora.test", "kitchen", "طاهية", {1}, 1, 7, 15),
            person(35, "Hassan Jaber", "hassan@demo.kavlora.test", "commissary_officer",
                   "مسؤول بيت التجهيز", {1, 2}, 2, 8, 16),
            person(14, "كرار مسؤول العهدة", "commissary@demo.kavlora.test", "commissary_officer",
                   "مسؤول العهدة", {1}, 1, 12, 20),
            person(15, "حيدر السائق", "driver@demo.kavlora.test", "driver", "سائق", {1}, 2, 16, 24),
            person(16, "حسن مدير الفرع", "lead@demo.kavlora.test", "manager", "مدير الفرع", {1}, 2,
                   9, 17),
            person(36, "مصطفى كريم", "mustafa@demo.kavlora.test", "driver", "سائق التوصيل", {2}, 21,
                   10, 18),
            person(37, "Rana Salim", "rana@demo.kavlora.test", "branch_receiver", "", {2}, 21, 8,
                   16),
            person(38, "يوسف علي", "yousef@demo.kavlora.test", "employee", "مساعد مطبخ", {2}),
            person(39, "Karim Nasser", "karim@demo.kavlora.test", "cashier", "", {1}),
            person(40, "هدى سامي", "huda@demo.kavlora.test", "kitchen", "", {2}),
        };
        // Throws on an unknown id, so a mistyped one below fails at once instead of being skipped.
        // demoPerson() cannot be used here: it calls demoPeople(), whose static is still being
        // initialized.
        const auto at = [&list](long id) -> DemoPerson& {
            for (DemoPerson& p : list)
                if (p.id == id)
                    return p;
            throw std::logic_error("no demo person " + std::to_string(id));
        };
        // Covers the status combinations: 38 is inactive but not trashed, 39 is trashed while
        // still active, and 40 is both.
        at(38).active = false;
        at(39).trashedAt = "2026-11-20T12:00:00Z";
        at(40).active = false;
        at(40).trashedAt = "2026-12-02T08:30:00Z";
        // Phone, salary and start date: id, phone, salary, joined.
        const struct {
            long id;
            const char* phone;
            long salary;
            const char* joined;
        } records[] = {
            {13, "0790000013", 0, "2023-01-15"},
            {31, "+964 770 123 4501", 1250000, "2024-02-01"},
            {11, "0790000011", 750000, "2025-03-01"},
            {32, "0771 222 3344", 900000, ""},
            {33, "0782 555 0101", 650000, ""},
            {34, "", 820000, ""},
            {35, "", 1000000, ""},
            {14, "0770 140 0014", 950000, ""},
            {15, "0750 150 0015", 700000, ""},
            {16, "0780 160 0016", 1150000, "2023-09-01"},
            {36, "0750 111 2233", 0, ""},
            {37, "", 700000, ""},
            {39, "", 600000, ""},
        };
        // 38 and 40 have no record, so they keep the defaults: no phone, salary 0 and no start
        // date.
        for (const auto& r : records) {
            at(r.id).phone = r.phone;
            at(r.id).salary = r.salary;
            at(r.id).joinedAt = r.joined;
        }
        return list;
    }();
    return people;
}

// Inactive and trashed people are found too; callers that must leave them out check the flags
// themselves. The pointer refers to the static list, so it can be kept.
const DemoPerson* demoPerson(long id) {
    for (const DemoPerson& person : demoPeople())
        if (person.id == id)
            return &person;
    return nullptr;
}

const char* demoPersonName(long id) {
    const DemoPerson* person = demoPerson(id);
    if (!person)
        throw std::logic_error("no demo person " + std::to_string(id));
    return person->name;
}

// Goes by the store list alone. Person 13 has branch 0 and still counts as working in stores 1 and
// 2.
bool demoPersonIn(const DemoPerson& person, long store) {
    for (long id : person.stores)
        if (id == store)
            return true;
    return false;
}

// Branch ids are unique across the stores, which lets demoBranchName() look one up without a
// store.
const std::vector<DemoBranch>& demoBranches() {
    static const std::vector<DemoBranch> branches = {
        {1, 1, "الفرع الرئيسي"}, {2, 1, "فرع المنصور"}, {21, 2, "فرع الكرادة"}};
    return branches;
}

// Unknown ids, including the 0 of someone without a shift, give a dash instead of an error.
const char* demoBranchName(long id) {
    for (const DemoBranch& branch : demoBranches())
        if (branch.id == id)
            return branch.name;
    return "—";
}

const std::vector<DemoRole>& demoRoles() {
    static const std::vector<DemoRole> roles = {
        {"manager", "مدير"},
        {"supervisor", "مشرف"},
        {"cashier", "كاشير"},
        {"kitchen", "مطبخ"},
        {"commissary_officer", "مسؤول بيت التجهيز"},
        {"driver", "سائق"},
        {"branch_receiver", "مستلم الفرع"},
        {"employee", "موظف"},
    };
    return roles;
}

std::string demoRoleLabel(const std::string& key) {
    // "owner" and "staff" are answered here because demoRoles() does not list them; otherwise they
    // would fall through and be shown as raw keys.
    if (key == "owner")
        return "مالك";
    if (key == "staff")
        return "موظف";
    for (const DemoRole& role : demoRoles())
        if (key == role.key)
            return role.name;
    return key;
}
