#include "wine_fixture.h"

#include <functional>
#include <map>

namespace {

// Every key and value below `path`, as "key|value" -> type and bytes.
using Snapshot = std::map<std::string, std::string>;

void Dump(View view, const std::string& path, const std::string& skip, Snapshot& into)
{
    if (path == skip)
        return;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | ViewFlag(view),
                      &key) != ERROR_SUCCESS)
        return;
    const std::string prefix = (view == View::Bits64 ? "64:" : "32:") + path;
    into[prefix] = "(key)";
    std::vector<char> name(32768);
    std::vector<BYTE> data(1 << 16);
    LONG status = ERROR_SUCCESS;
    for (DWORD i = 0; status == ERROR_SUCCESS; ++i) {
        DWORD nameSize, dataSize, type;
        // A value larger than the buffer: the platform names its size, and
        // the same value is read again into a buffer that holds it.
        for (;;) {
            nameSize = static_cast<DWORD>(name.size());
            dataSize = static_cast<DWORD>(data.size());
            status = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(),
                                   &dataSize);
            if (status != ERROR_MORE_DATA || dataSize <= data.size())
                break;
            data.resize(dataSize);
        }
        if (status == ERROR_SUCCESS)
            into[prefix + "|" + std::string(name.data(), nameSize)] =
                std::to_string(type) + ":" + std::string(data.begin(), data.begin() + dataSize);
    }
    EXPECT_EQ(status, ERROR_NO_MORE_ITEMS) << "reading the values of " << prefix;
    std::vector<std::string> children;
    status = ERROR_SUCCESS;
    for (DWORD i = 0; status == ERROR_SUCCESS; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        status = RegEnumKeyExA(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS)
            children.emplace_back(name.data(), nameSize);
    }
    EXPECT_EQ(status, ERROR_NO_MORE_ITEMS) << "reading the subkeys of " << prefix;
    RegCloseKey(key);
    for (const std::string& child : children)
        Dump(view, path + "\\" + child, skip, into);
}

// The snapshot itself: a value too large for the first buffer is read whole,
// and so is every value after it.
class SnapshotOnWine : public WineRegistryTest {};

TEST_F(SnapshotOnWine, ReadsAValueOver64KiBAndEveryValueAfterIt)
{
    const std::string big(100000, 'b');
    PutString(View::Bits64, key_, "a", big.c_str());
    PutString(View::Bits64, key_, "z", "after");
    Snapshot snapshot;
    Dump(View::Bits64, key_, "", snapshot);
    const std::string prefix = "64:" + key_;
    EXPECT_EQ(snapshot.size(), 3u) << "the key and its two values";
    const std::string& read = snapshot[prefix + "|a"];
    EXPECT_TRUE(read == "1:" + big + '\0') << "read " << read.size() << " bytes";
    EXPECT_EQ(snapshot[prefix + "|z"], std::string("1:after") + '\0');
}

// Each case runs against a subject key of its own, opened by the test; the
// handle stands in as the root so that even a NULL path stays inside it.
// Neighbours in both views must come through every case unchanged.
class BadInputOnWine : public WineRegistryTest {
protected:
    void SetUp() override
    {
        WineRegistryTest::SetUp();
        PutString(View::Bits64, std::string(kTestRoot) + "\\Neighbour", "n", "64");
        PutString(View::Bits32, std::string(kTestRoot) + "\\Neighbour", "n", "32");
        PutString(View::Bits32, key_, "twin", "the subject's 32-bit twin");
        PutString(View::Bits64, kTestRoot, "rootValue", "x");
    }

    Snapshot Outside() const
    {
        Snapshot snapshot;
        Dump(View::Bits64, kTestRoot, key_, snapshot);
        Dump(View::Bits32, kTestRoot, "", snapshot);
        return snapshot;
    }

    // Runs one call against a fresh subject key and checks that it gave the
    // result Wine gives and left everything outside the subject alone.
    void Run(const char* name, const std::function<LONG(HKEY subject)>& call, LONG want)
    {
        HKEY subject;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &subject, nullptr),
                  ERROR_SUCCESS);
        const Snapshot before = Outside();
        const LONG result = call(subject);
        EXPECT_EQ(result, want) << name;
        EXPECT_EQ(Outside(), before) << name << " changed something outside its key";
        RegCloseKey(subject);
        WipeKey(HKEY_LOCAL_MACHINE, kTestRoot, key_.substr(sizeof kTestRoot).c_str(), KEY_WOW64_64KEY);
        ++cases_;
    }

    void TearDown() override
    {
        WineRegistryTest::TearDown();
        suite_.cases += cases_;
        ++suite_.tests;
        suite_.failed = suite_.failed || HasFailure();
    }

    // One line for the whole suite, and only when every case in it passed.
    static void TearDownTestSuite()
    {
        if (!suite_.failed && suite_.tests > 0)
            printf("[ bad input] %d cases in %d tests, each with its exact result and nothing "
                   "changed outside its key\n",
                   suite_.cases, suite_.tests);
        suite_ = SuiteTally{0, 0, false};
    }

    struct SuiteTally {
        int cases;
        int tests;
        bool failed;
    };
    int cases_ = 0;
    static inline SuiteTally suite_{0, 0, false};
};

