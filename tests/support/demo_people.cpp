#include "support/demo_people.h"

#include <stdexcept>
#include <string>

const std::vector<DemoPerson>& demoPeople() {
    static const std::vector<DemoPerson> people = {
        {13, "ليلى المالكة", "owner@demo.kavlora.test", "owner", "مالكة المتجر", {1, 2}},
        {31, "Omar Haddad", "omar@demo.kavlora.test", "manager", "مدير الصالة", {1}, 1, 9, 17},
        {11, "سلمى الموظفة", "staff@demo.kavlora.test", "staff", "باريستا", {1}, 1, 8, 16},
        {32, "نور الهدى", "noor@demo.kavlora.test", "supervisor", "مشرفة الوردية", {1}, 2, 14, 23},
        {33, "Ali Kareem", "ali@demo.kavlora.test", "cashier", "كاشير", {1}, 1, 9, 17},
        {34, "زينب عباس", "zainab@demo.kavlora.test", "kitchen", "طاهية", {1}, 1, 7, 15},
        {35,
         "Hassan Jaber",
         "hassan@demo.kavlora.test",
         "commissary_officer",
         "مسؤول بيت التجهيز",
         {1, 2},
         2,
         8,
         16},
        {14,
         "كرار مسؤول العهدة",
         "commissary@demo.kavlora.test",
         "commissary_officer",
         "مسؤول العهدة",
         {1},
         1,
         12,
         20},
        {15, "حيدر السائق", "driver@demo.kavlora.test", "driver", "سائق", {1}, 2, 16, 24},
        {16, "حسن مدير الفرع", "lead@demo.kavlora.test", "manager", "مدير الفرع", {1}, 2, 9, 17},
        {36, "مصطفى كريم", "mustafa@demo.kavlora.test", "driver", "سائق التوصيل", {2}, 21, 10, 18},
        {37, "Rana Salim", "rana@demo.kavlora.test", "branch_receiver", "", {2}, 21, 8, 16},
        {38, "يوسف علي", "yousef@demo.kavlora.test", "employee", "مساعد مطبخ", {2}, 0, 0, 0, false},
        {39,
         "Karim Nasser",
         "karim@demo.kavlora.test",
         "cashier",
         "",
         {1},
         0,
         0,
         0,
         true,
         "2026-11-20T12:00:00Z"},
        {40,
         "هدى سامي",
         "huda@demo.kavlora.test",
         "kitchen",
         "",
         {2},
         0,
         0,
         0,
         false,
         "2026-12-02T08:30:00Z"},
    };
    return people;
}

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

const std::vector<DemoBranch>& demoBranches() {
    static const std::vector<DemoBranch> branches = {
        {1, 1, "الفرع الرئيسي"}, {2, 1, "فرع المنصور"}, {21, 2, "فرع الكرادة"}};
    return branches;
}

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
    if (key == "owner")
        return "مالك";
    if (key == "staff")
        return "موظف";
    for (const DemoRole& role : demoRoles())
        if (key == role.key)
            return role.name;
    return key;
}
