// The stand-in's registry: one tree of keys, as Wine's registry server keeps
// it, with the redirection that a 32-bit process meets.
#include "standin_internal.h"

namespace standin {
namespace {

struct Model {
    Model();
    std::map<std::string, KeyData> keys; // by folded absolute path
};

// The keys behind the predefined roots exist from the start.
Model::Model()
{
    for (const char* path :
         {"machine\\software", "machine\\software\\classes", "machine\\software\\wow6432node",
          "machine\\software\\wow6432node\\classes", "machine\\system",
          "machine\\system\\currentcontrolset", "machine\\system\\currentcontrolset\\hardware profiles",
          "machine\\system\\currentcontrolset\\hardware profiles\\current",
          "user\\s-1-5-21-0-0-0-1000"})
        keys[path];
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

bool IsClassRedirectedTo32(const std::string& child)
{
    return child == "clsid" || child == "directshow" || child == "interface" ||
           child == "media type" || child == "mediafoundation";
}

// Walks from `base` down `sub`, one name at a time. Empty names (doubled or
// trailing separators) are skipped. In the 32-bit view, HKLM\Software leads
// into its Wow6432Node, and a few class keys into their 32-bit twins.
std::string Walk(const std::string& base, const std::string& sub, bool view32)
{
    std::string path = base;
    auto redirect = [&](const std::string& next) {
        if (view32 && path == "machine\\software" && next != "wow6432node")
            path += "\\wow6432node";
    };
    size_t at = 0;
    while (at <= sub.size()) {
        size_t end = sub.find('\\', at);
        if (end == std::string::npos)
            end = sub.size();
        const std::string name = Folded(sub.substr(at, end - at));
        at = end + 1;
        if (name.empty())
            continue;
        redirect(name);
        if (view32 && path == "machine\\software\\classes" && IsClassRedirectedTo32(name))
            path = "machine\\software\\wow6432node\\classes";
        path += "\\" + name;
    }
    redirect("");
    return path;
}

// A 32-bit process reaches the 32-bit view unless it asks for the 64-bit one.
bool Wants32BitView(REGSAM sam)
{
    return (sam & KEY_WOW64_64KEY) == 0;
}

bool IsRootPath(const std::string& path)
{
    return path == "machine" || path == "user";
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

LONG Resolve(HKEY hKey, LPCSTR subKey, REGSAM sam, std::string* path)
{
    std::string base;
    if (const char* root = RootPath(hKey)) {
        base = root;
    } else {
        const Handle* handle = OpenHandle(hKey);
        if (handle == nullptr)
            return ERROR_INVALID_HANDLE;
        base = handle->key;
    }
    const std::string sub = subKey ? subKey : "";
    if (!sub.empty() && sub[0] == '\\')
        return ERROR_BAD_PATHNAME;
    if (sub.size() > kMaxPath)
        return ERROR_MORE_DATA;
    *path = Walk(base, sub, Wants32BitView(sam));
    return ERROR_SUCCESS;
}

bool Exists(const std::string& path)
{
    return IsRootPath(path) || model().keys.count(path) != 0;
}

bool HasSubkeys(const std::string& path)
{
    const std::string prefix = path + "\\";
    auto next = model().keys.upper_bound(path);
    return next != model().keys.end() && next->first.compare(0, prefix.size(), prefix) == 0;
}

void CreatePath(const std::string& path)
{
    for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        if (!IsRootPath(path.substr(0, end)))
            model().keys[path.substr(0, end)];
    model().keys[path];
}

KeyData* FindKey(const std::string& path)
{
    auto key = model().keys.find(path);
    return key == model().keys.end() ? nullptr : &key->second;
}

void EraseKey(const std::string& path)
{
    model().keys.erase(path);
}

std::string PathIn(HKEY root, View view, const std::string& path)
{
    std::string resolved;
    const REGSAM sam = view == View::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    if (Resolve(root, path.c_str(), sam, &resolved) != ERROR_SUCCESS)
        return "";
    return resolved;
}

void ResetModel()
{
    model() = Model{};
}

void AddKey(HKEY root, View view, const std::string& path)
{
    CreatePath(PathIn(root, view, path));
}

void AddValue(HKEY root, View view, const std::string& path, const std::string& name,
              const StoredValue& value)
{
    const std::string key = PathIn(root, view, path);
    CreatePath(key);
    model().keys[key].values[Folded(name)] = value;
}

bool KeyExists(HKEY root, View view, const std::string& path)
{
    const std::string key = PathIn(root, view, path);
    return !key.empty() && Exists(key);
}

std::optional<StoredValue> FindValue(HKEY root, View view, const std::string& path,
                                     const std::string& name)
{
    const KeyData* key = FindKey(PathIn(root, view, path));
    if (key == nullptr)
        return std::nullopt;
    auto value = key->values.find(Folded(name));
    if (value == key->values.end())
        return std::nullopt;
    return value->second;
}

size_t ValueCount(HKEY root, View view, const std::string& path)
{
    const KeyData* key = FindKey(PathIn(root, view, path));
    return key == nullptr ? 0 : key->values.size();
}

} // namespace standin
