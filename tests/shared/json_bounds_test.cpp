#include "shared/errors.h"
#include "shared/json.h"
#include "shared/whole_numbers.h"
#include "support/error_of.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

QByteArray nested(int levels, const QByteArray& open = "[", const QByteArray& close = "]",
                  const QByteArray& inside = "0") {
    return open.repeated(levels) + inside + close.repeated(levels);
}

QByteArray objectsNested(int levels) {
    QByteArray text;
    for (int n = 0; n < levels; ++n)
        text += "{\"k\":";
    return text + "0" + QByteArray("}").repeated(levels);
}

} // namespace

TEST(JsonParse, NestingPastTheBoundRefusesTheWholeText) {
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
        const std::optional<Json> value = json::tryParse(c.text);
        EXPECT_EQ(value.has_value(), c.reads);
        if (c.reads)
            EXPECT_EQ(value->dump(), nlohmann::json::parse(c.text.toStdString()).dump());
        EXPECT_EQ(errorOf<FormatError>([&] { json::parse(c.text, QStringLiteral("Bad.")); }),
                  c.reads ? QStringLiteral("<not raised>") : QStringLiteral("Bad."));
    }
}

TEST(JsonParse, ManyMembersReadInOrderWithTheLastOfADuplicate) {
    QByteArray text("{");
    for (int n = 0; n < 100000; ++n)
        text += "\"k" + QByteArray::number(n) + "\":" + QByteArray::number(n) + ',';
    text += "\"k5\":\"again\",\"k99999\":null}";
    const Json object = json::parse(text);
    ASSERT_EQ(object.size(), 100000u);
    EXPECT_EQ(object.begin().key(), "k0");
    EXPECT_EQ((--object.end()).key(), "k99999");
    EXPECT_EQ(std::next(object.begin(), 5).key(), "k5");
    EXPECT_EQ(object["k5"], "again");
    EXPECT_EQ(object["k99999"], nullptr);
    EXPECT_EQ(object["k77777"], 77777);
    EXPECT_EQ(json::integer(object, "k12345"), 12345);
    EXPECT_FALSE(object.contains("k100000"));
}

// The object keeps ordered_json's results: the same steps on both give the same text.
TEST(JsonParse, ObjectsBehaveAsOrderedJsonAtEverySize) {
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
    for (const int size : {3, 15, 16, 17, 40}) {
        std::string text = "{";
        for (int n = 0; n < size; ++n)
            text += "\"k" + std::to_string(n) + "\":" + std::to_string(n) + ",";
        text += "\"k0\":\"dup\"}";
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(size) + " members: " + step.name);
            Json mine = json::parse(QByteArray::fromStdString(text));
            nlohmann::ordered_json theirs = nlohmann::ordered_json::parse(text);
            step.mine(mine);
            step.theirs(theirs);
            EXPECT_EQ(mine.dump(), theirs.dump());
            // Every key still finds its own member.
            for (auto it = theirs.begin(); it != theirs.end(); ++it)
                EXPECT_EQ(mine.at(it.key()).dump(), it.value().dump()) << it.key();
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
        if (!value.is_null())
            EXPECT_EQ(errorOf<TypeError>(
                          [&] { json::optionalInteger(object, "id", QStringLiteral("R")); }),
                      c.value ? QStringLiteral("<not raised>")
                              : QStringLiteral("R: \"id\" is not an integer."));
    }
}

TEST(JsonWholeNumbers, SumsAreExactPastTheSignedRange) {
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
