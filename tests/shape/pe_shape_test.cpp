// Reads a built PE file and checks what a host and the Windows loader see.
// For Tarnwick.dll: a 32-bit DLL of at most 4 KiB with exactly its three
// exports at fixed ordinals, imports from ADVAPI32 and KERNEL32 alone, and no
// resources. For every shipped file: the exploit mitigations that checkers
// look for, and header versions that Windows XP still loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads fields straight out of the file's bytes at fixed offsets from the PE signature and the
// optional header. Parse must succeed before anything but FileSize is asked, since until then pe_
// and optional_ are 0 and there are no sections to map an RVA through.
class PeImage {
public:
    explicit PeImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Call it once per image: a second call would append the same sections again. It doesn't look
    // at the optional header's magic, so a caller that needs PE32 checks OptionalMagic itself.
    bool Parse()
    {
        // The signature's offset is four bytes at 0x3C, so a file needs at least 0x40 bytes to
        // hold it.
        if (bytes_.size() < 0x40 || U16(0) != 0x5A4D) // "MZ"
            return false;
        pe_ = U32(0x3C);
        if (U32(pe_) != 0x00004550) // "PE\0\0"
            return false;
        // The signature takes 4 bytes and the file header 20, which puts the optional header at
        // pe_ + 24.
        optional_ = pe_ + 24;
        const uint16_t sections = U16(pe_ + 6);
        // The section table follows the optional header, whose size is read from the file. With
        // pe_ at 0x80 and a size of 0xE0, the table is at 0x98 + 0xE0 = 0x178.
        const uint32_t table = optional_ + U16(pe_ + 20);
        for (uint16_t i = 0; i < sections; ++i) {
            const uint32_t at = table + 40u * i;
            // A section name of eight characters has no zero byte after it, so Text would run on
            // into the next field; the cut at 8 drops that.
            sections_.push_back({Text(at).substr(0, 8), U32(at + 12), U32(at + 8), U32(at + 20),
                                 U32(at + 36)});
        }
        return true;
    }

    size_t FileSize() const { return bytes_.size(); }
    uint16_t Machine() const { return U16(pe_ + 4); }
    uint16_t Characteristics() const { return U16(pe_ + 22); }
    uint16_t OptionalMagic() const { return U16(optional_); }
    uint32_t EntryPoint() const { return U32(optional_ + 16); }
    uint16_t DllCharacteristics() const { return U16(optional_ + 70); }
    // Major and minor version as major * 100 + minor.
    uint32_t OsVersion() const { return U16(optional_ + 40) * 100u + U16(optional_ + 42); }
    // Version 5.1 gives 501 and 4.0 gives 400, so versions compare as plain numbers.
    uint32_t SubsystemVersion() const { return U16(optional_ + 48) * 100u + U16(optional_ + 50); }
    // Names of the sections that are both writable and executable.
    std::vector<std::string> WritableAndExecutable() const
    {
        std::vector<std::string> names;
        for (const Section& s : sections_)
            if ((s.flags & 0x80000000u) && (s.flags & 0x20000000u))
                names.push_back(s.name);
        return names;
    }
    // Data directory entries of a PE32 optional header: RVA and size.
    uint32_t DirectoryRva(int index) const { return U32(optional_ + 96 + 8 * index); }
    // Entries are 8 bytes each, the RVA and then the size. The start at 96 holds for PE32; PE32+
    // has its directories further on.
    uint32_t DirectorySize(int index) const { return U32(optional_ + 100 + 8 * index); }

    // Exported names by ordinal, and the number of address-table entries.
    std::map<uint32_t, std::string> Exports(uint32_t* functionCount) const
    {
        std::map<uint32_t, std::string> exports;
        *functionCount = 0;
        // The count is already 0 here, so a caller never sees its old value. Going on would ask
        // Offset for RVA 0, which fails the test when no section covers it.
        if (DirectoryRva(0) == 0)
            return exports;
        const uint32_t dir = Offset(DirectoryRva(0));
        const uint32_t base = U32(dir + 16);
        *functionCount = U32(dir + 20);
        const uint32_t names = U32(dir + 24);
        const uint32_t nameTable = Offset(U32(dir + 32));
        const uint32_t ordinalTable = Offset(U32(dir + 36));
        // The two tables run in parallel: name i belongs to the address-table index in ordinal
        // entry i, and the base turns that index into an ordinal. With base 1, index 2 is ordinal
        // 3. An export without a name shows up in functionCount but not in the map.
        for (uint32_t i = 0; i < names; ++i)
            exports[base + U16(ordinalTable + 2 * i)] = Text(Offset(U32(nameTable + 4 * i)));
        return exports;
    }

