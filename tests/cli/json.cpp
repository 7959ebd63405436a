#include "json.h"

#include <cstdlib>

namespace {

struct Parser {
    const std::string &s;
    size_t i = 0;

    void Space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool Literal(const char *word) {
        const std::string w(word);
        if (s.compare(i, w.size(), w) != 0) return false;
        i += w.size();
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
                    if (i + 4 > s.size()) return false;
                    const long v = std::strtol(s.substr(i, 4).c_str(), nullptr, 16);
                    i += 4;
                    if (v < 0x80) *out += static_cast<char>(v);
                    else *out += '?';
                    break;
                }
                default: return false;
                }
            } else {
                *out += s[i++];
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
                v->object[key] = member;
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
        if (Literal("false")) { v->type = Json::kBool; return true; }
        if (Literal("null")) { v->type = Json::kNull; return true; }
        const char *start = s.c_str() + i;
        char *end = nullptr;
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
    return p.i == text.size();
}
