/*
 * Builds the report: PixelHash folds bytes one at a time into a 64-bit state, so their order
 * matters, and CaseLog writes each finished line to stdout and counts it.
 */
#include "case_log.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

void PixelHash::Add(const void *pData, size_t nBytes)
{
    const uint8_t *p = static_cast<const uint8_t *>(pData);
    for (size_t i = 0; i < nBytes; ++i)
        AddByte(p[i]);
}

void PixelHash::AddByte(uint8_t b)
{
    m_nState = (m_nState ^ b) * 1099511628211ull;
}

std::string PixelHash::Text() const
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // The lowest four bits go last: a state ending in 0x1F gives text ending in "1f".
    for (int i = 0; i < 16; ++i)
        text[15 - i] = kDigits[(m_nState >> (4 * i)) & 0xF];
    return text;
}

CaseLog::CaseLog()
{
#ifdef _WIN32
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void CaseLog::Line(const std::string &text)
{
    ++m_nCases;
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
}

std::string Num(int64_t n)
{
    return std::to_string(static_cast<long long>(n));
}