    // Imported functions by upper-case library name.
    std::map<std::string, std::set<std::string>> Imports() const
    {
        std::map<std::string, std::set<std::string>> imports;
        if (DirectoryRva(1) == 0)
            return imports;
        // Import descriptors are 20 bytes each, and one whose library name RVA is zero ends the
        // list.
        for (uint32_t at = Offset(DirectoryRva(1)); U32(at + 12) != 0; at += 20) {
            std::string library = Text(Offset(U32(at + 12)));
            // Linkers differ in the case of library names, so the names are folded before they are
            // compared. The unsigned char keeps toupper from being given a negative value.
            std::transform(library.begin(), library.end(), library.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            // Some linkers leave the lookup table's RVA zero; the address table at + 16 then holds
            // the same entries in the file.
            const uint32_t lookup = U32(at) != 0 ? U32(at) : U32(at + 16);
            auto& functions = imports[library];
            for (uint32_t thunk = Offset(lookup); U32(thunk) != 0; thunk += 4) {
                const uint32_t entry = U32(thunk);
                // The top bit marks an import by ordinal: 0x80000011 becomes "#17". Otherwise the
                // entry is the RVA of a 2-byte hint with the name after it, hence the + 2.
                functions.insert(entry & 0x80000000u ? "#" + std::to_string(entry & 0xFFFF)
                                                     : Text(Offset(entry) + 2));
            }
        }
        return imports;
    }

private:
    struct Section {
        std::string name;
        uint32_t rva, size, raw, flags;
    };

    // Maps an RVA to a file offset through the section that holds it. For a section at 0x1000 with
    // raw data at 0x200, RVA 0x1010 gives 0x210. An RVA in no section fails the test without
    // stopping it, and the caller reads on from offset 0.
    uint32_t Offset(uint32_t rva) const
    {
        for (const Section& s : sections_)
            if (rva >= s.rva && rva < s.rva + s.size)
                return rva - s.rva + s.raw;
        ADD_FAILURE() << "RVA outside every section: " << rva;
        return 0;
    }
    uint16_t U16(uint32_t at) const
    {
        // Little-endian: the bytes 4D 5A give 0x5A4D. Where at + 2 passes the file's size the
        // result is 0, which also ends the loops that wait for a zero entry.
        return at + 2 <= bytes_.size() ? static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8) : 0;
    }
    uint32_t U32(uint32_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
    std::string Text(uint32_t at) const
    {
        std::string text;
        while (at < bytes_.size() && bytes_[at] != 0)
            text.push_back(static_cast<char>(bytes_[at++]));
        return text;
    }

    std::vector<uint8_t> bytes_;
    uint32_t pe_ = 0;
    uint32_t optional_ = 0;
    std::vector<Section> sections_;
};

// The smallest PE32 file that the reader takes: headers and one section, and
// no data directory at all.
std::vector<uint8_t> PeWithoutDirectories()
{
    std::vector<uint8_t> bytes(0x400, 0);
    auto put16 = [&](uint32_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](uint32_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    // These come to 0x80, 0x98 and 0x178. The one 40-byte section header ends at 0x1A0, before the
    // raw data at 0x200.
    const uint32_t pe = 0x80, optional = pe + 24, section = optional + 0xE0;
    put16(0, 0x5A4D);             // "MZ"
    put32(0x3C, pe);
    put32(pe, 0x00004550);        // "PE\0\0"
    put16(pe + 4, 0x014C);        // i386
    put16(pe + 6, 1);             // one section
    put16(pe + 20, 0xE0);         // size of the optional header
    put16(pe + 22, 0x2102);       // executable, 32-bit, DLL
    put16(optional, 0x010B);      // PE32
    put32(optional + 92, 16);     // 16 data directories, all empty
    const char name[] = ".text";
    // Five characters without the literal's zero; the buffer is zero-filled, so the name still
    // ends.
    std::copy(name, name + 5, bytes.begin() + section);
    put32(section + 8, 0x100);    // virtual size
    put32(section + 12, 0x1000);  // virtual address
    put32(section + 16, 0x200);   // size of raw data
    put32(section + 20, 0x200);   // pointer to raw data
    put32(section + 36, 0x60000020);
    return bytes;
}

TEST(PeReader, AFileWithoutExportOrImportDirectoryHasNoExportsAndNoImports)
{
    PeImage image(PeWithoutDirectories());
    ASSERT_TRUE(image.Parse());
    // Starts as a value that Exports would not leave, so the check for 0 proves that it was
    // written.
    uint32_t functionCount = 0xDEADBEEF;
    EXPECT_EQ(image.Exports(&functionCount), (std::map<uint32_t, std::string>{}));
    EXPECT_EQ(functionCount, 0u);
    EXPECT_EQ(image.Imports(), (std::map<std::string, std::set<std::string>>{}));
}

class ModuleShape : public ::testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests can use
    // image_ without a null check. An unset TARNWICK_PE is a failure, not a skip.
    void SetUp() override
    {
        const char* path = std::getenv("TARNWICK_PE");
        ASSERT_TRUE(path != nullptr && *path != '\0') << "TARNWICK_PE names no file";
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << "cannot read " << path;
        image_ = std::make_unique<PeImage>(
            std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
        ASSERT_TRUE(image_->Parse()) << path << " is not a PE file";
    }

    std::unique_ptr<PeImage> image_;
};

TEST_F(ModuleShape, IsA32BitDllWithAnEntryRoutine)
{
    EXPECT_EQ(image_->Machine(), 0x014C) << "i386";
    EXPECT_EQ(image_->OptionalMagic(), 0x010B) << "PE32";
    EXPECT_TRUE(image_->Characteristics() & 0x2000) << "IMAGE_FILE_DLL";
    EXPECT_NE(image_->EntryPoint(), 0u);
}

TEST_F(ModuleShape, ExportsExactlyTheThreeFunctionsAtTheirOrdinals)
{
    uint32_t functionCount = 0;
    const std::map<uint32_t, std::string> expected = {
        {1, "RegDBDelKey_64"}, {2, "RegDBSetKeyValue_64"}, {3, "RegDeleteValue_64"}};
    // This call also fills functionCount, so it must come before the check of the count.
    EXPECT_EQ(image_->Exports(&functionCount), expected);
    EXPECT_EQ(functionCount, 3u) << "no export without a name";
}

TEST_F(ModuleShape, ImportsOnlyTheRegistryAndLoaderCalls)
{
    const std::map<std::string, std::set<std::string>> expected = {
        {"ADVAPI32.DLL",
         {"RegCloseKey", "RegCreateKeyExA", "RegDeleteValueA", "RegFlushKey", "RegOpenKeyExA",
          "RegSetValueExA"}},
        {"KERNEL32.DLL", {"FreeLibrary", "GetProcAddress", "LoadLibraryA"}},
    };
    const auto imports = image_->Imports();
    EXPECT_EQ(imports, expected);
    // The comparison above already covers this, but it doesn't stop the test, so this loop adds
    // the reason: an import that an older Windows lacks would keep the module from loading at all.
    for (const auto& [library, functions] : imports)
        EXPECT_EQ(functions.count("RegDeleteKeyExA"), 0u)
            << "RegDeleteKeyExA must be found at run time, not imported from " << library;
}

// Installers carry the module in every package; it stays within one page.
TEST_F(ModuleShape, IsAtMost4096Bytes)
{
    EXPECT_LE(image_->FileSize(), 4096u);
}

TEST_F(ModuleShape, CarriesNoResourcesAndNoThreadLocalData)
{
    EXPECT_EQ(image_->DirectoryRva(2), 0u) << "resource directory (and so no version block)";
    EXPECT_EQ(image_->DirectorySize(2), 0u);
    EXPECT_EQ(image_->DirectoryRva(9), 0u) << "TLS directory";
}

// These hold for every PE file that ships: the DLLs, the NSIS plug-in and tarnwick-cli.exe.
using Hardening = ModuleShape;

// The suite name comes from the alias, so a filter on Hardening.* runs these tests alone on files
// that don't have the module's exports or size. The flag is not enough by itself: without
// relocations the loader can't move the image.
TEST_F(Hardening, HasAddressSpaceRandomisationWithItsRelocations)
{
    EXPECT_TRUE(image_->DllCharacteristics() & 0x0040) << "IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE";
    EXPECT_FALSE(image_->Characteristics() & 0x0001) << "IMAGE_FILE_RELOCS_STRIPPED";
    EXPECT_NE(image_->DirectoryRva(5), 0u) << "base relocation directory";
    EXPECT_NE(image_->DirectorySize(5), 0u);
}

TEST_F(Hardening, IsMarkedForDataExecutionPrevention)
{
    EXPECT_TRUE(image_->DllCharacteristics() & 0x0100) << "IMAGE_DLLCHARACTERISTICS_NX_COMPAT";
    // The flag doesn't help a page that is both writable and executable, so the sections are
    // checked too.
    EXPECT_EQ(image_->WritableAndExecutable(), std::vector<std::string>{});
}

TEST_F(Hardening, IsMarkedAsHavingNoExceptionHandlers)
{
    EXPECT_TRUE(image_->DllCharacteristics() & 0x0400) << "IMAGE_DLLCHARACTERISTICS_NO_SEH";
}

TEST_F(Hardening, AsksForNoWindowsNewerThanXp)
{
    // 400 to 501 means versions 4.0 to 5.1, and 5.1 is Windows XP. The loader refuses a file whose
    // subsystem version is newer than the system.
    EXPECT_GE(image_->OsVersion(), 400u);
    EXPECT_LE(image_->OsVersion(), 501u) << "operating system version";
    EXPECT_GE(image_->SubsystemVersion(), 400u);
    EXPECT_LE(image_->SubsystemVersion(), 501u) << "subsystem version";
}

} // namespace
