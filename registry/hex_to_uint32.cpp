#include "registry_internal.h"

namespace {

bool IsBlank(char c)
{
    // space, \t \n \v \f \r
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The digit's value, or -1 when c is not a hexadecimal digit.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

extern "C" DWORD HexToUInt32(LPCSTR lpText)
{
    const char* p = lpText;
    while (IsBlank(*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;

    DWORD value = 0;
    bool anyDigit = false;
    bool overflowed = false;
    for (int digit; (digit = HexDigit(*p)) >= 0; ++p) {
        anyDigit = true;
        // Past 0x0FFFFFFF one more digit no longer fits; keep reading to the end.
        if (value > 0x0FFFFFFFu)
            overflowed = true;
        else
            value = value * 16 + static_cast<DWORD>(digit);
    }

    if (!anyDigit)
        return 0;
    if (overflowed)
        return 0xFFFFFFFFu;
    return negative ? 0u - value : value;
}
