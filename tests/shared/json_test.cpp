#include "shared/errors.h"
#include "shared/json.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

const QString kInvalid = QStringLiteral("Invalid test record");

} // namespace

TEST(JsonMembers, PresentTakesNullForAbsent) {
    const Json object = Json::parse(R"({"a":1,"n":null,"s":"x"})");
    ASSERT_NE(json::present(object, "a"), nullptr);
    EXPECT_EQ(*json::present(object, "a"), 1);
    EXPECT_EQ(json::present(object, "n"), nullptr);
    EXPECT_EQ(json::present(object, "missing"), nullptr);
    EXPECT_EQ(json::present(Json::array(), "a"), nullptr);
}

TEST(JsonMembers, OptionalTextIsNoneWhenAbsentOrNullAndStrictOtherwise) {
    const Json object = Json::parse(R"({"s":"x","e":"","n":null,"i":5,"b":true})");
    EXPECT_EQ(json::optionalText(object, "s", kInvalid), QStringLiteral("x"));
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
    EXPECT_EQ(json::optionalInteger(object, "i", kInvalid), -7);
    EXPECT_EQ(json::optionalInteger(object, "u", kInvalid), 42);
    EXPECT_EQ(json::optionalInteger(object, "n", kInvalid), std::nullopt);
    EXPECT_EQ(json::optionalInteger(object, "missing", kInvalid), std::nullopt);
    for (const char* key : {"f", "w", "s"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(errorOf<TypeError>([&] { json::optionalInteger(object, key, kInvalid); }),
                  QStringLiteral("Invalid test record: \"%1\" is not an integer.")
                      .arg(QLatin1String(key)));
    }
}
