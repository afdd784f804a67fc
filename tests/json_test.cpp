// The tests' JSON reader refuses what RFC 8259 does not allow, so that a
// document the command prints passes only when any reader would take it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/json.h"

namespace {

// Rejected rows are near misses of valid input: trailing commas, leading zeros, duplicate keys,
// lone surrogates and bad UTF-8. The nesting rows show that 64 nested arrays pass while 65 fail.
TEST(JsonReader, TakesWhatTheRfcAllowsAndNothingElse) {
    const struct {
        std::string document;
        bool valid;
    } cases[] = {
        {"{\"a\": [1, -0, 2.5e+3, true, false, null, \"x\"]}\r\n", true},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"", true},
        {"\"\xE3\x83\x87\xF0\x9F\x98\x80\"", true},
        {"", false},
        {"{} {}", false},
        {"{\"a\": 1,}", false},
        {"[1,]", false},
        {"{\"a\": 1, \"a\": 2}", false},
        {"01", false},
        {"-", false},
        {"1.", false},
        {".5", false},
        {"+1", false},
        {"NaN", false},
        {"'a'", false},
        {"\"a\x01\"", false},
        {"\"a\nb\"", false},
        {"\"\\x41\"", false},
        {"\"\\ud800\"", false},
        {"\"\\udc00\"", false},
        {"\"\\ud800\\u0041\"", false},
        {"\"\xFF\"", false},
        {"\"\xC0\x80\"", false},
        {"\"\xED\xA0\x80\"", false},
        {"\"\xF4\x90\x80\x80\"", false},
        {"\"\xE3\x83\"", false},
        {std::string(65, '[') + std::string(65, ']'), false},
        {std::string(64, '[') + std::string(64, ']'), true},
        {"\v1", false},
    };
    for (const auto& c : cases) {
        // Names the failing document in the report.
        SCOPED_TRACE(c.document);
        // An empty result is a refusal, and EXPECT keeps checking the other rows after a mismatch.
        EXPECT_EQ(fixture::parseJson(c.document).has_value(), c.valid);
    }
    const auto value = fixture::parseJson("{\"k\": [\"\\u00e9\\ud83d\\ude00\", 42]}");
    // Stops here if parsing failed, before the dereferences below.
    ASSERT_TRUE(value);
    // The escapes are decoded to UTF-8, and the surrogate pair is joined into one four-byte
    // character.
    EXPECT_EQ((*value)["k"].items.at(0).text, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ((*value)["k"].items.at(1).integer(), 42);
    // Looking up a missing key gives a null value rather than a failure.
    EXPECT_TRUE((*value)["none"].isNull());
}

}  // namespace
