/*
 * Parses a JSON document by recursive descent into the Json tree declared in the header. A Reader
 * holds a reference to the text, one byte offset that only moves forward, and the first failure's
 * reason and offset. Each read method returns false on failure, and its callers pass that false up
 * unchanged, so the reason reported is the innermost one. parseJson builds a fresh Reader for each
 * call. Json's operator[] returns a reference to one shared null value when a key is missing.
 */
#include "tests/support/json.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace fixture {

namespace {

// Depth 0 is the top value, so 64 containers may nest and the 65th opening bracket is refused.
constexpr int kMaxDepth = 64;

class Reader {
public:
    // Only a reference is kept, so the document must outlive the Reader; parseJson's temporary
    // Reader meets this.
    explicit Reader(const std::string& document) : text_(document) {}

    std::optional<Json> document(std::string* error) {
        Json value;
        skipSpace();
        bool ok = readValue(value, 0);
        if (ok) {
            skipSpace();
            // Whitespace may follow the value, but nothing else may: "1 2" fails here at byte 2.
            ok = at_ == text_.size() || fail("text after the document");
        }
        if (!ok) {
            if (error != nullptr) *error = why_ + " at byte " + std::to_string(failedAt_);
            return std::nullopt;
        }
        return value;
    }

private:
    // Keeps only the first reason and offset. For example, when a key string fails as "not UTF-8",
    // the later fail("not a key") in readObject leaves that reason in place.
    bool fail(const char* why) {
        if (why_.empty()) {
            why_ = why;
            failedAt_ = at_;
        }
        return false;
    }

    bool more() const { return at_ < text_.size(); }
    // Yields 0 past the end, which matches no expected byte, so truncated text fails wherever the
    // next byte was required.
    unsigned char peek() const { return more() ? static_cast<unsigned char>(text_[at_]) : 0; }

    void skipSpace() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }

    bool literal(const char* word) {
        for (const char* p = word; *p != '\0'; ++p, ++at_) {
            // at_ advances only past matching bytes, so the error offset points at the mismatch:
            // "tru" fails at byte 3.
            if (peek() != static_cast<unsigned char>(*p)) return fail("not a value");
        }
        return true;
    }

    bool readValue(Json& value, int depth) {
        // `depth` containers hold this value.
        const bool container = peek() == '{' || peek() == '[';
        // Only containers count toward the depth limit; scalars need no recursion.
        if (container && depth >= kMaxDepth) return fail("nested too deep");
        switch (peek()) {
            case '{':
                return readObject(value, depth);
            case '[':
                return readArray(value, depth);
            case '"':
                value.type = Json::Type::kString;
                return readString(value.text);
            case 't':
                value.type = Json::Type::kBool;
                value.boolean = true;
                return literal("true");
            case 'f':
                value.type = Json::Type::kBool;
                // boolean is left at its default false.
                return literal("false");
            case 'n':
                value.type = Json::Type::kNull;
                return literal("null");
            default:
                // Any other leading byte also lands here, so "x" is reported as "no digit".
                return readNumber(value);
        }
    }

    bool readObject(Json& value, int depth) {
        value.type = Json::Type::kObject;
        ++at_;
        skipSpace();
        if (peek() == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            std::string key;
            if (peek() != '"' || !readString(key)) return fail("not a key");
            for (const auto& member : value.members) {
                if (member.first == key) return fail("a key twice");
            }
            skipSpace();
            if (peek() != ':') return fail("no colon");
            ++at_;
            skipSpace();
            Json member;
            // Returns plain false so that the nested value's own reason stays recorded.
            if (!readValue(member, depth + 1)) return false;
            value.members.emplace_back(key, std::move(member));
            skipSpace();
            if (peek() == '}') {
                ++at_;
                return true;
            }
            if (peek() != ',') return fail("no comma");
            ++at_;
            skipSpace();
        }
    }

    bool readArray(Json& value, int depth) {
        value.type = Json::Type::kArray;
        ++at_;
        skipSpace();
        if (peek() == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            Json item;
            if (!readValue(item, depth + 1)) return false;
            value.items.push_back(std::move(item));
            skipSpace();
            if (peek() == ']') {
                ++at_;
                return true;
            }
            if (peek() != ',') return fail("no comma");
            ++at_;
            skipSpace();
        }
    }

