// Formatting of nvorient's results.
#include "report.h"

#include "decide.h"

#include <algorithm>
#include <cstdio>

namespace nvcli {

namespace {

// The format must hold a single floating-point conversion. Output longer than 63 characters is cut
// by snprintf, not overrun. Scores and the JSON fields paste the result in bare, so it has to be a
// finite number written with a dot.
std::string Number(double v, const char *format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string Scores(const double s[4]) {
    std::string out = "[";
    for (int i = 0; i < 4; ++i) {
        if (i) out += ", ";
        out += Number(s[i], "%.2f");
    }
    return out + "]";
}

// Gives the length in bytes of the well-formed UTF-8 sequence that starts at i, or 0 when there is
// none; i must be below s.size(). IsUtf8 and JsonString both step by it, so a name gets a file_hex
// exactly when JsonString replaces a byte of it.
size_t Utf8Length(const std::string &s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    const size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
    // This test comes before the loop reads ahead: a sequence cut off by the end of the string
    // gives 0 here.
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    // The second byte alone settles these cases: E0 9F BF would be U+07FF, which fits in two
    // bytes, ED A0 80 is U+D800, and F4 90 80 80 is U+110000.
    if ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0) ||
        (c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))
        return 0; // overlong, a surrogate, past U+10FFFF
    return n;
}

} // namespace

bool IsUtf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string JsonFileField(const std::string &file) {
    std::string out = "\"file\": " + JsonString(file);
    if (IsUtf8(file)) return out;
    static const char kHex[] = "0123456789abcdef";
    out += ", \"file_hex\": \"";
    for (unsigned char c : file) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out + "\"";
}

