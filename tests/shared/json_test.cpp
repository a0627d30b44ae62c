/*
 * Checks the JSON member helpers and the reader built on the same rules, using small literal
 * objects as input. The free functions take the error prefix on every call, while a reader gets it
 * once in its constructor. An absent or null member counts as no value, except for the required
 * id. A value of the wrong kind ends in a TypeError whose text is the prefix, a colon and the
 * reason. The expectations compare that text word for word, so a change of wording in the helpers
 * shows up here.
 */
#include "shared/errors.h"
#include "shared/json.h"
#include "shared/json_reader.h"
#include "support/error_of.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The expected messages below spell this text out again, so both must change together.
const QString kInvalid = QStringLiteral("Invalid test record");

} // namespace

TEST(JsonMembers, PresentTakesNullForAbsent) {
    const Json object = Json::parse(R"({"a":1,"n":null,"s":"x"})");
    // Asserted, since the next line dereferences the pointer.
    ASSERT_NE(json::present(object, "a"), nullptr);
    EXPECT_EQ(*json::present(object, "a"), 1);
    EXPECT_EQ(json::present(object, "n"), nullptr);
    EXPECT_EQ(json::present(object, "missing"), nullptr);
    // An array has no named members, and asking it for one gives null instead of an error.
    EXPECT_EQ(json::present(Json::array(), "a"), nullptr);
}

TEST(JsonMembers, OptionalTextIsNoneWhenAbsentOrNullAndStrictOtherwise) {
    const Json object = Json::parse(R"({"s":"x","e":"","n":null,"i":5,"b":true})");
    EXPECT_EQ(json::optionalText(object, "s", kInvalid), QStringLiteral("x"));
    // An empty text is still a value. QString() equals any empty QString but not an empty
    // optional, so this fails if "" is ever treated as absent.
    EXPECT_EQ(json::optionalText(object, "e", kInvalid), QString());
    EXPECT_EQ(json::optionalText(object, "n", kInvalid), std::nullopt);
    EXPECT_EQ(json::optionalText(object, "missing", kInvalid), std::nullopt);
    EXPECT_EQ(errorOf<TypeError>([&] { json::optionalText(object, "i", kInvalid); }),
              QStringLiteral("Invalid test record: \"i\" is not a text."));
    EXPECT_EQ(errorOf<TypeError>([&] { json::optionalText(object, "b", kInvalid); }),
              QStringLiteral("Invalid test record: \"b\" is not a text."));
}