    bool digits() {
        if (!std::isdigit(peek())) return fail("no digit");
        while (std::isdigit(peek())) ++at_;
        return true;
    }

    bool readNumber(Json& value) {
        value.type = Json::Type::kNumber;
        const std::size_t start = at_;
        if (peek() == '-') ++at_;
        // A leading 0 ends the integer part, so in "01" the '1' is left over and fails later, as
        // "text after the document" or as "no comma".
        if (peek() == '0') {
            ++at_;
        } else if (!digits()) {
            return false;
        }
        if (peek() == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            if (!digits()) return false;
        }
        // Keeps the literal text, such as "-1.5e3", so that no precision is lost.
        value.number = text_.substr(start, at_ - start);
        return true;
    }

    // Receives only scalar values up to 0x10FFFF from readString. For example, U+00E9 becomes 0xC3
    // 0xA9.
    static void putUtf8(std::string& out, std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    bool hex4(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            const unsigned char c = peek();
            if (!std::isxdigit(c)) return fail("not a \\u escape");
            // OR-ing with 0x20 folds 'A'..'F' to lower case before the subtraction.
            value = value << 4 | static_cast<std::uint32_t>(std::isdigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return true;
    }

    // A character of UTF-8 (RFC 3629) copied whole.
    bool utf8Character(std::string& out) {
        const unsigned char lead = peek();
        // 0x80..0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and
        // leads above 0xF4 would go past U+10FFFF. All of them give length 0 and are refused.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        if (length == 0 || at_ + length > text_.size()) return fail("not UTF-8");
        std::uint32_t c = lead & (length == 1 ? 0x7Fu : length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text_[at_ + i]);
            if ((next & 0xC0) != 0x80) return fail("not UTF-8");
            c = c << 6 | (next & 0x3Fu);
        }
        // Refuses overlong encodings: E0 80 80 decodes to 0, which is below the 0x800 minimum for
        // three bytes.
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return fail("not UTF-8");
        out.append(text_, at_, length);
        at_ += length;
        return true;
    }

    bool readString(std::string& out) {
        ++at_;  // the opening quote
        for (;;) {
            if (!more()) return fail("an unterminated string");
            const unsigned char c = peek();
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return fail("a control character in a string");
            if (c != '\\') {
                if (!utf8Character(out)) return false;
                continue;
            }
            ++at_;
            // A backslash at the end of the text reads the 0 from peek and falls through to "an
            // unknown escape".
            const unsigned char escaped = peek();
            ++at_;
            switch (escaped) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t unit = 0;
                    if (!hex4(unit)) return false;
                    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a lone low surrogate");
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (text_.compare(at_, 2, "\\u") != 0) return fail("a lone high surrogate");
                        at_ += 2;
                        if (!hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return fail("a lone high surrogate");
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    putUtf8(out, unit);
                    break;
                }
                default:
                    return fail("an unknown escape");
            }
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
    std::string why_;
    std::size_t failedAt_ = 0;
};

// Default-constructed, so its type is kNull; operator[] hands out references to it for missing
// keys.
const Json kNoValue;

}  // namespace

const Json& Json::operator[](const std::string& key) const {
    for (const auto& member : members) {
        if (member.first == key) return member.second;
    }
    return kNoValue;
}

std::vector<std::string> Json::keys() const {
    std::vector<std::string> names;
    for (const auto& member : members) names.push_back(member.first);
    return names;
}

long long Json::integer() const {
    // Anything with a fraction or an exponent, and any non-number, gives 0. strtoll clamps an
    // out-of-range integer to LLONG_MAX or LLONG_MIN.
    if (type != Type::kNumber || number.find_first_of(".eE") != std::string::npos) return 0;
    return std::strtoll(number.c_str(), nullptr, 10);
}

// No state is kept between calls; *error is written only on failure and only when error is
// non-null.
std::optional<Json> parseJson(const std::string& document, std::string* error) {
    return Reader(document).document(error);
}

}  // namespace fixture
