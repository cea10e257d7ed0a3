// The stand-in's registry: one tree of keys, as Wine's registry server keeps
// it, with the redirection that a 32-bit process meets.
#include "standin_internal.h"

namespace standin {
namespace {

struct Model {
    Model();
    std::map<std::string, KeyData> keys; // by folded absolute path
    // Starts at 1 because id 0 marks an entry that operator[] has just made; CreatePath tells a
    // new key from an existing one by it.
    uint64_t nextId = 1;
};

// The keys behind the predefined roots exist from the start, and so do the
// class keys that Wine 8.0 gives a 32-bit twin.
Model::Model()
{
    for (const char* given :
         {"Machine", "User", "Machine\\Software", "Machine\\Software\\Classes",
          "Machine\\Software\\Wow6432Node", "Machine\\Software\\Wow6432Node\\Classes",
          "Machine\\Software\\Wow6432Node\\Classes\\AppID",
          "Machine\\Software\\Wow6432Node\\Classes\\CLSID",
          "Machine\\Software\\Wow6432Node\\Classes\\DirectShow",
          "Machine\\Software\\Wow6432Node\\Classes\\Interface",
          "Machine\\Software\\Wow6432Node\\Classes\\Media Type",
          "Machine\\Software\\Wow6432Node\\Classes\\MediaFoundation",
          "Machine\\Software\\Wow6432Node\\Classes\\Protocols",
          "Machine\\Software\\Wow6432Node\\Classes\\TypeLib", "Machine\\System",
          "Machine\\System\\CurrentControlSet",
          "Machine\\System\\CurrentControlSet\\Hardware Profiles",
          "Machine\\System\\CurrentControlSet\\Hardware Profiles\\Current",
          "User\\S-1-5-21-0-0-0-1000", "User\\S-1-5-21-0-0-0-1000\\Software"}) {
        const std::string path = given;
        KeyData& key = keys[Folded(path)];
        key.id = nextId++;
        // For "Machine\\Software" this gives "Software". "Machine" has no separator, so rfind
        // gives npos, npos + 1 wraps to 0 and the whole text is the name.
        key.name = path.substr(path.rfind('\\') + 1);
    }
}

Model& model()
{
    static Model instance;
    return instance;
}

// Case folding as code page 1252 text meets it once widened: ASCII, the
// Latin-1 letters, and the four pairs that 1252 keeps in 0x80-0x9F.
char Fold(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c + 0x20);
    // Upper and lower case lie 0x20 apart here: 0xC0 becomes 0xE0. 0xD7 is the multiplication
    // sign, and shifting it would merge it with the division sign at 0xF7. The range stops at 0xDE
    // because 0xDF, the sharp s, has no capital in this code page.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char>(c + 0x20);
    switch (c) {
    case 0x8A: return static_cast<char>(0x9A); // Š š
    case 0x8C: return static_cast<char>(0x9C); // Œ œ
    case 0x8E: return static_cast<char>(0x9E); // Ž ž
    case 0x9F: return static_cast<char>(0xFF); // Ÿ ÿ
    default: return static_cast<char>(c);
    }
}

// Where each predefined root sits in the tree.
const char* RootPath(HKEY root)
{
    // The texts below must stay the folded forms of paths that Model's constructor makes, or a
    // root would resolve to a key that doesn't exist. Null means an ordinary handle, which Resolve
    // then looks up in the handle table.
    const intptr_t value = reinterpret_cast<intptr_t>(root);
    if (value == reinterpret_cast<intptr_t>(HKEY_LOCAL_MACHINE))
        return "machine";
    if (value == reinterpret_cast<intptr_t>(HKEY_CLASSES_ROOT))
        return "machine\\software\\classes";
    if (value == reinterpret_cast<intptr_t>(HKEY_USERS))
        return "user";
    if (value == reinterpret_cast<intptr_t>(HKEY_CURRENT_USER))
        return "user\\s-1-5-21-0-0-0-1000";
    if (value == reinterpret_cast<intptr_t>(HKEY_CURRENT_CONFIG))
        return "machine\\system\\currentcontrolset\\hardware profiles\\current";
    return nullptr;
}

// A 32-bit process reaches the 32-bit view unless it asks for the 64-bit one.
bool Wants32BitView(REGSAM sam)
{
    return (sam & KEY_WOW64_64KEY) == 0;
}

const char kClasses[] = "machine\\software\\classes";
const char kClassTwins[] = "machine\\software\\wow6432node\\classes";
const size_t kMaxKeyName = 256;

// Holds the state of one walk. Resolve calls Step once for each name and then Finish. It fills the
// fields by position, so adding or moving one means changing that initialiser too.
struct Walker {
    std::string path;
    bool view32;
    Purpose purpose;
    bool namedWow6432Node = false;
    // A W deletion opens the key first, and meets a long name as an open does.
    bool wideDelete = false;