TEST_F(BadInputOnWine, NullForEveryPointerGivesADefinedResult)
{
    const LONG zero = ERROR_SUCCESS, invalidHandle = ERROR_INVALID_HANDLE,
               invalidParameter = ERROR_INVALID_PARAMETER, unavailable = RESULT_UNAVAILABLE;

    // NULL root: no key to work below.
    Run("set, NULL root", [&](HKEY) { return exports_.setKeyValue(nullptr, "x", "v", 1, "t"); }, invalidHandle);
    Run("delete value, NULL root", [&](HKEY) { return exports_.deleteValue(nullptr, "x", "v"); }, invalidHandle);
    Run("delete key, NULL root", [&](HKEY) { return exports_.deleteKey(nullptr, "x"); }, unavailable);
    // NULL path: the root key itself.
    Run("set, NULL path", [&](HKEY s) { return exports_.setKeyValue(s, nullptr, "v", 1, "t"); }, zero);
    Run("delete value, NULL path", [&](HKEY s) { return exports_.deleteValue(s, nullptr, "v"); }, zero);
    Run("delete key, NULL path", [&](HKEY s) { return exports_.deleteKey(s, nullptr); }, invalidParameter);
    // NULL value name: the key's default value.
    Run("set, NULL name", [&](HKEY s) { return exports_.setKeyValue(s, "a", nullptr, 1, "t"); }, zero);
    Run("set dword, NULL name", [&](HKEY s) { return exports_.setKeyValue(s, "a", nullptr, 4, "1"); }, zero);
    Run("delete value, NULL name", [&](HKEY s) { return exports_.deleteValue(s, nullptr, nullptr); }, zero);
    // NULL text: refused where it would be read, never read otherwise.
    Run("set string, NULL text", [&](HKEY s) { return exports_.setKeyValue(s, "a", "v", 1, nullptr); }, invalidParameter);
    Run("set dword, NULL text", [&](HKEY s) { return exports_.setKeyValue(s, "a", "v", 4, nullptr); }, invalidParameter);
    Run("set other type, NULL text", [&](HKEY s) { return exports_.setKeyValue(s, "a", "v", 3, nullptr); }, zero);
    // Everything NULL at once.
    Run("set, all NULL", [&](HKEY) { return exports_.setKeyValue(nullptr, nullptr, nullptr, 1, nullptr); },
        invalidParameter);
    Run("set other type, all NULL", [&](HKEY) { return exports_.setKeyValue(nullptr, nullptr, nullptr, 0, nullptr); },
        invalidHandle);
    Run("delete value, all NULL", [&](HKEY) { return exports_.deleteValue(nullptr, nullptr, nullptr); },
        invalidHandle);
    Run("delete key, all NULL", [&](HKEY) { return exports_.deleteKey(nullptr, nullptr); }, unavailable);
}

TEST_F(BadInputOnWine, RootHandlesThatAreNoKeysAreRefused)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // A closed key's handle value is no case of its own: Wine hands it out again.
    const HKEY roots[] = {reinterpret_cast<HKEY>(event), reinterpret_cast<HKEY>(0xDEADBEE0),
                          reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000010))};
    for (HKEY root : roots) {
        const std::string label = std::to_string(reinterpret_cast<uintptr_t>(root));
        Run(("set below " + label).c_str(), [&](HKEY) { return exports_.setKeyValue(root, "x", "v", 1, "t"); },
            ERROR_INVALID_HANDLE);
        Run(("delete value below " + label).c_str(), [&](HKEY) { return exports_.deleteValue(root, "x", "v"); },
            ERROR_INVALID_HANDLE);
        Run(("delete key below " + label).c_str(), [&](HKEY) { return exports_.deleteKey(root, "x"); },
            RESULT_UNAVAILABLE);
    }
    CloseHandle(event);
}

