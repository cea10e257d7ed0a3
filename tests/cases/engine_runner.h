// Runs one row of the engine table (engine_rows.h) on one side, and is the
// one place that shows what the registry holds below the base, so that the
// two sides can't differ in how they show it.
//
// A side is a class with these members (paths below engine_cases::kBase):
//   Put(placed)          puts a key, or a value in it, in place
//   Snapshot()           Lines() of the base and all below it, as it holds them
//   Exports()            the TarnwickExports of the three exports
//   Lock(lock, path)     the key refuses from now on what the lock says
//   Unlock()             gives every locked key back its access
//
// Include after the platform's declarations and tarnwick_engine.h.
#ifndef TARNWICK_ENGINE_RUNNER_H
#define TARNWICK_ENGINE_RUNNER_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine_rows.h"
#include "test_names.h"

namespace engine_cases {

using WideText = std::basic_string<WCHAR>;

// UTF-8 to UTF-16 and back, whatever the platform's wchar_t.
inline WideText Wide(const std::string& utf8)
{
    WideText out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        if (code >= 0x10000) {
            out.push_back(static_cast<WCHAR>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<WCHAR>(code));
        }
    }
    return out;
}

inline std::string Utf8(LPCWSTR text)
{
    std::string out;
    for (size_t i = 0; text != nullptr && text[i] != 0; ++i) {
        uint32_t code = static_cast<uint16_t>(text[i]);
        if (code >= 0xD800 && code < 0xDC00 && text[i + 1] != 0) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | code >> 18));
            out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

inline std::string Join(const std::string& path)
{
    return path.empty() ? std::string(kBase) : std::string(kBase) + "\\" + path;
}

// A key and a value as a snapshot shows them: names as stored, 1252 bytes
// shown as they are, data in hexadecimal.
inline std::string KeyLine(const std::string& path)
{
    return "key '" + path + "'";
}
inline std::string ValueLine(const std::string& path, const std::string& name,
                             const StoredValue& value)
{
    std::string line = "value '" + path + "' '" + name + "' type " + std::to_string(value.type) + ":";
    for (BYTE b : value.data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", b);
        line += hex;
    }
    return line;
}