    // Names that the walk inserts itself, such as wow6432node below Software, are not listed here,
    // so CreatePath gives those their folded name if it has to make them.
    std::vector<std::pair<std::string, std::string>> given;

    // One step down to `name` (folded; `original` as given); false with
    // *code set where the walk stops.
    bool Step(const std::string& name, const std::string& original, LONG* code)
    {
        // Redirection happens on the step below the redirected key: Software\Foo under HKLM goes
        // to machine\software, then to machine\software\wow6432node\foo. Naming Wow6432Node
        // outright adds it once, through the common append further down, so
        // Software\Wow6432Node\Foo ends at the same key. Below HKCR, CLSID goes to the twin that
        // the constructor makes, while a name without a twin stays under the shared classes.
        if (view32) {
            if (name == "wow6432node")
                namedWow6432Node = true;
            if (path == "machine\\software") {
                if (name != "wow6432node")
                    path += "\\wow6432node";
                if (name == "classes") {
                    *code = Outside("HKLM\\Software\\Classes reached in the 32-bit view");
                    return false;
                }
            } else if (path == kClasses) {
                // Below HKCR, a name leads to its 32-bit twin where the twin
                // exists, and to the shared key otherwise.
                if (Exists(std::string(kClassTwins) + "\\" + name))
                    path = kClassTwins;
            } else if (name != "wow6432node" && Exists(path + "\\wow6432node")) {
                *code = Outside("a Wow6432Node key outside HKLM\\Software, met in the 32-bit view");
                return false;
            }
        }
        // HKLM\Software\Classes\Wow6432Node is where the class twins live.
        if (path == kClasses && name == "wow6432node") {
            path = kClassTwins;
            return true;
        }
        // A name of 256 characters passes and one of 257 is refused. At this point path still
        // names the parent, which is what Resolve hands back for a create.
        if (name.size() > kMaxKeyName) {
            // An open stops at the first missing key before it; a create
            // has made the keys before it.
            if ((purpose == Purpose::Open || wideDelete) && !Exists(path))
                *code = ERROR_FILE_NOT_FOUND;
            else
                *code = ERROR_INVALID_PARAMETER;
            return false;
        }
        path += "\\" + name;
        given.emplace_back(path, original);
        return true;
    }

    // After the last name.
    bool Finish(LONG* code)
    {
        if (!view32)
            return true;
        // Step redirects only on the way below a key, so a walk that ends on Software itself is
        // redirected here: opening HKLM\Software in the 32-bit view gives
        // machine\software\wow6432node.
        if (path == "machine\\software") {
            path += "\\wow6432node";
        } else if (path == kClasses) {
            // A key made or opened by creation on HKCR itself is its 32-bit twin.
            if (purpose == Purpose::Create)
                path = kClassTwins;
        } else if (Exists(path + "\\wow6432node")) {
            *code = Outside("a Wow6432Node key outside HKLM\\Software, met in the 32-bit view");
            return false;
        }
        return true;
    }
};

bool IsPredefinedKey(const std::string& path)
{
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_USER,
                      HKEY_CURRENT_CONFIG})
        if (path == RootPath(root))
            return true;
    return false;
}

