/*
 * Tests how JSON texts are read and how whole numbers are taken from them and summed. The parsing
 * tests compare the results with those of the nlohmann library: nesting past the bound is refused,
 * objects keep their member order, and a long text read in parts gives the same value or the same
 * refusal as when read in one go. The number tests cover the edges of the signed 64-bit range,
 * where a value must be refused or a sum must stay exact. The helpers in the two unnamed
 * namespaces build the texts.
 */
#include "shared/errors.h"
#include "shared/json.h"
#include "shared/whole_numbers.h"
#include "support/error_of.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace {

// Puts the given number of brackets around the inside, so nested(2) gives [[0]]. The brackets are
// parameters, with lists as the default.
QByteArray nested(int levels, const QByteArray& open = "[", const QByteArray& close = "]",
                  const QByteArray& inside = "0") {
    return open.repeated(levels) + inside + close.repeated(levels);
}

// The same for objects: two levels give {"k":{"k":0}}. The value at the centre adds no level.
QByteArray objectsNested(int levels) {
    QByteArray text;
    for (int n = 0; n < levels; ++n)
        text += "{\"k\":";
    return text + "0" + QByteArray("}").repeated(levels);
}

} // namespace

TEST(JsonParse, NestingPastTheBoundRefusesTheWholeText) {
    // The cases are built from the constant, so they move along with it. An object around
    // nested(bound - 1) is exactly at the bound, and one around nested(bound) is one past it.
    // Brackets within a text do not count, which makes it matter where a text ends: an escaped
    // quote keeps it open, while an escaped backslash lets the next quote close it.
    const int bound = json::kMaxDepth;
    const struct {
        const char* name;
        QByteArray text;
        bool reads;
    } cases[] = {
        {"lists at the bound", nested(bound), true},
        {"lists one past", nested(bound + 1), false},
        {"objects at the bound", objectsNested(bound), true},
        {"objects one past", objectsNested(bound + 1), false},
        {"mixed at the bound", "{\"a\":" + nested(bound - 1) + "}", true},
        {"one past inside an answer that reads elsewhere", "{\"x\":" + nested(bound) + ",\"y\":0}",
         false},
        {"the crashing answer", "{\"x\":" + nested(60000) + ",\"y\":0}", false},
        {"deep and never closed", QByteArray("[").repeated(200000), false},
        {"brackets in a text do not count", "[\"" + nested(bound * 2) + "\"]", true},
        {"an escaped quote keeps the text open",
         "[\"\\\"" + QByteArray("[").repeated(bound * 2) + "\"]", true},
        {"an escaped backslash ends the text at the quote", "[\"\\\\\"," + nested(bound) + "]",
         false},
        {"many siblings are not depth", "[" + QByteArray("[],").repeated(5000) + "[]]", true},
        {"malformed under the bound", "[1,", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refusing must not itself recurse by depth: the deepest cases have 60,000 and 200,000
        // open brackets.
        const std::optional<Json> value = json::tryParse(c.text);
        EXPECT_EQ(value.has_value(), c.reads);
        // nlohmann::json sorts its keys, but the texts that read here have at most one key per
        // object, so the order cannot make the dumps differ.
        if (c.reads)
            EXPECT_EQ(value->dump(), nlohmann::json::parse(c.text.toStdString()).dump());
        // The throwing variant has to refuse the same texts, and with the caller's message instead
        // of the parser's own.
        EXPECT_EQ(errorOf<FormatError>([&] { json::parse(c.text, QStringLiteral("Bad.")); }),
                  c.reads ? QStringLiteral("<not raised>") : QStringLiteral("Bad."));
    }
}

TEST(JsonParse, ManyMembersReadInOrderWithTheLastOfADuplicate) {
    QByteArray text("{");
    for (int n = 0; n < 100000; ++n)
        text += "\"k" + QByteArray::number(n) + "\":" + QByteArray::number(n) + ',';
    // Both keys exist already, so the object keeps 100,000 members and only the two values change.
    text += "\"k5\":\"again\",\"k99999\":null}";
    const Json object = json::parse(text);
    ASSERT_EQ(object.size(), 100000u);
    EXPECT_EQ(object.begin().key(), "k0");
    EXPECT_EQ((--object.end()).key(), "k99999");
    // A repeated key stays at its first place: had k5 moved to the end, k6 would stand here.
    EXPECT_EQ(std::next(object.begin(), 5).key(), "k5");
    EXPECT_EQ(object["k5"], "again");
    EXPECT_EQ(object["k99999"], nullptr);
    // Looks up a key far from both ends of the object; the value equals the number in the key, so
    // a wrong member would be noticed.
    EXPECT_EQ(object["k77777"], 77777);
    EXPECT_EQ(json::integer(object, "k12345"), 12345);
    EXPECT_FALSE(object.contains("k100000"));
}

// The object keeps ordered_json's results: the same steps on both give the same text.
TEST(JsonParse, ObjectsBehaveAsOrderedJsonAtEverySize) {
    // Each step comes twice, once per type, because the two objects have different types; both
    // versions have to be kept the same when a step is changed.
    const struct {
        const char* name;
        std::function<void(Json&)> mine;
        std::function<void(nlohmann::ordered_json&)> theirs;
    } steps[] = {
        {"set a new key", [](Json& j) { j["new"] = 1; },
         [](nlohmann::ordered_json& j) { j["new"] = 1; }},
        {"overwrite an early key", [](Json& j) { j["k1"] = "x"; },
         [](nlohmann::ordered_json& j) { j["k1"] = "x"; }},
        {"erase a middle key", [](Json& j) { j.erase("k3"); },
         [](nlohmann::ordered_json& j) { j.erase("k3"); }},
        {"erase by iterator", [](Json& j) { j.erase(j.begin()); },
         [](nlohmann::ordered_json& j) { j.erase(j.begin()); }},
        {"erase a missing key", [](Json& j) { j.erase("none"); },
         [](nlohmann::ordered_json& j) { j.erase("none"); }},
        {"emplace an existing key", [](Json& j) { j.emplace("k2", 99); },
         [](nlohmann::ordered_json& j) { j.emplace("k2", 99); }},
        {"update from another object",
         [](Json& j) { j.update(Json::parse(R"({"k4":"u","z":1})")); },
         [](nlohmann::ordered_json& j) {
             j.update(nlohmann::ordered_json::parse(R"({"k4":"u","z":1})"));
         }},
        {"read back after an erase",
         [](Json& j) {
             j.erase("k2");
             j["after"] = j.value("k4", Json(-1));
         },
         [](nlohmann::ordered_json& j) {
             j.erase("k2");
             j["after"] = j.value("k4", nlohmann::ordered_json(-1));
         }},
    };
    // The size also decides what a step does. With 3 members, k3 and k4 do not exist: the erase
    // finds nothing, the update adds k4 and value() returns its default of -1.
    for (const int size : {3, 15, 16, 17, 40}) {
        std::string text = "{";
        for (int n = 0; n < size; ++n)
            text += "\"k" + std::to_string(n) + "\":" + std::to_string(n) + ",";
        // Repeats k0 at the end, so each object has been through a duplicate before the step runs:
        // the size stays the same and k0 holds "dup".
        text += "\"k0\":\"dup\"}";
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(size) + " members: " + step.name);
            // Both sides are parsed anew for each step, so no step sees the changes of another.
            Json mine = json::parse(QByteArray::fromStdString(text));
            nlohmann::ordered_json theirs = nlohmann::ordered_json::parse(text);
            step.mine(mine);
            step.theirs(theirs);
            EXPECT_EQ(mine.dump(), theirs.dump());
            // Every key still finds its own member.
            for (auto it = theirs.begin(); it != theirs.end(); ++it)
                EXPECT_EQ(mine.at(it.key()).dump(), it.value().dump()) << it.key();
            // A copy has to compare equal and also answer a lookup by itself, here for a key that
            // is not there.
            const Json copy = mine;
            EXPECT_EQ(copy, mine);
            EXPECT_TRUE(copy.find("none") == copy.end());
        }
    }
}