// The lines of a snapshot, in one order on both sides.
inline std::vector<std::string> Lines(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What the registry holds when exactly these keys and values are there, with
// every key above them up to the base.
inline std::vector<std::string> Expected(const std::vector<Placed>& placed)
{
    std::set<std::string> lines;
    for (const Placed& entry : placed) {
        lines.insert(KeyLine(""));
        for (size_t end = entry.path.find('\\'); end != std::string::npos;
             end = entry.path.find('\\', end + 1))
            lines.insert(KeyLine(entry.path.substr(0, end)));
        lines.insert(KeyLine(entry.path));
        if (entry.isValue)
            lines.insert(ValueLine(entry.path, entry.name, entry.value));
    }
    return Lines(std::vector<std::string>(lines.begin(), lines.end()));
}

inline void CollectLine(void* context, LPCWSTR line)
{
    static_cast<std::vector<std::string>*>(context)->push_back(Utf8(line));
}

template <typename Side>
void RunRow(Side& side, const Row& row)
{
    SCOPED_TRACE(std::string("row \"") + row.name + "\"");
    for (const Placed& entry : row.before)
        side.Put(entry);
    const std::vector<std::string> before = side.Snapshot();
    TarnwickSession* session = TarnwickSessionCreate();
    ASSERT_NE(session, nullptr);
    std::vector<std::string> log;
    TarnwickSetLog(session, &CollectLine, &log);
    const TarnwickExports exports = side.Exports();
    if (!row.noExports)
        TarnwickSetExports(session, &exports);
    if (row.recordingOff)
        TarnwickSetRecording(session, FALSE);
    std::string failure = "(no step)";
    std::string stoppedAt = "(no step)";
    ASSERT_EQ(row.results.size(), row.steps.size()) << "the row's own results";
    for (size_t i = 0; i < row.steps.size(); ++i) {
        if (row.lock != Lock::None && i == row.lockFrom)
            side.Lock(row.lock, row.locked);
        const Step& given = row.steps[i];
        const WideText key = Wide(given.key), name = Wide(given.name), text = Wide(given.text);
        const TarnwickTypedStep typed = {
            {given.kind, given.checked ? TRUE : FALSE, HKEY_LOCAL_MACHINE, TARNWICK_W("HKLM"),
             key.c_str(), name.c_str(), text.c_str(), given.number,
             given.numberValid ? TRUE : FALSE},
            given.type, given.data.data(), static_cast<DWORD>(given.data.size())};
        TarnwickOutcome outcome;
        EXPECT_TRUE(TarnwickRun(session, &typed.step, &outcome)) << "step " << i;
        EXPECT_EQ(outcome.result, row.results[i]) << "step " << i;
        EXPECT_EQ(outcome.done, outcome.result == TARNWICK_DONE ? TRUE : FALSE) << "step " << i;
        failure = outcome.failure != nullptr ? Utf8(outcome.failure) : "";
        stoppedAt = Utf8(outcome.stoppedAt);
    }
    if (row.undoAtEnd) {
        std::vector<WCHAR> notUndone(4096, 'x');
        EXPECT_EQ(TarnwickUndo(session, notUndone.data(), static_cast<DWORD>(notUndone.size())),
                  row.notUndone.empty() ? TRUE : FALSE);
        EXPECT_EQ(Utf8(notUndone.data()), row.notUndone);
        EXPECT_EQ(TarnwickRecordCount(session), 0u);
    }
    TarnwickSessionDestroy(session);
    side.Unlock();
    EXPECT_EQ(log, row.log);
    EXPECT_EQ(failure, row.failure);
    EXPECT_EQ(stoppedAt, row.stoppedAt);
    EXPECT_EQ(side.Snapshot(), row.asBefore ? before : Expected(row.after))
        << (row.asBefore ? "not as before the steps" : "not as the row lists it");
}

// A face whose changes run later and elsewhere: each step recorded alone,
// the change made through the exports directly, the record carried as bytes
// to another session, whose undo puts every old state back, under its stored
// names. Bytes that aren't a record leave a session's record as it was.
template <typename Side>
void RunCarriedRecord(Side& side)
{
    const StoredValue old = Text(REG_SZ, "old");
    for (const Placed& entry :
         {ValueAt("K", "v", Typed(REG_BINARY, {0, 1, 2})), ValueAt("D", "", old),
          ValueAt("D", "d", cases::DwordValue(4)), ValueAt("HUndo\\CaseTree", "Top", old),
          ValueAt("HUndo\\CaseTree\\MiXeD", "VaLue", old), ValueAt("Kept", "k", old)})
        side.Put(entry);
    const std::vector<std::string> before = side.Snapshot();
    const TarnwickExports exports = side.Exports();
    TarnwickSession* session = TarnwickSessionCreate();
    ASSERT_NE(session, nullptr);
    struct Deferred {
        Step step;
        BOOL recorded;
    };
    const std::string B = kBase;
    const std::vector<Deferred> deferred = {
        {SetString(true, B + "\\K", "v", "new"), TRUE},
        {SetDword(true, B + "\\M1\\M2", "n", "5", 5), TRUE},
        {DeleteKey(true, B + "\\D"), TRUE},
        {DeleteTree(true, "software\\tarnwickengine\\hundo\\casetree"), TRUE},
        {DeleteKeyIfEmpty(true, B + "\\Kept"), FALSE}, // kept: nothing to put back
        {SetString(true, B + "\\K", "v", "日本"), FALSE}, // refused
    };
    for (const Deferred& entry : deferred) {
        const WideText key = Wide(entry.step.key), name = Wide(entry.step.name),
                       text = Wide(entry.step.text);
        const TarnwickStep step = {entry.step.kind, TRUE, HKEY_LOCAL_MACHINE, TARNWICK_W("HKLM"),
                                   key.c_str(), name.c_str(), text.c_str(), entry.step.number,
                                   TRUE};
        EXPECT_EQ(TarnwickRecordStep(session, &step), entry.recorded) << entry.step.key;
    }
    const DWORD recorded = TarnwickRecordCount(session);
    // K\v, the made keys, D with its two values, CaseTree and MiXeD each with one.
    EXPECT_EQ(recorded, 9u);
    const std::string sub = B + "\\HUndo\\CaseTree";
    EXPECT_EQ(exports.setKeyValue(HKEY_LOCAL_MACHINE, (B + "\\K").c_str(), "v", 1, "new"), 0);
    EXPECT_EQ(exports.setKeyValue(HKEY_LOCAL_MACHINE, (B + "\\M1\\M2").c_str(), "n", 4, "5"), 0);
    EXPECT_EQ(exports.delKey(HKEY_LOCAL_MACHINE, (B + "\\D").c_str()), 0);
    EXPECT_EQ(exports.delKey(HKEY_LOCAL_MACHINE, (sub + "\\MiXeD").c_str()), 0);
    EXPECT_EQ(exports.delKey(HKEY_LOCAL_MACHINE, sub.c_str()), 0);

    const DWORD size = TarnwickRecordSave(session, nullptr, 0);
    std::vector<BYTE> bytes(size + 1, 0xCC);
    EXPECT_EQ(TarnwickRecordSave(session, bytes.data(), size - 1), size);
    EXPECT_EQ(bytes, std::vector<BYTE>(size + 1, 0xCC)) << "too small a buffer was written";
    EXPECT_EQ(TarnwickRecordSave(session, bytes.data(), size + 1), size);
    bytes.resize(size);
    TarnwickSessionDestroy(session);

    session = TarnwickSessionCreate();
    ASSERT_NE(session, nullptr);
    std::vector<BYTE> longer = bytes;
    longer.push_back(0);
    std::vector<BYTE> otherMagic = bytes;
    otherMagic[3] = '2';
    std::vector<BYTE> shorter(bytes.begin(), bytes.end() - 1);
    for (const std::vector<BYTE>* wrong : {&longer, &otherMagic, &shorter}) {
        EXPECT_FALSE(TarnwickRecordLoad(session, wrong->data(), static_cast<DWORD>(wrong->size())));
        EXPECT_EQ(TarnwickRecordCount(session), 0u);
    }
    EXPECT_TRUE(TarnwickRecordLoad(session, bytes.data(), size));
    EXPECT_EQ(TarnwickRecordCount(session), recorded);
    std::vector<WCHAR> notUndone(1024, 'x');
    EXPECT_TRUE(TarnwickUndo(session, notUndone.data(), static_cast<DWORD>(notUndone.size())));
    EXPECT_EQ(Utf8(notUndone.data()), "");
    TarnwickSessionDestroy(session);
    EXPECT_EQ(side.Snapshot(), before);
}

// A test name from a row's name (test_names.h).
inline std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    return cases::TestNameOf(info.param.name);
}

inline void PrintTo(const Row& row, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(row.name));
}

} // namespace engine_cases

#endif
