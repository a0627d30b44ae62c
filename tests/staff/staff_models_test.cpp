// The staff records as the service sends them.
#include "shared/errors.h"
#include "staff/staff_models.h"

#include <gtest/gtest.h>

namespace {

// The text goes through the real parser first, so a missing key, an explicit null and the
// difference between 1500 and 1500.0 reach fromJson just as a reply would carry them.
StaffMember memberOf(const char* json) {
    return StaffMember::fromJson(Json::parse(json));
}

} // namespace

// A single key is enough for a valid record. Text fields fall back to an empty string, while role
// and commissary_scope fall back to working values that callers can compare against directly.
TEST(StaffRecords, MemberWithOnlyAnIdTakesEveryDefault) {
    const StaffMember m = memberOf(R"({"id":4})");
    EXPECT_EQ(m.id, 4);
    EXPECT_EQ(m.name, QString());
    EXPECT_EQ(m.email, QString());
    EXPECT_EQ(m.role, QStringLiteral("employee"));
    EXPECT_EQ(m.role_label, QString());
    EXPECT_EQ(m.commissary_scope, QStringLiteral("all"));
    // The three actions stand in for a missing key. An empty list that was really sent means no
    // actions and is kept empty, as the next test checks.
    EXPECT_EQ(m.commissary_actions,
              (QStringList{QStringLiteral("dispatch"), QStringLiteral("procure"),
                           QStringLiteral("items_manage")}));
    EXPECT_FALSE(m.is_platform_admin);
    EXPECT_TRUE(m.active);
    EXPECT_FALSE(m.has_portrait);
    EXPECT_FALSE(m.has_id_front);
    EXPECT_FALSE(m.has_id_back);
    // These are optionals, and || asks each one whether it holds a value, not whether its text is
    // empty. A field read as an empty string instead of no value would make the expression true
    // and fail here.
    EXPECT_FALSE(m.phone || m.job_title || m.joined_at || m.portrait_url || m.id_front_url ||
                 m.id_back_url || m.notes || m.deleted_at || m.created_at);
    // No salary is a state of its own, apart from a salary of 0: formattedSalary gives the two
    // different texts.
    EXPECT_FALSE(m.salary);
    EXPECT_TRUE(m.stores.isEmpty());
    EXPECT_FALSE(m.isTrashed());
    // Null is sent for a text, a flag and the role together. None of them may throw, and the role
    // must still land on its default.
    EXPECT_EQ(memberOf(R"({"id":4,"name":null,"active":null,"role":null})").role,
              QStringLiteral("employee"))
        << "null is the same as missing";
}

