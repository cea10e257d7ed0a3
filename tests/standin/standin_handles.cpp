// The stand-in's handle table and its record of calls, with the counts that
// host tests check.
#include "standin_internal.h"

#include <vector>

namespace standin {
namespace {

struct Table {
    // A closed handle keeps its entry with open false. Map entries do not move, so a Handle
    // pointer survives later insertions.
    std::map<intptr_t, Handle> handles;
    intptr_t nextHandle = 0x1000;
    Faults faults;
    std::vector<Call> calls;
    HandleCounts counts;
};

Table& table()
{
    static Table instance;
    return instance;
}

} // namespace

// The key should exist by now: without it keyId stays 0, which no key carries, and the handle
// counts as one on a deleted key.
HKEY MakeHandle(const std::string& path, bool counted)
{
    const intptr_t value = table().nextHandle;
    // Values run 0x1000, 0x1004, 0x1008 and are not reused before a reset, so a stale handle
    // cannot match a newer one.
    table().nextHandle += 4;
    Handle handle;
    handle.key = path;
    if (const KeyData* key = FindKey(path))
        handle.keyId = key->id;
    handle.counted = counted;
    table().handles[value] = handle;
    if (counted) {
        ++table().counts.made;
        ++table().counts.open;
    }
    return reinterpret_cast<HKEY>(value);
}

Handle* OpenHandle(HKEY hKey)
{
    auto found = table().handles.find(reinterpret_cast<intptr_t>(hKey));
    if (found == table().handles.end() || !found->second.open)
        return nullptr;
    return &found->second;
}

bool CloseHandle(HKEY hKey)
{
    Handle* handle = OpenHandle(hKey);
    if (handle == nullptr) {
        ++table().counts.doubleClose;
        return false;
    }
    handle->open = false;
    // Test handles stay out of open and closeUnflushed, as MakeHandle left them out of made.
    if (handle->counted) {
        --table().counts.open;
        if (!handle->flushed)
            ++table().counts.closeUnflushed;
    }
    return true;
}

// The reference lasts only until the next Record, which may move the vector's storage.
Call& Record(const char* function, HKEY key, LPCSTR text)
{
    Call call;
    call.function = function;
    call.key = key;
    call.textNull = text == nullptr;
    call.text = text ? text : "";
    table().calls.push_back(call);
    return table().calls.back();
}

HandleCounts& counts()
{
    return table().counts;
}

void ResetHandles()
{
    table() = Table{};
}

void Reset()
{
    // Both halves go together: key ids restart with the model, so a surviving handle could match
    // an unrelated key.
    ResetModel();
    ResetHandles();
}

Faults& faults()
{
    return table().faults;
}

HKEY OpenForTest(HKEY root, View view, const std::string& path)
{
    const std::string key = PathIn(root, view, path, Purpose::Create);
    if (key.empty())
        return nullptr;
    CreatePath(key);
    return MakeHandle(key, false);
}

void CloseForTest(HKEY key)
{
    // Erases the entry without touching the counts, so it suits only handles from OpenForTest.
    table().handles.erase(reinterpret_cast<intptr_t>(key));
}

const std::vector<Call>& Calls()
{
    return table().calls;
}

std::vector<std::string> CallNames()
{
    std::vector<std::string> names;
    for (const Call& call : table().calls)
        names.push_back(call.function);
    return names;
}

HandleCounts Handles()
{
    // A copy, unlike the live list from Calls: later calls do not change it.
    return table().counts;
}

} // namespace standin
