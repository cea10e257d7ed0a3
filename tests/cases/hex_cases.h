// The conversion of type-4 text, row by row: the host test checks the
// conversion itself, and a Wine test stores every row through the shipped
// Tarnwick.dll and reads it back as a REG_DWORD.
#ifndef TARNWICK_HEX_CASES_H
#define TARNWICK_HEX_CASES_H

#include <cstdint>

namespace cases {

struct HexCase {
    const char* text;
    uint32_t expected;
};

// Each row stands for one rule of the conversion or one of its boundaries.
inline const HexCase kHexCases[] = {
    // hexadecimal, never decimal; both letter cases
    {"10", 0x10},
    {"1A", 26},
    {"1a", 26},
    {"0x1A", 26},
    {"0X1a", 26},
    {"ABCDEF", 0xABCDEF},
    {"abcdef", 0xABCDEF},
    {"0", 0},
    // eight digits fit, nine overflow, whatever their sign
    {"ffffffff", 0xFFFFFFFF},
    {"FFFFFFFF", 0xFFFFFFFF},
    {"0xffffffff", 0xFFFFFFFF},
    {"100000000", 0xFFFFFFFF},
    {"0x100000000", 0xFFFFFFFF},
    {"-100000000", 0xFFFFFFFF},
    {"+100000000", 0xFFFFFFFF},
    {"123456789abcdef0123", 0xFFFFFFFF},
    {"fffffffff", 0xFFFFFFFF},
    // leading zeros don't count towards overflow
    {"000000000000000000001A", 26},
    {"0x00000000ffffffff", 0xFFFFFFFF},
    // digits after an overflow are still read, and still ignored
    {"100000000zz", 0xFFFFFFFF},
    // a sign negates modulo 2^32 when nothing overflowed
    {"-1", 0xFFFFFFFF},
    {"-0x10", 0xFFFFFFF0},
    {"-ffffffff", 1},
    {"-80000000", 0x80000000},
    {"+1A", 26},
    {"-0", 0},
    // no digit gives 0, whatever came before
    {"", 0},
    {"G1", 0},
    {"0x", 0},
    {"0X", 0},
    {"-0x", 0},
    {"+", 0},
    {"-", 0},
    {"- 1", 0},
    {"+ 1", 0},
    {"+-1", 0},
    {"--1", 0},
    {"0xx1", 0},
    {"x1", 0},
    // each of the six blanks may lead; the digits after them count
    {" 1A", 26},
    {"\t1A", 26},
    {"\n1A", 26},
    {"\v1A", 26},
    {"\f1A", 26},
    {"\r1A", 26},
    {" \t\n\v\f\r-0x10", 0xFFFFFFF0},
    // other characters are not blanks
    {"\x01" "1A", 0},
    {"\xa0" "1A", 0},
    // the prefix is taken only right after the sign
    {" 0x 1A", 0},
    // whatever follows the digits is ignored
    {"12zz", 18},
    {"1A 2B", 26},
    {"1g", 1},
    // the characters just past each range of digits end the number
    {"1:", 1},
    {"1@", 1},
    {"1G", 1},
    {"1`", 1},
    {":1", 0},
    {"@1", 0},
    {"`1", 0},
    {"g1", 0},
    {"0x1A\n", 26},
};

} // namespace cases

#endif