std::string JsonString(const std::string &text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t n = Utf8Length(text, i);
            if (n == 0) {
                out += "\\ufffd"; // a byte that is not UTF-8
                // Only the bad byte is skipped, so reading resumes at the next one: C3 41 becomes
                // the replacement followed by A, and the A is not lost.
                ++i;
            } else {
                out.append(text, i, n);
                i += n;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string TextLine(const std::string &file, int page, int pageCount, const PageResult &result) {
    std::string line = file + ": ";
    if (pageCount > 1) line += "page " + std::to_string(page) + ": ";
    // Order matters: decided answers go first, so the votes branch sees only undecided ones and
    // the next takes what is left of status 0. Orientation 3 prints as 270 degrees.
    if (result.status == 0 && result.decided)
        line += "orientation " + std::to_string(result.orientation) + " (" +
                std::to_string(90 * result.orientation) + " degrees), status 0";
    else if (result.status == 0 && result.decidedBy == DecidedBy::kVotes)
        line += "undecided (most votes: orientation " + std::to_string(result.orientation) +
                "), status 0";
    else if (result.status == 0)
        line += "undecided, status 0";
    else
        line += "no orientation found, status " + std::to_string(result.status);
    return line + "\n";
}

// The result must already be in the file's pixels, as InFilePixels makes it: reduction is printed
// here and scales nothing.
std::string JsonLine(const std::string &file, int page, const PageResult &result,
                     const char *dpiFrom, int reduction) {
    std::string out = "{" + JsonFileField(file) + ", \"page\": " + std::to_string(page);
    // Status alone chooses between numbers and null, so an undecided page still prints the
    // orientation it has, and the decided field tells the two apart.
    if (result.status == 0)
        out += ", \"orientation\": " + std::to_string(result.orientation) +
               ", \"degrees\": " + std::to_string(90 * result.orientation);
    else
        out += ", \"orientation\": null, \"degrees\": null";
    out += ", \"status\": " + std::to_string(result.status) + ", \"decided_by\": " +
           (result.status == 0 ? JsonString(DecidedByName(result.decidedBy)) : std::string("null")) +
           ", \"decided\": " + (result.decided ? "true" : "false") +
           ", \"confidence\": " + Number(result.confidence, "%.3f") + ", \"votes\": [";
    // A flag, not the index, places the commas, because tests without a vote are skipped: with
    // votes at indexes 1 and 3 a single comma is written.
    bool first = true;
    for (const SampleTest &t : result.tests) {
        if (!t.vote) continue;
        if (!first) out += ", ";
        out += Scores(t.scores);
        first = false;
    }
    // A null dpiFrom drops its field; other text goes in unescaped, so it must need no escaping. A
    // retryReduction of 0 prints retry as null, and a retry at full size still shows because it
    // carries 1. Own is what remains of seconds after reading and layout, held at 0 or more: 1.0
    // less 0.7 and 0.2 prints 0.100.
    out += "], \"seconds\": " + Number(result.seconds, "%.3f") +
           ", \"readings\": " + std::to_string(result.readings) +
           ", \"dpi\": " + std::to_string(result.dpi) +
           (dpiFrom ? std::string(", \"dpi_from\": \"") + dpiFrom + "\"" : std::string()) +
           ", \"reduction\": " + std::to_string(reduction) +
           ", \"retry\": " +
           (result.retryReduction > 0
                ? "{\"turn\": " + std::to_string(result.retryTurn) +
                      ", \"reduction\": " + std::to_string(result.retryReduction) +
                      ", \"negative\": " + (result.retryNegative ? "true" : "false") +
                      ", \"negative_of\": " +
                      (!result.retryNegative      ? "null"
                       : result.retryNegativeGrey ? "\"grey\""
                                                  : "\"binary\"") +
                      ", \"grey\": " +
                      (result.retryGrey == RetryGrey::kLeastChannel ? "\"least channel\""
                                                                    : "\"luminance\"") +
                      ", \"panel\": " +
                      (result.retryPanel ? "[" + std::to_string(result.panel.left) + ", " +
                                               std::to_string(result.panel.top) + ", " +
                                               std::to_string(result.panel.right) + ", " +
                                               std::to_string(result.panel.bottom) + "]"
                                         : std::string("null")) +
                      "}"
                : std::string("null")) +
           ", \"enlarged\": " + (result.enlarged ? "true" : "false") +
           ", \"timings\": {\"decode\": " +
           Number(result.decodeSeconds, "%.3f") + ", \"binarise\": " +
           Number(result.binariseSeconds, "%.3f") + ", \"read\": " +
           Number(result.readSeconds, "%.3f") + ", \"layout\": " +
           Number(result.layoutSeconds, "%.3f") + ", \"own\": " +
           Number(std::max(0.0, result.seconds - result.readSeconds - result.layoutSeconds), "%.3f") + "}" +
           ", \"samples\": [";
    for (size_t i = 0; i < result.tests.size(); ++i) {
        const SampleTest &t = result.tests[i];
        if (i) out += ", ";
        out += "{\"scores\": " + Scores(t.scores) + ", \"vote\": " + (t.vote ? "true" : "false") +
               ", \"layout\": " + (t.layoutItem ? "true" : "false") + ", \"rect\": ";
        // Null keeps a test without a known place apart from one whose rectangle starts at 0, 0.
        if (t.located)
            out += "[" + std::to_string(t.rect.left) + ", " + std::to_string(t.rect.top) + ", " +
                   std::to_string(t.rect.right) + ", " + std::to_string(t.rect.bottom) + "]";
        else
            out += "null";
        out += ", \"foreign\": [";
        // One triple for each quarter turn k, in the same order as the scores: foreign, symbols
        // and foreignConfidence.
        for (int32_t k = 0; k < 4; ++k)
            out += (k ? ", [" : "[") + std::to_string(t.foreign[k]) + ", " +
                   std::to_string(t.symbols[k]) + ", " + Number(t.foreignConfidence[k], "%.1f") + "]";
        out += "], \"latin_run\": ";
        out += LatinRun(t) ? "true" : "false";
        out += ", \"bar_reading\": ";
        out += BarReading(t) ? "true}" : "false}";
    }
    return out + "]}\n";
}

std::string JsonErrorLine(const std::string &file, const std::string &message, int page) {
    return "{" + JsonFileField(file) +
           (page > 0 ? ", \"page\": " + std::to_string(page) : std::string()) +
           ", \"error\": " + JsonString(message) + "}\n";
}

} // namespace nvcli