TEST(JsonWholeNumbers, IntegersOutsideTheSignedRangeAreNotIntegers) {
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"0", 0},
        {"1.0", std::nullopt},
        {"\"7\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Json value = json::parse(QByteArray(c.text));
        EXPECT_EQ(json::wholeNumber(value), c.value);
        const Json object = {{"id", value}};
        EXPECT_EQ(json::integer(object, "id"), c.value);
        // Null is left out because the expectation below would demand an error for it, as it has
        // no value.
        if (!value.is_null())
            EXPECT_EQ(errorOf<TypeError>(
                          [&] { json::optionalInteger(object, "id", QStringLiteral("R")); }),
                      c.value ? QStringLiteral("<not raised>")
                              : QStringLiteral("R: \"id\" is not an integer."));
    }
}

TEST(JsonWholeNumbers, SumsAreExactPastTheSignedRange) {
    // The sums go past these limits on purpose: three times kMax does not even fit an unsigned
    // 64-bit number, so the result is compared as text.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const struct {
        std::initializer_list<qint64> terms;
        const char* text;
    } cases[] = {
        {{}, "0"},
        {{2, 5, 1}, "8"},
        {{-3, 1}, "-2"},
        {{kMax, 1}, "9223372036854775808"},
        {{kMax, kMax, kMax}, "27670116110564327421"},
        {{kMin, -1}, "-9223372036854775809"},
        {{kMin, kMin}, "-18446744073709551616"},
        {{kMax, kMin}, "-1"},
        {{1000000000000000000, -1}, "999999999999999999"},
        {{-1000000000000000000, 1}, "-999999999999999999"},
        {{kMax, 1000000000000000000 - 7}, "10223372036854775800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wholeNumbers::sumText(c.terms), QString::fromLatin1(c.text));
    }
}