TEST(JsonMembers, OptionalIntegerTakesWholeNumbersOnly) {
    const Json object = Json::parse(R"({"i":-7,"u":42,"n":null,"f":1.5,"w":2.0,"s":"3"})");
    // The parser keeps -7 as a signed number and 42 as an unsigned one, and both kinds have to
    // pass.
    EXPECT_EQ(json::optionalInteger(object, "i", kInvalid), -7);
    EXPECT_EQ(json::optionalInteger(object, "u", kInvalid), 42);
    EXPECT_EQ(json::optionalInteger(object, "n", kInvalid), std::nullopt);
    EXPECT_EQ(json::optionalInteger(object, "missing", kInvalid), std::nullopt);
    // The stored kind decides, not the value: 2.0 is whole but parsed as a floating-point number,
    // and "3" is a text that is not converted.
    for (const char* key : {"f", "w", "s"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(errorOf<TypeError>([&] { json::optionalInteger(object, key, kInvalid); }),
                  QStringLiteral("Invalid test record: \"%1\" is not an integer.")
                      .arg(QLatin1String(key)));
    }
}

TEST(JsonReader, NamesEveryFailureAfterItsAnswer) {
    // listOf builds each entry through this static fromJson. The reader inside knows only the
    // entry, so a failure names the entry's member "t" and not the list "bad" that holds it.
    struct Entry {
        static Entry fromJson(const Json& json) {
            return {json::Reader(kInvalid).textOr(json, "t")};
        }
        QString t;
    };
    const json::Reader reader(kInvalid);
    // Most members are of the wrong kind for the case that reads them. In "mixed" the empty object
    // comes first and the number 2 second, so the object check has to go past the first entry to
    // fail.
    const Json object = Json::parse(
        R"({"id":null,"s":"x","f":1.5,"t":true,"l":[1],"o":{"k":1},"list":[{"t":"a"}],"mixed":[{},2],"bad":[{"t":5}]})");
    const struct {
        const char* name;
        // Every lambda has its own type; std::function lets them share one column. They capture by
        // reference and run in the loop below, while reader and object still exist.
        std::function<void()> read;
        // The three list modes differ in what they blame: the member inside an entry, an entry, or
        // the list by its name.
        const char* message;
    } cases[] = {
        {"text", [&] { reader.textOr(object, "f"); }, "Invalid test record: \"f\" is not a text."},
        {"integer", [&] { reader.integerOr(object, "f"); },
         "Invalid test record: \"f\" is not an integer."},
        {"flag", [&] { reader.flagOr(object, "s"); }, "Invalid test record: \"s\" is not a flag."},
        {"number", [&] { reader.numberOr(object, "t"); },
         "Invalid test record: \"t\" is not a number."},
        {"null id", [&] { reader.requiredId(object); },
         "Invalid test record: \"id\" is not an integer."},
        {"absent id", [&] { reader.requiredId(Json::object()); },
         "Invalid test record: \"id\" is not an integer."},
        {"kept-out text",
         [&] {
             // "s" holds a text and passes, so the error has to name "t", which holds true.
             reader.checkTexts(object, {"s", "t"});
         },
         "Invalid test record: \"t\" is not a text."},
        {"kept-out integer", [&] { reader.checkIntegers(object, {"s"}); },
         "Invalid test record: \"s\" is not an integer."},
        {"list", [&] { reader.optionalList(object, "o"); },
         "Invalid test record: \"o\" is not a list."},
        {"object", [&] { reader.objectOrEmpty(object, "l"); },
         "Invalid test record: \"l\" is not an object."},
        {"named object", [&] { reader.requireObject(Json::array(), "the answer"); },
         "Invalid test record: the answer is not an object."},
        {"unnamed object", [&] { reader.requireObject(Json::array()); },
         "Invalid test record: not an object."},
        {"entries as they come", [&] { reader.listOf<Entry>(object, "bad"); },
         "Invalid test record: \"t\" is not a text."},
        {"entries as objects",
         [&] { reader.listOf<Entry>(object, "mixed", json::Reader::Entries::Objects); },
         "Invalid test record: an entry is not an object."},
        {"a list of objects",
         [&] { reader.listOf<Entry>(object, "mixed", json::Reader::Entries::ObjectsOfList); },
         "Invalid test record: \"mixed\" is not a list of objects."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf<TypeError>(c.read), QString::fromUtf8(c.message));
    }
}

// The counterpart of the failures above: the same readers given null, absent or fitting members,
// none of which may raise.
TEST(JsonReader, AbsentAndNullTakeTheFallback) {
    const json::Reader reader(kInvalid);
    const Json object = Json::parse(R"({"n":null,"i":3,"r":2.5,"list":[{"t":"a"},{"t":"b"}]})");
    EXPECT_EQ(reader.textOr(object, "n", QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(reader.integerOr(object, "missing", 9), 9);
    EXPECT_TRUE(reader.flagOr(object, "n", true));
    // A number may be written as an integer, so 3 reads as 3.0; the reverse, 1.5 read as an
    // integer, is refused above.
    EXPECT_EQ(reader.numberOr(object, "i"), 3.0);
    EXPECT_EQ(reader.numberOr(object, "r"), 2.5);
    // A null list comes back as a null pointer, whereas a null object comes back as an empty
    // object that can be used directly.
    EXPECT_EQ(reader.optionalList(object, "n"), nullptr);
    EXPECT_TRUE(reader.objectOrEmpty(object, "n").empty());
    EXPECT_EQ(reader.requiredId(Json::parse(R"({"id":7})")), 7);
    struct Entry {
        static Entry fromJson(const Json& json) {
            return {json::Reader(kInvalid).textOr(json, "t")};
        }
        QString t;
    };
    const QList<Entry> entries = reader.listOf<Entry>(object, "list");
    // Asserted, because at(1) needs two entries.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(1).t, QStringLiteral("b"));
    EXPECT_TRUE(reader.listOf<Entry>(object, "n").isEmpty());
}
