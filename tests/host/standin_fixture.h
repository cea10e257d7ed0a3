// Every host test starts from an empty stand-in registry and ends by checking
// that each handle the module made was flushed and closed exactly once, and
// that every library reference was given back.
#ifndef TARNWICK_STANDIN_FIXTURE_H
#define TARNWICK_STANDIN_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_standin.h"
#include "tarnwick.h"

class StandinTest : public ::testing::Test {
public:
    // Each handle the module made was flushed, then closed once, and every
    // library reference was given back. Tests that loop over rows call this
    // at the end of every row.
    static void ExpectHandlesClean(const std::string& row)
    {
        const standin::HandleCounts handles = standin::Handles();
        EXPECT_EQ(handles.open, 0) << row << ": a key handle was left open";
        EXPECT_EQ(handles.closeUnflushed, 0) << row << ": a key handle was closed without a flush";
        EXPECT_EQ(handles.doubleClose, 0) << row << ": a key handle was closed twice";
        EXPECT_EQ(handles.loaded, handles.freed) << row << ": a library reference was kept";
    }

protected:
    void SetUp() override { standin::Reset(); }

    void TearDown() override { ExpectHandlesClean("the test"); }

    // The handle made by the first call that made one.
    static HKEY MadeHandle()
    {
        for (const standin::Call& call : standin::Calls())
            if (call.madeHandle != nullptr)
                return call.madeHandle;
        return nullptr;
    }

    // The call ended by flushing, then closing, the handle it made. A failure
    // names the line that asked.
    static void ExpectFlushedThenClosed(const char* file = __builtin_FILE(),
                                        int line = __builtin_LINE())
    {
        const ::testing::ScopedTrace trace(file, line, "flushed, then closed");
        const auto& calls = standin::Calls();
        ASSERT_GE(calls.size(), 2u);
        const standin::Call& flush = calls[calls.size() - 2];
        const standin::Call& close = calls.back();
        EXPECT_EQ(flush.function, "RegFlushKey");
        EXPECT_EQ(close.function, "RegCloseKey");
        EXPECT_EQ(flush.key, MadeHandle());
        EXPECT_EQ(close.key, MadeHandle());
    }

    static const standin::Call* FindCall(const std::string& function)
    {
        for (const standin::Call& call : standin::Calls())
            if (call.function == function)
                return &call;
        return nullptr;
    }
};

using Names = std::vector<std::string>;
using standin::View;

#endif