size_t MissingKeys(const std::string& path)
{
    // The loop visits the prefixes that end before a backslash, so the full path is counted here.
    // With machine\software present and a missing, machine\software\a\b counts 2.
    size_t missing = Exists(path) ? 0 : 1;
    for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        if (!Exists(path.substr(0, end)))
            ++missing;
    return missing;
}

} // namespace

std::string Folded(const std::string& text)
{
    std::string folded;
    folded.reserve(text.size());
    for (unsigned char c : text)
        folded.push_back(Fold(c));
    return folded;
}

// Success doesn't mean that the key exists: it only says where the path leads, and callers ask
// Exists or FindKey next. On failure *out stays untouched, except when a create meets an overlong
// name; then it holds the part to be made before the refusal.
LONG Resolve(HKEY hKey, LPCSTR subKey, REGSAM sam, Purpose purpose, Resolved* out, bool wide)
{
    // The checks in the order Wine 8.0 makes them.
    const std::string sub = subKey ? subKey : "";
    // 260 characters pass and 261 don't. Coming first, this limit wins even over an invalid
    // handle.
    if (!wide && sub.size() > kMaxPath)
        return ERROR_MORE_DATA;
    std::string base;
    const char* root = RootPath(hKey);
    if (root != nullptr) {
        base = root;
    } else {
        const Handle* handle = OpenHandle(hKey);
        if (handle == nullptr)
            return ERROR_INVALID_HANDLE;
        if (HandleKey(*handle) == nullptr)
            return ERROR_KEY_DELETED;
        base = handle->key;
    }
    if (!sub.empty() && sub[0] == '\\') {
        if (hKey == HKEY_CLASSES_ROOT)
            return Outside("a leading backslash below HKEY_CLASSES_ROOT");
        return ERROR_BAD_PATHNAME;
    }
    const bool view32 = Wants32BitView(sam);
    // This covers an empty subkey too, so a path below an open handle resolves only with
    // KEY_WOW64_64KEY. A Handle stores the resolved path but not the view it was reached in.
    if (view32 && root == nullptr)
        return Outside("a walk in the 32-bit view below an open handle");

    std::vector<std::string> names;
    std::vector<std::string> originals;
    size_t at = 0;
    // With <= an empty path still runs once and adds nothing. "A\\B\" as typed has 5 characters
    // and splits into A, an empty name, B and an empty name; A and B are kept, and the loop ends
    // with at = 6.
    while (at <= sub.size()) {
        size_t end = sub.find('\\', at);
        if (end == std::string::npos)
            end = sub.size();
        // Empty names (doubled or trailing separators) are skipped.
        if (end > at) {
            originals.push_back(sub.substr(at, end - at));
            names.push_back(Folded(originals.back()));
        }
        at = end + 1;
    }
    // The 8-bit deletion checks the names before the walk, so an overlong one is refused even
    // where an earlier key is missing. A wide one leaves this to Step.
    if (purpose == Purpose::Delete && !wide)
        for (const std::string& name : names)
            if (name.size() > kMaxKeyName)
                return ERROR_INVALID_PARAMETER;

    Walker walker{base, view32, purpose, false, purpose == Purpose::Delete && wide, {}};
    LONG code = ERROR_SUCCESS;
    for (size_t i = 0; i < names.size(); ++i)
        if (!walker.Step(names[i], originals[i], &code)) {
            if (code == ERROR_INVALID_PARAMETER && purpose == Purpose::Create) {
                out->path = walker.path;
                out->given = walker.given;
            }
            return code;
        }
    if (!walker.Finish(&code))
        return code;
    // Software\Wow6432Node\A\B with A missing counts 2 and is reported; with A present only B is
    // missing, and the create goes on.
    if (purpose == Purpose::Create && walker.namedWow6432Node && MissingKeys(walker.path) > 1)
        return Outside("a create of more than one key through Wow6432Node in the 32-bit view");
    out->path = walker.path;
    out->noName = names.empty();
    out->given = walker.given;
    return ERROR_SUCCESS;
}