namespace {

// What the parser reads from the text in one go: the value, or none.
std::optional<Json> readWhole(const std::string& text) {
    // The false turns exceptions off, so a malformed text comes back as a discarded value, which
    // becomes an empty optional.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string items(int count, const std::function<std::string(int)>& item) {
    std::string text;
    for (int n = 0; n < count; ++n)
        text += (n ? "," : "") + item(n);
    return text;
}

// Items whose texts hold what the scan must not take for structure.
std::string tricky(int n) {
    // The name holds a comma, closing brackets and an escaped quote, and ends in an escaped
    // backslash right before its closing quote. A scan that loses track of the text here would cut
    // the item in the wrong place.
    return "{\"id\":" + std::to_string(n) + R"(,"name":"a,b]c}\"d\\",)" +
           R"("tags":[1,[2,3],{"x":"]"}],"n":null})";
}

void expectReadInPartsAsWhole(const std::string& text) {
    const std::optional<Json> whole = readWhole(text);
    // A part size of one byte allows cuts even in short texts, while 40 bytes puts the cuts
    // elsewhere; neither the part size nor the number of parts may change the result.
    for (const int parts : {2, 3, 4, 7})
        for (const std::size_t partBytes : {std::size_t(1), std::size_t(40)}) {
            SCOPED_TRACE(testing::Message() << parts << " parts of " << partBytes << " bytes");
            const std::optional<Json> read = json::detail::tryParse(text, partBytes, parts);
            // Asserted, since the dump below dereferences the value that was read.
            ASSERT_EQ(read.has_value(), whole.has_value());
            if (whole)
                EXPECT_EQ(read->dump(), whole->dump());
        }
}

} // namespace

