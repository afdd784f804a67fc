// A strict reader of JSON documents (RFC 8259) for the tests and the fuzz
// harness: it refuses whatever the RFC does not allow and whatever a
// consumer of the document could trip on, and gives the document as a tree
// to compare with what the command printed otherwise.
//
// Refused: anything but one value and whitespace (space, tab, LF, CR);
// bytes that are not UTF-8 (RFC 3629), anywhere; a control character
// (U+0000 to U+001F) in a string; an escape the RFC does not name; a
// surrogate escape that is not half of a pair; a number outside its
// grammar (leading zeros, a lone minus, a trailing point); a key that
// occurs twice in one object; nesting deeper than 64.
#ifndef TESTS_SUPPORT_JSON_H
#define TESTS_SUPPORT_JSON_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct Json {
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
    Type type = Type::kNull;
    bool boolean = false;
    std::string number;  // as written
    std::string text;    // a string, as UTF-8
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;  // in the document's order

    bool isNull() const { return type == Type::kNull; }
    // The member `key` of an object; a null value when there is none.
    const Json& operator[](const std::string& key) const;
    // The keys of an object, in order.
    std::vector<std::string> keys() const;
    // A number that is an integer; 0 for anything else.
    long long integer() const;
};

// Reads `document`. On failure, nothing, and why in `*error` (with the
// byte offset).
std::optional<Json> parseJson(const std::string& document, std::string* error = nullptr);

}  // namespace fixture

#endif