bool Exists(const std::string& path)
{
    return model().keys.count(path) != 0;
}

bool IsRootKey(const std::string& path)
{
    return IsPredefinedKey(path);
}

bool HasSubkeys(const std::string& path)
{
    const std::string prefix = path + "\\";
    auto next = model().keys.upper_bound(path);
    return next != model().keys.end() && next->first.compare(0, prefix.size(), prefix) == 0;
}

void CreatePath(const std::string& path, const Resolved* given)
{
    auto make = [given](const std::string& key) {
        // operator[] adds a default entry with id 0 when the key is missing. An id already set
        // means that the key exists, and its name and values are left alone.
        KeyData& data = model().keys[key];
        if (data.id != 0)
            return;
        data.id = model().nextId++;
        data.name = key.substr(key.rfind('\\') + 1);
        if (given != nullptr)
            for (const auto& named : given->given)
                if (named.first == key)
                    data.name = named.second;
    };
    for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        make(path.substr(0, end));
    make(path);
}

bool AsksMoreThanReading(REGSAM sam)
{
    // The view flags choose where a path leads and grant nothing, so they are masked out with
    // KEY_READ. KEY_READ | KEY_SET_VALUE leaves the bit 0x0002 and counts as more.
    return (sam & ~(KEY_READ | KEY_WOW64_64KEY | KEY_WOW64_32KEY)) != 0;
}

// The nearest existing key at or above path decides, and the search stops there: a read-only key
// higher up doesn't matter when a writable one lies between.
bool CreateBelowReadOnly(const std::string& path)
{
    for (std::string at = path; !at.empty();) {
        if (const KeyData* key = FindKey(at))
            return key->readOnly;
        const size_t cut = at.rfind('\\');
        at = cut == std::string::npos ? "" : at.substr(0, cut);
    }
    return false;
}

void DenyChanges(HKEY root, View view, const std::string& path)
{
    if (KeyData* key = FindKey(PathIn(root, view, path, Purpose::Open)))
        key->readOnly = true;
}

std::vector<std::string> Children(const std::string& path)
{
    std::vector<std::string> children;
    const std::string prefix = path + "\\";
    // The closing backslash in the prefix keeps out siblings such as foo2 when foo is listed.
    // Sorted order puts the subtree in one run, and a further backslash marks a deeper key, which
    // is skipped.
    for (auto key = model().keys.lower_bound(prefix);
         key != model().keys.end() && key->first.compare(0, prefix.size(), prefix) == 0; ++key)
        if (key->first.find('\\', prefix.size()) == std::string::npos)
            children.push_back(key->first);
    return children;
}

KeyData* FindKey(const std::string& path)
{
    auto key = model().keys.find(path);
    return key == model().keys.end() ? nullptr : &key->second;
}

// The path alone is not enough: a key made with id 21, deleted and made again gets a later id, so
// a handle that holds 21 still counts as deleted.
KeyData* HandleKey(const Handle& handle)
{
    KeyData* key = FindKey(handle.key);
    return key != nullptr && key->id == handle.keyId ? key : nullptr;
}

// Removes the one entry with its values and leaves keys below it in place, so callers have to rule
// out subkeys first.
void EraseKey(const std::string& path)
{
    model().keys.erase(path);
}

// root\path resolved in the view, with the names as given; an empty path
// when it names no key.
Resolved ResolvedIn(HKEY root, View view, const std::string& path, Purpose purpose)
{
    Resolved resolved;
    const REGSAM sam = view == View::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    // Any failure becomes an empty path, and the partial path of a create with an overlong name is
    // dropped as well.
    if (Resolve(root, path.c_str(), sam, purpose, &resolved) != ERROR_SUCCESS)
        return Resolved{};
    return resolved;
}

std::string PathIn(HKEY root, View view, const std::string& path, Purpose purpose)
{
    return ResolvedIn(root, view, path, purpose).path;
}

