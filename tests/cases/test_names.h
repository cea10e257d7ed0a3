// The name under which GoogleTest and ctest list a row of a table of cases.
#ifndef TARNWICK_TEST_NAMES_H
#define TARNWICK_TEST_NAMES_H

#include <cctype>
#include <cstdio>
#include <string>

namespace cases {

// Letters and digits as they are, a byte past ASCII as x and its
// hexadecimal code, and every other run of characters as one underscore.
inline std::string TestNameOf(const char* rowName)
{
    std::string name;
    bool gap = false;
    for (const char* c = rowName; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x80 && std::isalnum(byte)) {
            if (gap && !name.empty())
                name += '_';
            name += static_cast<char>(byte);
            gap = false;
        } else if (byte >= 0x80) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", byte);
            if (!name.empty())
                name += '_';
            name += hex;
            gap = true;
        } else {
            gap = true;
        }
    }
    return name;
}

} // namespace cases

#endif
