// A small JSON reader for checking the command's --json output.
#ifndef NVORIENT_TESTS_CLI_JSON_H
#define NVORIENT_TESTS_CLI_JSON_H

#include <map>
#include <string>
#include <vector>

struct Json {
    enum Type { kNull, kBool, kNumber, kString, kArray, kObject } type = kNull;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Json> array;
    std::map<std::string, Json> object;

    bool Has(const std::string &key) const { return type == kObject && object.count(key) > 0; }
    const Json &operator[](const std::string &key) const { return object.at(key); }
};

// Parses one JSON text (all of it). False on any syntax error, on an object
// that names a member twice, and on text that is not UTF-8 or a \\u escape
// of half a surrogate pair, as strict readers refuse them.
bool ParseJson(const std::string &text, Json *out);

#endif
