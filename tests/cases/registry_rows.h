// One table of registry cases, run twice: by a host test against the
// in-memory stand-in, and by a Wine test through the shipped Tarnwick.dll on
// Wine's registry. Each row puts some keys and values in place, makes one
// call, and pins the call's result and what the registry holds afterwards.
// Both sides must give the same answer on every row, so a host test can't
// pass on behaviour that the real registry doesn't have.
//
// The words of the rows are in registry_model.h; registry_runner.h runs a
// row on a side and is the one place that shows what the registry holds.
//
// Include after the platform's declarations (windows.h, or the stand-in's).
#ifndef TARNWICK_REGISTRY_ROWS_H
#define TARNWICK_REGISTRY_ROWS_H

#include <cstdint>
#include <string>
#include <vector>

#include "registry_model.h"

namespace cases {

// Every row works below these keys, which a side wipes in both views before
// and after each row.
struct Base {
    // Predefined root that the base lies below. HKCR has two bases in the list, so a root alone
    // doesn't identify an entry.
    Root root;
    // Path from the root to the key that holds the base. It is "" when the base lies directly
    // below the root; joining the parts must then add no backslash, since a path that starts with
    // one is refused with 161, as the leading-backslash rows show.
    const char* parent;
    // The tests' own key, and the only part that may be wiped: the parent can be a key that other
    // software uses, such as Software or CLSID.
    const char* name;
};
// A row that writes anywhere else would leave keys behind for the rows after it, so a row in a new
// place needs its base here first. HKCR\CLSID has its own entry because it doesn't lie below
// HKCR\TarnwickCases. The path through Wow6432Node needs none: it is the 32-bit view of the HKLM
// base, which is wiped in both views. The rows that look below HKLM\Software\Classes need none
// either, since those are the keys of the HKCR bases seen from another root.
inline const std::vector<Base>& Bases()
{
    static const std::vector<Base> bases = {
        {Root::HKLM, "Software", "TarnwickCases"}, {Root::HKCU, "Software", "TarnwickCases"},
        {Root::HKCR, "", "TarnwickCases"},         {Root::HKCR, "CLSID", "TarnwickCases"},
        {Root::HKU, "", "TarnwickCases"},          {Root::HKCC, "", "TarnwickCases"},
    };
    return bases;
}

// A row reads: name, entries before, call, result, entries after. The entries after are checks,
// not a full listing: something that no entry mentions can change unnoticed. Where that matters a
// row adds Values, which pins the count: after a string replaces a dword, Values(..., 1) shows
// that no second value appeared, and Values(..., 0) shows that a type such as 3 made the key and
// stored nothing. An empty last list pins the result alone.
inline const std::vector<Case>& Table()
{
    using R = Root;
    // The view in an entry says where to look, not where the call writes. On HKLM the two are
    // often paired to show that a change stayed on one side: after a set, v64 holds the value and
    // v32 has no key. On a shared root such as HKCU one set must show up under both.
    const View v64 = View::Bits64, v32 = View::Bits32;
    // Spells the HKLM and HKCU bases as one path, so it has to match the parent and name in
    // Bases(), or the wipe would miss what the rows make. Several rows expect NoKey on this path
    // itself, to show that a refused call didn't even create the first missing key; they hold only
    // if the base is absent when the row starts.
    const std::string L = "Software\\TarnwickCases";
    // A serves the plain rows; the others keep to one group each. H is also reached as plain "H"
    // below a handle opened on L, so its last part must stay the same as that text. E is opened as
    // the root handle itself and then addressed with an empty or NULL path, so deleting with ""
    // removes E while L has to survive.
    const std::string A = L + "\\A", W = L + "\\W", H = L + "\\H", B = L + "\\B", T = L + "\\T",
                      E = L + "\\E";
    // The same key as W in the 32-bit view. The calls use this path, though they ask for the
    // 64-bit view, and the checks look for W under v32: a set must appear there and leave W under
    // v64 absent.
    const std::string wow = "Software\\Wow6432Node\\TarnwickCases\\W";
    const std::string clsid = "CLSID\\TarnwickCases";
    // L has 22 characters, so 22 + 1 backslash + 237 makes 260, the longest path the rows expect
    // to work. The filler is a single key name of 237 or 238 characters, below the registry's
    // limit of 255 for one name, so the length of the whole path is what decides. At 261, setting
    // and deleting a value give 234; deleting the key gives -1, because RegDBDelKey_64 doesn't
    // pass on the code of a failed open.
    const std::string path260 = L + "\\" + std::string(237, 'p'); // 260 characters in all
    const std::string path261 = path260 + "p";
    // Setting and deleting have different limits, so each gets a pair around its own. A set works
    // with 16383 characters and gives 87 with 16384; by then the key has been created, so the row
    // expects it to exist with no values. A delete with 32766 characters looks for a name that
    // isn't there, which RegDeleteValue_64 turns into 0, while 32767 gives 87. The value "kept"
    // shows that the delete took nothing else.
    const std::string name16383(16383, 'n'), name16384(16384, 'n'), name32766(32766, 'n'),
        name32767(32767, 'n'), name40000(40000, 'n');
    // The predefined handle carries no view, so the exports' own access flag picks the 64-bit one.
    // Opening HKLM with an empty path in the 32-bit view changes nothing: that row still expects
    // the value under v64. Only a handle opened on a key further down, such as L, makes the call
    // stay in the 32-bit view.
    const RootArg hklm = At(R::HKLM);

    // One cause can give different results, depending on the export. A leading backslash gives 161
    // from setting or deleting a value, which return the platform's code, but -1 from deleting a
    // key, where any failed open becomes RESULT_UNAVAILABLE. A NULL path shows the other side: the
    // open succeeds on the root handle's own key, then the deletion itself refuses, so that row
    // gets 87 and the key stays. A changed result in such a row tells which of the two steps
    // behaves differently.
    static const std::vector<Case> table = {
        // The three exports on HKLM: the 64-bit view, the 32-bit twin untouched.
        {"set a string", {}, Set(hklm, A, "v", 1, "x"), 0,
         {Str(R::HKLM, v64, A, "v", "x"), NoKey(R::HKLM, v32, A)}},
        {"set an empty string", {}, Set(hklm, A, "v", 1, ""), 0,
         {Str(R::HKLM, v64, A, "v", ""), NoKey(R::HKLM, v32, A)}},
        {"set a dword from hexadecimal text", {}, Set(hklm, A, "n", 4, "1A"), 0,
         {Dw(R::HKLM, v64, A, "n", 26), NoKey(R::HKLM, v32, A)}},
        {"set a dword, stored little-endian", {}, Set(hklm, A, "n", 4, "12345678"), 0,
         {Dw(R::HKLM, v64, A, "n", 0x12345678)}},
        {"set creates every missing key of a nested path", {},
         Set(hklm, A + "\\b\\c", "v", 1, "deep"), 0,
         {Str(R::HKLM, v64, A + "\\b\\c", "v", "deep"), NoKey(R::HKLM, v32, L)}},
        {"set a string over a dword", {Dw(R::HKLM, v64, A, "v", 5)}, Set(hklm, A, "v", 1, "x"), 0,
         {Str(R::HKLM, v64, A, "v", "x"), Values(R::HKLM, v64, A, 1)}},
        {"set another type: the key only", {}, Set(hklm, A, "v", 3, "x"), 0,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"set type 0: the key only", {}, Set(hklm, A, "v", 0, "1A"), 0,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"set type 2: the key only", {}, Set(hklm, A, "v", 2, "1A"), 0,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"set type 7: the key only", {}, Set(hklm, A, "v", 7, "1A"), 0,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"set type 11: the key only", {}, Set(hklm, A, "v", 11, "1A"), 0,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"set a negative type: the key only", {}, Set(hklm, A, "v", -1, "1A"), 0,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"set a string without text", {}, Set(hklm, A, "v", 1, nullptr), 87,
         {NoKey(R::HKLM, v64, A)}},
        {"set a dword without text", {}, Set(hklm, A, "v", 4, nullptr), 87,
         {NoKey(R::HKLM, v64, A)}},
        {"set another type without text: the key only", {}, Set(hklm, A, "v", 3, nullptr), 0,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"delete a value, its 32-bit twin stays",
         {Str(R::HKLM, v64, A, "v", "64"), Str(R::HKLM, v32, A, "v", "32"),
          Str(R::HKLM, v64, A, "other", "kept")},
         DeleteValue(hklm, A, "v"), 0,
         {NoValue(R::HKLM, v64, A, "v"), Str(R::HKLM, v32, A, "v", "32"),
          Str(R::HKLM, v64, A, "other", "kept")}},
        {"delete a dword value, its 32-bit twin stays",
         {Dw(R::HKLM, v64, A, "n", 26), Dw(R::HKLM, v32, A, "n", 7)}, DeleteValue(hklm, A, "n"), 0,
         {NoValue(R::HKLM, v64, A, "n"), Dw(R::HKLM, v32, A, "n", 7)}},
        {"delete a missing value", {Key(R::HKLM, v64, A)}, DeleteValue(hklm, A, "v"), 0,
         {Key(R::HKLM, v64, A)}},
        {"delete a value of a key only the 32-bit view has", {Str(R::HKLM, v32, A, "v", "32")},
         DeleteValue(hklm, A, "v"), 2,
         {NoKey(R::HKLM, v64, A), Str(R::HKLM, v32, A, "v", "32")}},
        {"delete a key, its 32-bit twin stays", {Key(R::HKLM, v64, A), Str(R::HKLM, v32, A, "v", "32")},
         DeleteKey(hklm, A), 0, {NoKey(R::HKLM, v64, A), Str(R::HKLM, v32, A, "v", "32")}},
        {"delete a missing key", {Key(R::HKLM, v32, A)}, DeleteKey(hklm, A), -1,
         {Key(R::HKLM, v32, A)}},
        {"delete a key that has subkeys", {Key(R::HKLM, v64, A + "\\c")}, DeleteKey(hklm, A), 5,
         {Key(R::HKLM, v64, A + "\\c")}},

        // A path through Wow6432Node reaches the 32-bit view.
        {"set through Wow6432Node", {}, Set(hklm, wow, "v", 1, "x"), 0,
         {Str(R::HKLM, v32, W, "v", "x"), NoKey(R::HKLM, v64, W)}},
        {"delete a value through Wow6432Node",
         {Str(R::HKLM, v32, W, "v", "32"), Str(R::HKLM, v64, W, "v", "64")},
         DeleteValue(hklm, wow, "v"), 0,
         {NoValue(R::HKLM, v32, W, "v"), Str(R::HKLM, v64, W, "v", "64")}},
        {"delete a key through Wow6432Node", {Key(R::HKLM, v32, W), Key(R::HKLM, v64, W)},
         DeleteKey(hklm, wow), 0, {NoKey(R::HKLM, v32, W), Key(R::HKLM, v64, W)}},

        // A root handle keeps the view it was opened in.
        {"set below a handle opened in the 32-bit view", {},
         Set(Opened(R::HKLM, v32, L), "H", "v", 1, "x"), 0,
         {Str(R::HKLM, v32, H, "v", "x"), NoKey(R::HKLM, v64, H)}},
        {"delete a value below a handle opened in the 32-bit view",
         {Str(R::HKLM, v32, H, "v", "32"), Str(R::HKLM, v64, H, "v", "64")},
         DeleteValue(Opened(R::HKLM, v32, L), "H", "v"), 0,
         {NoValue(R::HKLM, v32, H, "v"), Str(R::HKLM, v64, H, "v", "64")}},
        {"delete a key below a handle opened in the 32-bit view",
         {Key(R::HKLM, v32, H), Key(R::HKLM, v64, H)}, DeleteKey(Opened(R::HKLM, v32, L), "H"), 0,
         {NoKey(R::HKLM, v32, H), Key(R::HKLM, v64, H)}},
        {"set below HKLM itself opened in the 32-bit view", {},
         Set(Opened(R::HKLM, v32, ""), H, "v", 1, "x"), 0,
         {Str(R::HKLM, v64, H, "v", "x"), NoKey(R::HKLM, v32, H)}},
        {"set below a handle opened in the 64-bit view", {},
         Set(Opened(R::HKLM, v64, L), "H", "v", 1, "x"), 0,
         {Str(R::HKLM, v64, H, "v", "x"), NoKey(R::HKLM, v32, H)}},

        // A leading backslash is a bad path name; nothing is touched.
        {"set, leading backslash", {}, Set(hklm, "\\" + B, "v", 1, "x"), 161,
         {NoKey(R::HKLM, v64, B), NoKey(R::HKLM, v64, L)}},
        {"delete a value, leading backslash", {Str(R::HKLM, v64, B, "v", "x")},
         DeleteValue(hklm, "\\" + B, "v"), 161, {Str(R::HKLM, v64, B, "v", "x")}},
        {"delete a key, leading backslash", {Key(R::HKLM, v64, B)}, DeleteKey(hklm, "\\" + B), -1,
         {Key(R::HKLM, v64, B)}},

        // Trailing and doubled backslashes are skipped.
        {"set, trailing backslash", {}, Set(hklm, T + "\\", "v", 1, "x"), 0,
         {Str(R::HKLM, v64, T, "v", "x")}},
        {"set, two trailing backslashes", {}, Set(hklm, T + "\\\\", "v", 1, "x"), 0,
         {Str(R::HKLM, v64, T, "v", "x")}},
        {"set, doubled backslash inside", {}, Set(hklm, T + "\\\\U", "v", 1, "x"), 0,
         {Str(R::HKLM, v64, T + "\\U", "v", "x")}},
        {"delete a value, trailing backslash", {Str(R::HKLM, v64, T, "v", "x")},
         DeleteValue(hklm, T + "\\", "v"), 0, {NoValue(R::HKLM, v64, T, "v")}},
        {"delete a key, trailing backslash", {Key(R::HKLM, v64, T)}, DeleteKey(hklm, T + "\\"), 0,
         {NoKey(R::HKLM, v64, T), Key(R::HKLM, v64, L)}},

        // An empty or NULL path names the root key itself.
        {"set, empty path", {}, Set(Opened(R::HKLM, v64, E), "", "v", 1, "x"), 0,
         {Str(R::HKLM, v64, E, "v", "x")}},
        {"set, NULL path", {}, Set(Opened(R::HKLM, v64, E), nullptr, "v", 1, "x"), 0,
         {Str(R::HKLM, v64, E, "v", "x")}},
        {"delete a value, empty path", {Str(R::HKLM, v64, E, "v", "x")},
         DeleteValue(Opened(R::HKLM, v64, E), "", "v"), 0, {NoValue(R::HKLM, v64, E, "v")}},
        {"delete a value, NULL path", {Str(R::HKLM, v64, E, "v", "x")},
         DeleteValue(Opened(R::HKLM, v64, E), nullptr, "v"), 0, {NoValue(R::HKLM, v64, E, "v")}},
        {"delete a key, empty path: the root key itself goes", {Key(R::HKLM, v64, E)},
         DeleteKey(Opened(R::HKLM, v64, E), ""), 0, {NoKey(R::HKLM, v64, E), Key(R::HKLM, v64, L)}},
        {"delete a key, empty path, the root key has subkeys", {Key(R::HKLM, v64, E + "\\c")},
         DeleteKey(Opened(R::HKLM, v64, E), ""), 5, {Key(R::HKLM, v64, E + "\\c")}},
        {"delete a key, NULL path", {Key(R::HKLM, v64, E)},
         DeleteKey(Opened(R::HKLM, v64, E), nullptr), 87, {Key(R::HKLM, v64, E)}},

        // A NULL or empty value name is the key's default value.
        {"set a string, NULL name", {}, Set(hklm, A, nullptr, 1, "default"), 0,
         {Str(R::HKLM, v64, A, "", "default"), Values(R::HKLM, v64, A, 1)}},
        {"set a dword, NULL name", {}, Set(hklm, A, nullptr, 4, "ff"), 0,
         {Dw(R::HKLM, v64, A, "", 255)}},
        {"set a string, empty name", {}, Set(hklm, A, "", 1, "default"), 0,
         {Str(R::HKLM, v64, A, "", "default"), Values(R::HKLM, v64, A, 1)}},
        {"delete a value, NULL name",
         {Str(R::HKLM, v64, A, "", "default"), Str(R::HKLM, v64, A, "other", "x")},
         DeleteValue(hklm, A, nullptr), 0,
         {NoValue(R::HKLM, v64, A, ""), Str(R::HKLM, v64, A, "other", "x")}},
        {"delete a value, empty name",
         {Str(R::HKLM, v64, A, "", "default"), Str(R::HKLM, v64, A, "other", "x")},
         DeleteValue(hklm, A, ""), 0,
         {NoValue(R::HKLM, v64, A, ""), Str(R::HKLM, v64, A, "other", "x")}},

        // Names fold case, beyond ASCII too.
        {"ASCII case variants name one key and one value", {Str(R::HKLM, v64, L + "\\Mixed", "Name", "old")},
         Set(hklm, "SOFTWARE\\tarnwickcases\\mIXED", "nAME", 1, "new"), 0,
         {Str(R::HKLM, v64, L + "\\Mixed", "Name", "new"), Values(R::HKLM, v64, L + "\\Mixed", 1)}},
        {"\xe9 and \xc9 name one key", {Key(R::HKLM, v64, L + "\\Caf\xe9")},
         Set(hklm, L + "\\CAF\xc9", "v", 1, "x"), 0, {Str(R::HKLM, v64, L + "\\caf\xe9", "v", "x")}},
        {"the pairs in 0x80-0x9F fold too", {Key(R::HKLM, v64, L + "\\\x8a\x8c\x8e\x9f")},
         Set(hklm, L + "\\\x9a\x9c\x9e\xff", "v", 1, "x"), 0,
         {Str(R::HKLM, v64, L + "\\\x8a\x8c\x8e\x9f", "v", "x")}},
        {"\xd7 and \xf7 are no case pair", {Key(R::HKLM, v64, L + "\\\xd7")},
         Set(hklm, L + "\\\xf7", "v", 1, "x"), 0,
         {Values(R::HKLM, v64, L + "\\\xd7", 0), Str(R::HKLM, v64, L + "\\\xf7", "v", "x")}},
        {"value names fold case beyond ASCII", {Str(R::HKLM, v64, A, "na\xefve", "x")},
         DeleteValue(hklm, A, "NA\xcfVE"), 0, {Values(R::HKLM, v64, A, 0)}},

        // Each predefined root.
        {"HKCU: one key for both views", {}, Set(At(R::HKCU), A, "v", 1, "x"), 0,
         {Str(R::HKCU, v64, A, "v", "x"), Str(R::HKCU, v32, A, "v", "x"),
          Key(R::HKU, v64, "S-1-5-21-0-0-0-1000\\" + A)}},
        {"HKCU: delete a key", {Key(R::HKCU, v64, A)}, DeleteKey(At(R::HKCU), A), 0,
         {NoKey(R::HKCU, v64, A), NoKey(R::HKCU, v32, A)}},
        {"HKCR: one key for both views, below HKLM\\Software\\Classes", {},
         Set(At(R::HKCR), "TarnwickCases\\R", "v", 1, "x"), 0,
         {Str(R::HKCR, v64, "TarnwickCases\\R", "v", "x"),
          Str(R::HKCR, v32, "TarnwickCases\\R", "v", "x"),
          Key(R::HKLM, v64, "Software\\Classes\\TarnwickCases\\R")}},
        {"HKCR\\CLSID has a 32-bit view", {}, Set(At(R::HKCR), clsid, "v", 1, "x"), 0,
         {Str(R::HKCR, v64, clsid, "v", "x"), NoKey(R::HKCR, v32, clsid),
          Key(R::HKLM, v64, "Software\\Classes\\" + clsid)}},
        {"HKCR\\CLSID: delete a value, its 32-bit twin stays",
         {Str(R::HKCR, v64, clsid, "v", "64"), Str(R::HKCR, v32, clsid, "v", "32")},
         DeleteValue(At(R::HKCR), clsid, "v"), 0,
         {NoValue(R::HKCR, v64, clsid, "v"), Str(R::HKCR, v32, clsid, "v", "32")}},
        {"HKU: one key for both views", {}, Set(At(R::HKU), "TarnwickCases\\S", "v", 1, "x"), 0,
         {Str(R::HKU, v64, "TarnwickCases\\S", "v", "x"),
          Str(R::HKU, v32, "TarnwickCases\\S", "v", "x")}},
        {"HKCC: one key for both views", {}, Set(At(R::HKCC), "TarnwickCases\\C", "v", 4, "7"), 0,
         {Dw(R::HKCC, v64, "TarnwickCases\\C", "v", 7), Dw(R::HKCC, v32, "TarnwickCases\\C", "v", 7)}},

        // The limits of the 8-bit entries.
        {"a path of 260 characters", {}, Set(hklm, path260, "v", 1, "x"), 0,
         {Str(R::HKLM, v64, path260, "v", "x")}},
        {"a path of 261 characters", {}, Set(hklm, path261, "v", 1, "x"), 234,
         {NoKey(R::HKLM, v64, L)}},
        {"delete a value, path of 261 characters", {}, DeleteValue(hklm, path261, "v"), 234,
         {NoKey(R::HKLM, v64, L)}},
        {"delete a key, path of 261 characters", {}, DeleteKey(hklm, path261), -1,
         {NoKey(R::HKLM, v64, L)}},
        {"set a value name of 16383 characters", {}, Set(hklm, A, name16383, 1, "x"), 0,
         {Str(R::HKLM, v64, A, name16383, "x")}},
        {"set a value name of 16384 characters", {}, Set(hklm, A, name16384, 1, "x"), 87,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"set a string, value name of 40000 characters", {}, Set(hklm, A, name40000, 1, "1"), 87,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"set a dword, value name of 40000 characters", {}, Set(hklm, A, name40000, 4, "1"), 87,
         {Key(R::HKLM, v64, A), Values(R::HKLM, v64, A, 0)}},
        {"delete a value name of 32766 characters", {Str(R::HKLM, v64, A, "kept", "x")},
         DeleteValue(hklm, A, name32766), 0, {Str(R::HKLM, v64, A, "kept", "x")}},
        {"delete a value name of 32767 characters", {Str(R::HKLM, v64, A, "kept", "x")},
         DeleteValue(hklm, A, name32767), 87, {Str(R::HKLM, v64, A, "kept", "x")}},
        {"delete a value name of 40000 characters", {Str(R::HKLM, v64, A, "kept", "x")},
         DeleteValue(hklm, A, name40000), 87, {Str(R::HKLM, v64, A, "kept", "x")}},

        // A root handle that names no key.
        {"set below a handle that is no key", {}, Set(RawHandle(0xDEADBEE0), "x", "v", 1, "t"), 6,
         {}},
        {"set below a small handle value that is no key", {},
         Set(RawHandle(0x1234), "x", "v", 1, "x"), 6, {}},
        {"delete a value below a handle that is no key", {},
         DeleteValue(RawHandle(0xDEADBEE0), "x", "v"), 6, {}},
        {"delete a key below a handle that is no key", {}, DeleteKey(RawHandle(0xDEADBEE0), "x"),
         -1, {}},
    };
    // The rows are built on the first call and hold their own copies of the paths and names, so
    // the reference stays good after the strings above are gone. Those strings are made again on
    // every call, the long names included, so a loop does better to keep the reference than to
    // call Table() for each row.
    return table;
}

} // namespace cases

#endif