TEST(JsonParse, ALongTextReadInPartsIsTheTextReadWhole) {
    // Fifty items make this list the longest one in each text that contains it.
    const std::string list = "[" + items(50, tricky) + "]";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"the outermost list", list},
        {"spaces around the items",
         " [ " + items(20, [](int n) { return " " + tricky(n) + "\n"; }) + " ] "},
        {"a member in the middle", R"({"page":1,"items":)" + list + R"(,"last_page":3})"},
        {"the first member", R"({"items":)" + list + "}"},
        {"an item of the outermost list", "[1," + list + ",\"x\"]"},
        {"the member named twice, then the list", R"({"items":[],"items":)" + list + "}"},
        {"the list, then its name again", R"({"items":)" + list + R"(,"items":[0]})"},
        {"another member named twice", R"({"a":1,"items":)" + list + R"(,"a":2})"},
        {"a deeper list is read whole", R"({"data":{"items":)" + list + "}}"},
        {"lists of the first two levels, the longer one read in parts",
         R"({"few":[1,2],"many":)" + list + R"(,"some":[1,2,3]})"},
        // Malformed: the pieces must fail as the whole does.
        {"an empty item", "[" + items(10, tricky) + ",," + items(10, tricky) + "]"},
        {"a trailing comma", "[" + items(10, tricky) + ",]"},
        {"a leading comma", "[," + items(10, tricky) + "]"},
        {"only commas", "[ , , , ]"},
        {"a missing comma", "[" + items(5, tricky) + " 7," + items(5, tricky) + "]"},
        {"closed with the other bracket", R"({"items":[)" + items(10, tricky) + "}"},
        {"a bracket too many", list + "]"},
        {"text after the value", list + " x"},
        {"a text never closed", "[" + items(10, tricky) + ",\"open," + items(3, tricky) + "]"},
        {"a control character in a text",
         "[" + items(5, tricky) + ",\"a\x01\"," + items(5, tricky) + "]"},
        {"a bad escape", "[" + items(5, tricky) + ",\"\\q\"," + items(5, tricky) + "]"},
        {"an item cut short", "[" + items(5, tricky) + ",{\"a\":}," + items(5, tricky) + "]"},
    };
    // No expected value is written down: whether a text is valid, and what a repeated name ends up
    // as, is decided by reading it whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadInPartsAsWhole(c.text);
    }
    // Too deep inside one item refuses the whole text, as it does when read whole.
    const std::string deep =
        "[" + items(10, tricky) + "," + nested(json::kMaxDepth).toStdString() + "]";
    // The item alone is exactly at the bound, and the list around it adds the level that exceeds
    // it. A part read by itself must therefore still count the level it was cut from.
    EXPECT_FALSE(json::detail::tryParse(deep, 1, 4).has_value());
}

TEST(JsonParse, AnyDamageToALongTextReadsInPartsAsItReadsWhole) {
    // Fixed seed and count: each damaged text is read both ways.
    const std::string clean = R"({"items":[)" + items(12, tricky) + R"(],"page":1})";
    // These are mostly the characters that carry structure, so an insertion is likely to open,
    // close or split something.
    const std::string pieces[] = {",", "[", "]", "{", "}", "\"", "\\", " ", "1", ":", "a", ",,"};
    std::mt19937 random(67);
    for (int round = 0; round < 3000; ++round) {
        std::string text = clean;
        // One or two edits are made, each at a position taken from the current length. The clean
        // text is far longer than two characters, so the length is never zero.
        for (int edits = 1 + int(random() % 2); edits > 0; --edits) {
            const std::size_t at = random() % text.size();
            if (random() % 2)
                text.erase(at, 1);
            else
                text.insert(at, pieces[random() % std::size(pieces)]);
        }
        // Puts the damaged text into the failure message, so it can be turned into a case of its
        // own.
        SCOPED_TRACE(text);
        const std::optional<Json> whole = readWhole(text);
        const std::optional<Json> read = json::detail::tryParse(text, 1, 3);
        // Some damage leaves a valid text, such as a letter added within a name, so both outcomes
        // occur and have to agree.
        ASSERT_EQ(read.has_value(), whole.has_value());
        if (whole)
            ASSERT_EQ(read->dump(), whole->dump());
    }
}