// Each row sends just the keys it is about, so the id and all other fields run on defaults. The
// checks are lambdas because the rows look at different fields.
TEST(StaffRecords, FieldsAreReadAsSent) {
    struct Case {
        const char* what;
        const char* json;
        std::function<void(const StaffMember&)> check;
    };
    const Case cases[] = {
        {"the portrait flag follows its address", R"({"portrait_url":"/api/p.png"})",
         [](const StaffMember& m) { EXPECT_TRUE(m.has_portrait); }},
        {"the card flags do not", R"({"id_front_url":"/api/f.png","id_back_url":"/api/b.png"})",
         [](const StaffMember& m) {
             // The addresses are sent without their flags. Unlike the portrait, a card address
             // does not turn its flag on, so the flag stays at its default of false.
             EXPECT_FALSE(m.has_id_front);
             EXPECT_FALSE(m.has_id_back);
         }},
        {"an explicit portrait flag wins", R"({"portrait_url":"/api/p.png","has_portrait":false})",
         [](const StaffMember& m) { EXPECT_FALSE(m.has_portrait); }},
        {"an empty action list stays empty", R"({"commissary_actions":[]})",
         [](const StaffMember& m) { EXPECT_TRUE(m.commissary_actions.isEmpty()); }},
        {"actions by their text form", R"({"commissary_actions":["procure",3]})",
         [](const StaffMember& m) {
             // Elements of the list are turned into text, so the number 3 becomes "3". That
             // leniency stops at the elements: a bare string in place of the list throws.
             EXPECT_EQ(m.commissary_actions, (QStringList{"procure", "3"}));
         }},
        {"trash by a non-empty deleted_at", R"({"deleted_at":"2026-01-02"})",
         [](const StaffMember& m) { EXPECT_TRUE(m.isTrashed()); }},
        {"an empty deleted_at is not the trash", R"({"deleted_at":""})",
         [](const StaffMember& m) { EXPECT_FALSE(m.isTrashed()); }},
        {"stores in order", R"({"stores":[{"id":2,"name":"B","active":false},{"id":1}]})",
         [](const StaffMember& m) {
             // The assertion guards the indexing below it. Inside a lambda it returns from the
             // lambda alone, so the remaining rows still run.
             ASSERT_EQ(m.stores.size(), 2);
             EXPECT_EQ(m.stores[0].id, 2);
             EXPECT_FALSE(m.stores[0].active);
             // The second store carries no active key and comes out active, while the first keeps
             // the false it was sent.
             EXPECT_TRUE(m.stores[1].active);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(memberOf(c.json));
    }
}

// One wrong value at any of these depths must throw out of the whole directory, not drop a single
// employee or store. 1500.0 is rejected for salary although it is a whole number, because JSON
// parses it as a floating-point value.
TEST(StaffRecords, ValuesOfAnotherTypeFailTheDirectory) {
    const char* bad[] = {
        R"({"employees":[{"stores":[5]}]})",
        R"({"employees":[{"stores":[{"id":"3"}]}]})",
        R"({"employees":[{"salary":1500.0}]})",
        R"({"employees":[{"salary":"1500"}]})",
        R"({"employees":[{"active":1}]})",
        R"({"employees":[{"commissary_actions":"dispatch"}]})",
        R"({"employees":["x"]})",
        R"({"stores":[{"id":1,"slug":3}]})",
        R"({"counts":{"total":1,"active":"2"}})",
        R"({"counts":[]})",
        R"({"roles":{}})",
    };
    for (const char* json : bad) {
        SCOPED_TRACE(json);
        // The type of the exception matters as well: a parser exception that escaped without being
        // turned into TypeError would fail this line.
        EXPECT_THROW(StaffDirectoryResponse::fromJson(Json::parse(json)), TypeError);
    }
    // The same keys with the right types must pass, otherwise a reader that threw on everything
    // would satisfy the loop above.
    const StaffDirectoryResponse ok = StaffDirectoryResponse::fromJson(Json::parse(
        R"({"stores":[{"id":1,"name":"A","slug":"a"}],"roles":[{"key":"manager","name":"Manager"}],
            "counts":{"total":9,"trashed":2,"active":7,"inactive":0,"platform_admins":1},
            "employees":[{"id":3},{"id":1}]})"));
    EXPECT_EQ(ok.stores.size(), 1);
    EXPECT_EQ(ok.roles[0].key, QStringLiteral("manager"));
    EXPECT_EQ(ok.counts.total, 9);
    EXPECT_EQ(ok.counts.trashed, 2);
    ASSERT_EQ(ok.employees.size(), 2);
    // The ids are sent as 3 and then 1, so sorting by id while reading would show up here.
    EXPECT_EQ(ok.employees[0].id, 3) << "the server's order";
    // An object without any keys is a valid directory: the counts are zero and the lists are
    // empty.
    const StaffDirectoryResponse empty = StaffDirectoryResponse::fromJson(Json::object());
    EXPECT_EQ(empty.counts.total, 0);
    EXPECT_TRUE(empty.employees.isEmpty());
}

// The sign must stay out of the grouping. "-150" has four characters but three digits, so grouping
// the raw text would give "-,150". The smallest qint64 has no positive counterpart in the same
// type, so its digits can't be obtained by simply negating the value.
TEST(StaffRecords, FormattedSalaryGroupsTheDigitsOnly) {
    struct Case {
        std::optional<qint64> salary;
        QString text;
    };
    const Case cases[] = {
        {123, QStringLiteral("123 د.ع")},
        {1234, QStringLiteral("1,234 د.ع")},
        {0, QStringLiteral("0 د.ع")},
        {std::nullopt, QStringLiteral("لم يحدد")},
        {-150, QStringLiteral("-150 د.ع")},
        {-1500, QStringLiteral("-1,500 د.ع")},
        {1500000, QStringLiteral("1,500,000 د.ع")},
        {std::numeric_limits<qint64>::min(), QStringLiteral("-9,223,372,036,854,775,808 د.ع")},
    };
    for (const Case& c : cases) {
        // A record built without JSON is enough, since the text depends on the salary alone in
        // these cases.
        StaffMember m;
        m.salary = c.salary;
        EXPECT_EQ(m.formattedSalary(), c.text);
    }
}