void ResetModel()
{
    // Pointers from FindKey end here. The ids start again at 1, so a handle has meaning only
    // against the model it was made in.
    model() = Model{};
}

// Setup goes straight to the model: no Call is recorded, no injected fault applies and read-only
// flags are not consulted.
void AddKey(HKEY root, View view, const std::string& path)
{
    const Resolved key = ResolvedIn(root, view, path, Purpose::Create);
    if (!key.path.empty())
        CreatePath(key.path, &key);
}

void AddValue(HKEY root, View view, const std::string& path, const std::string& name,
              const StoredValue& value)
{
    const Resolved key = ResolvedIn(root, view, path, Purpose::Create);
    if (key.path.empty())
        return;
    CreatePath(key.path, &key);
    KeyData& data = model().keys[key.path];
    // The data is kept exactly as given, without the closing zero byte that SetValueAs adds to
    // strings.
    data.values[Folded(name)] = value;
    data.valueNames.emplace(Folded(name), name);
}

bool KeyExists(HKEY root, View view, const std::string& path)
{
    const std::string key = PathIn(root, view, path, Purpose::Open);
    return !key.empty() && Exists(key);
}

std::optional<StoredValue> FindValue(HKEY root, View view, const std::string& path,
                                     const std::string& name)
{
    const KeyData* key = FindKey(PathIn(root, view, path, Purpose::Open));
    if (key == nullptr)
        return std::nullopt;
    auto value = key->values.find(Folded(name));
    if (value == key->values.end())
        return std::nullopt;
    return value->second;
}

namespace {

// The key and every key below it, each with its values: under the names as
// the model folds them, or (stored) as the registry holds them.
std::vector<TreeKey> TreeBelow(HKEY root, View view, const std::string& path, bool stored)
{
    std::vector<TreeKey> tree;
    const std::string top = PathIn(root, view, path, Purpose::Open);
    if (top.empty() || !Exists(top))
        return tree;
    auto add = [&](const std::string& relative, const KeyData& data) {
        TreeKey entry{relative, {}};
        for (const auto& value : data.values) {
            const auto name = data.valueNames.find(value.first);
            entry.values.emplace_back(
                stored && name != data.valueNames.end() ? name->second : value.first, value.second);
        }
        tree.push_back(entry);
    };
    add("", model().keys[top]);
    const std::string prefix = top + "\\";
    for (auto key = model().keys.lower_bound(prefix);
         key != model().keys.end() && key->first.compare(0, prefix.size(), prefix) == 0; ++key) {
        if (!stored) {
            add(key->first.substr(prefix.size()), key->second);
            continue;
        }
        // Each name of the relative path as its own key holds it.
        std::string names;
        // For top machine\software\foo and the key machine\software\foo\bar\baz, the first pass
        // looks up ...\foo\bar and the second, with end at npos, the full path, giving for example
        // Bar\Baz. Each key on the way needs its own entry, as CreatePath makes them, because
        // operator[] would add an empty one for a missing key.
        for (size_t end = key->first.find('\\', prefix.size()); ;
             end = key->first.find('\\', end + 1)) {
            const std::string at = key->first.substr(0, end);
            names += (names.empty() ? "" : "\\") + model().keys[at].name;
            if (end == std::string::npos)
                break;
        }
        add(names, key->second);
    }
    return tree;
}

} // namespace

std::vector<TreeKey> Tree(HKEY root, View view, const std::string& path)
{
    return TreeBelow(root, view, path, false);
}

std::vector<TreeKey> StoredTree(HKEY root, View view, const std::string& path)
{
    return TreeBelow(root, view, path, true);
}

// 0 stands both for a missing key and for one without values; KeyExists tells them apart.
size_t ValueCount(HKEY root, View view, const std::string& path)
{
    const KeyData* key = FindKey(PathIn(root, view, path, Purpose::Open));
    return key == nullptr ? 0 : key->values.size();
}

} // namespace standin