TEST_F(BadInputOnWine, NamesAtAndPastTheLimitsGiveTheirExactCodes)
{
    // The 8-bit entries take a path of at most 260 characters (234 past it), a
    // value name to set of at most 16,383 and one to delete of at most 32,766
    // (87 past either).
    const std::string component255(255, 'k'), component2000(2000, 'k');
    const std::string path260 = std::string(200, 'p') + "\\" + std::string(59, 'p');
    const std::string path261 = path260 + "p";
    std::string deep;
    for (int level = 0; level < 600; ++level)
        deep += "d\\";
    const std::string name16383(16383, 'n'), name16384(16384, 'n'), name40000(40000, 'n');

    Run("key name of 255", [&](HKEY s) { return exports_.setKeyValue(s, component255.c_str(), "v", 1, "t"); },
        0);
    Run("path of 260", [&](HKEY s) { return exports_.setKeyValue(s, path260.c_str(), "v", 1, "t"); },
        0);
    Run("path of 261", [&](HKEY s) { return exports_.setKeyValue(s, path261.c_str(), "v", 1, "t"); },
        ERROR_MORE_DATA);
    Run("delete value, path of 261", [&](HKEY s) { return exports_.deleteValue(s, path261.c_str(), "v"); },
        ERROR_MORE_DATA);
    Run("key name of 2000", [&](HKEY s) { return exports_.setKeyValue(s, component2000.c_str(), "v", 1, "t"); },
        ERROR_MORE_DATA);
    Run("600 levels deep", [&](HKEY s) { return exports_.setKeyValue(s, deep.c_str(), "v", 1, "t"); },
        ERROR_MORE_DATA);
    Run("delete value below a key name of 2000",
        [&](HKEY s) { return exports_.deleteValue(s, component2000.c_str(), "v"); }, ERROR_MORE_DATA);
    Run("delete key, key name of 2000", [&](HKEY s) { return exports_.deleteKey(s, component2000.c_str()); },
        RESULT_UNAVAILABLE);

    Run("value name of 16383", [&](HKEY s) {
        const LONG r = exports_.setKeyValue(s, "names", name16383.c_str(), 1, "t");
        EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_ + "\\names", name16383.c_str()),
                  (StoredValue{REG_SZ, {'t', 0}}));
        EXPECT_EQ(exports_.deleteValue(s, "names", name16383.c_str()), 0);
        EXPECT_FALSE(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_ + "\\names", name16383.c_str()));
        return r;
    }, 0);
    for (const std::string* name : {&name16384, &name40000}) {
        Run("value name past the limit", [&](HKEY s) { return exports_.setKeyValue(s, "names", name->c_str(), 1, "t"); },
            ERROR_INVALID_PARAMETER);
    }
    // 16,384 characters are still within what a deletion takes: no such value, so 0.
    Run("delete a value name of 16384", [&](HKEY s) { return exports_.deleteValue(s, nullptr, name16384.c_str()); },
        0);
    Run("delete a value name of 40000", [&](HKEY s) { return exports_.deleteValue(s, nullptr, name40000.c_str()); },
        ERROR_INVALID_PARAMETER);
}

TEST_F(BadInputOnWine, EightBitTextIsStoredByteForByte)
{
    std::string everyByte;
    for (int c = 1; c < 256; ++c)
        everyByte += static_cast<char>(c);
    std::string keyName; // every byte past ASCII
    for (int c = 0x80; c < 256; ++c)
        keyName += static_cast<char>(c);
    std::string valueName; // every byte a value name may hold
    for (int c = 0x20; c < 256; ++c)
        valueName += static_cast<char>(c);

    Run("8-bit string, name and path", [&](HKEY s) {
        const LONG r = exports_.setKeyValue(s, keyName.c_str(), valueName.c_str(), 1, everyByte.c_str());
        std::vector<BYTE> want(everyByte.begin(), everyByte.end());
        want.push_back(0);
        EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_ + "\\" + keyName, valueName.c_str()),
                  (StoredValue{REG_SZ, want}));
        EXPECT_EQ(exports_.deleteValue(s, keyName.c_str(), valueName.c_str()), 0);
        EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, View::Bits64, key_ + "\\" + keyName), 0u);
        EXPECT_EQ(exports_.deleteKey(s, keyName.c_str()), 0);
        return r;
    }, 0);
}

TEST_F(BadInputOnWine, VeryLongStringsAreStoredWhole)
{
    for (size_t size : {size_t{64} << 10, size_t{1} << 20, size_t{16} << 20}) {
        std::string text(size, 'z');
        text[size / 2] = '\xe9';
        Run("long REG_SZ", [&](HKEY s) {
            const LONG r = exports_.setKeyValue(s, nullptr, "long", 1, text.c_str());
            const auto stored = QueryValue(HKEY_LOCAL_MACHINE, View::Bits64, key_, "long");
            std::vector<BYTE> want(text.begin(), text.end());
            want.push_back(0);
            EXPECT_TRUE(stored && *stored == (StoredValue{REG_SZ, want})) << size;
            return r;
        }, 0);
    }
}

} // namespace
