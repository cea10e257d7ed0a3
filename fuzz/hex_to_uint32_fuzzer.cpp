// Checks HexToUInt32 against an oracle built on the C library's strtoull:
// parse in 64 bits, then apply the 32-bit rules on top (more than 32 bits
// gives 0xFFFFFFFF whatever the sign; otherwise "-" negates modulo 2^32).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "registry_internal.h"

namespace {

uint32_t Oracle(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 16);
    if (end == text)
        return 0; // no digits
    if (errno == ERANGE)
        return 0xFFFFFFFFu; // past even 64 bits
    const char* first = text;
    while (*first == ' ' || (*first >= '\t' && *first <= '\r'))
        ++first;
    const bool negative = *first == '-';
    // strtoull negated the magnitude in 64 bits; undo that to see its size.
    const unsigned long long magnitude = negative ? 0ull - parsed : parsed;
    if (magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    const uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size); // ends at the first NUL
    const uint32_t got = HexToUInt32(text.c_str());
    const uint32_t want = Oracle(text.c_str());
    if (got != want) {
        fprintf(stderr, "HexToUInt32 gives 0x%08X, the oracle 0x%08X\n", got, want);
        abort();
    }
    return 0;
}
