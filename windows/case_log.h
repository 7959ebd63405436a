// The output of the comparison program: one line per case on stdout, the
// same bytes on every platform, and a count of failed self-checks.
#ifndef NVORIENT_WINDOWS_CASE_LOG_H
#define NVORIENT_WINDOWS_CASE_LOG_H

#include <cstddef>
#include <cstdint>
#include <string>

// 64-bit FNV-1a over byte ranges: a fingerprint of pixels that is the same
// wherever it is computed.
class PixelHash {
public:
    void Add(const void *pData, size_t nBytes);
    void AddByte(uint8_t b);
    std::string Text() const; // 16 lower-case hex digits
private:
    uint64_t m_nState = 14695981039346656037ull;
};

class CaseLog {
public:
    // Sets stdout to binary mode on Windows, so lines end in "\n" alone.
    CaseLog();
    void Line(const std::string &text);
    // A self-check that failed: it is shown in the case's line and counted.
    void CountFailure() { ++m_nFailures; }
    int Cases() const { return m_nCases; }
    int Failures() const { return m_nFailures; }
private:
    int m_nCases = 0;
    int m_nFailures = 0;
};

// Decimal text of any integer, with no help from printf (whose formats
// differ between C runtimes).
std::string Num(int64_t n);

#endif
