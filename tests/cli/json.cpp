/*
 * Reads one JSON text by recursive descent into a Json tree and refuses malformed input. ParseJson
 * sets a Parser on the text; Value looks at the next character to pick the kind of value and calls
 * itself for members and items, while String decodes escapes and checks raw bytes as UTF-8. The
 * methods share the index i, which moves past what has been accepted. A false from Value or String
 * ends the whole parse, and the caller's Json may then be partly filled.
 */
#include "json.h"

#include <cctype>
#include <cstdlib>

namespace {

// The length of the UTF-8 sequence at s[i], 0 when it is not one (overlong
// forms, surrogates and code points past U+10FFFF are not).
size_t Utf8Length(const std::string &s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms and 0xF5 upwards would pass U+10FFFF,
    // so these get 0, as do stray continuation bytes such as 0x93.
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;
    // ED A0 80 would decode to 0xD800, the first surrogate, so after 0xED the second byte must
    // stay below 0xA0.
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
    return n;
}

// For v = 0x3042 the three-byte branch gives E3 (0xE0 | 3), 81 (0x80 | 1) and 82 (0x80 | 2).
void AppendUtf8(unsigned long v, std::string *out) {
    if (v < 0x80) {
        *out += static_cast<char>(v);
    } else if (v < 0x800) {
        *out += static_cast<char>(0xC0 | (v >> 6));
        *out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        *out += static_cast<char>(0xE0 | (v >> 12));
        *out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (v >> 18));
        *out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

struct Parser {
    const std::string &s;
    size_t i = 0;

    void Space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    // Moves i only on a match, so Value can try one word after another from the same place.
    bool Literal(const char *word) {
        const std::string w(word);
        if (s.compare(i, w.size(), w) != 0) return false;
        i += w.size();
        return true;
    }
    bool Hex4(unsigned long *v) {
        if (i + 4 > s.size()) return false;
        // The digits are checked first because strtoul would also take a sign, leading spaces or
        // fewer than four digits.
        for (size_t k = 0; k < 4; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(s[i + k]))) return false;
        *v = std::strtoul(s.substr(i, 4).c_str(), nullptr, 16);
        i += 4;
        return true;
    }
    bool String(std::string *out) {
        if (i >= s.size() || s[i] != '"') return false;
        ++i;
        while (i < s.size() && s[i] != '"') {
            if (static_cast<unsigned char>(s[i]) < 0x20) return false;
            if (s[i] == '\\') {
                if (++i >= s.size()) return false;
                const char c = s[i++];
                switch (c) {
                case '"': case '\\': case '/': *out += c; break;
                case 'n': *out += '\n'; break;
                case 't': *out += '\t'; break;
                case 'r': *out += '\r'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'u': {
                    unsigned long v = 0;
                    if (!Hex4(&v)) return false;
                    if (v >= 0xDC00 && v <= 0xDFFF) return false; // a lone low surrogate
                    if (v >= 0xD800 && v <= 0xDBFF) {               // needs its low half
                        unsigned long low = 0;
                        if (s.compare(i, 2, "\\u") != 0) return false;
                        i += 2;
                        if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
                        // For the halves 0xD83D and 0xDE00: 0x3D shifted by 10 gives 0xF400, the
                        // low half adds 0x200, and with 0x10000 the sum is 0x1F600.
                        v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(v, out);
                    break;
                }
                default: return false;
                }
            } else {
                // JSON text is UTF-8: a reader refuses anything else.
                const size_t n = Utf8Length(s, i);
                if (n == 0) return false;
                out->append(s, i, n);
                i += n;
            }
        }
        if (i >= s.size()) return false;
        ++i;
        return true;
    }
    bool Value(Json *v) {
        Space();
        if (i >= s.size()) return false;
        const char c = s[i];
        if (c == '{') {
            v->type = Json::kObject;
            ++i;
            Space();
            // The empty object is settled here, since the loop demands a member each time round;
            // that also refuses {"a":1,}, where no name follows the comma.
            if (i < s.size() && s[i] == '}') { ++i; return true; }
            for (;;) {
                Space();
                std::string key;
                if (!String(&key)) return false;
                Space();
                if (i >= s.size() || s[i] != ':') return false;
                ++i;
                Json member;
                if (!Value(&member)) return false;
                // A name given twice: readers differ on which value wins.
                if (!v->object.emplace(key, member).second) return false;
                Space();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == '}') { ++i; return true; }
                return false;
            }
        }
        if (c == '[') {
            v->type = Json::kArray;
            ++i;
            Space();
            if (i < s.size() && s[i] == ']') { ++i; return true; }
            for (;;) {
                Json item;
                if (!Value(&item)) return false;
                v->array.push_back(item);
                Space();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == ']') { ++i; return true; }
                return false;
            }
        }
        if (c == '"') {
            v->type = Json::kString;
            return String(&v->string);
        }
        if (Literal("true")) { v->type = Json::kBool; v->boolean = true; return true; }
        // boolean is left at its default, so v has to come in as a fresh Json.
        if (Literal("false")) { v->type = Json::kBool; return true; }
        if (Literal("null")) { v->type = Json::kNull; return true; }
        const char *start = s.c_str() + i;
        char *end = nullptr;
        // strtod stops at the first character that is no part of a number, so in [12] i ends on
        // the bracket; end == start means that nothing was read.
        v->number = std::strtod(start, &end);
        if (end == start) return false;
        v->type = Json::kNumber;
        i += static_cast<size_t>(end - start);
        return true;
    }
};

} // namespace

bool ParseJson(const std::string &text, Json *out) {
    Parser p{text};
    if (!p.Value(out)) return false;
    p.Space();
    // Anything but white space after the value is refused: in {} {} i stops at 3 of 5 characters.
    return p.i == text.size();
}
