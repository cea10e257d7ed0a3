// Tarnwick.dll for a face: loaded by its full path from the face's own
// folder, never by a search, and its three exports handed to the session.
#include "engine_internal.h"

extern "C" {

// Takes the full path of beside, cuts it after its last slash and appends the name:
// C:\App\face.dll becomes C:\App\Tarnwick.dll. FALSE can leave path partly written, so only TRUE
// makes it usable.
BOOL TarnwickPathBeside(HMODULE beside, LPWSTR path, DWORD pathChars)
{
    DWORD length = GetModuleFileNameW(beside, path, pathChars);
    // GetModuleFileNameW cuts a path that doesn't fit and returns pathChars, so that length is a
    // failure too.
    if (length == 0 || length >= pathChars)
        return FALSE;
    while (length > 0 && path[length - 1] != '\\' && path[length - 1] != '/')
        --length;
    const LPCWSTR name = TARNWICK_W("Tarnwick.dll");
    for (int i = 0; name[i] != 0; ++i) {
        if (length + 1 >= pathChars)
            return FALSE;
        path[length++] = name[i];
    }
    path[length] = 0;
    return TRUE;
}

HMODULE TarnwickLoadBeside(TarnwickSession* session, HMODULE beside)
{
    WCHAR path[MAX_PATH * 2];
    TarnwickExports exports;
    exports.setKeyValue = nullptr;
    exports.deleteValue = nullptr;
    exports.delKey = nullptr;
    HMODULE tarnwick = nullptr;
    if (TarnwickPathBeside(beside, path, sizeof path / sizeof path[0]))
        tarnwick = LoadLibraryExW(path, nullptr, 0);
    if (tarnwick != nullptr) {
        exports.setKeyValue = reinterpret_cast<PFN_RegDBSetKeyValue_64>(
            reinterpret_cast<void (*)()>(GetProcAddress(tarnwick, "RegDBSetKeyValue_64")));
        exports.deleteValue = reinterpret_cast<PFN_RegDeleteValue_64>(
            reinterpret_cast<void (*)()>(GetProcAddress(tarnwick, "RegDeleteValue_64")));
        exports.delKey = reinterpret_cast<PFN_RegDBDelKey_64>(
            reinterpret_cast<void (*)()>(GetProcAddress(tarnwick, "RegDBDelKey_64")));
    }
    // When the load failed, the three pointers are null here and replace what an earlier load left
    // in the session.
    TarnwickSetExports(session, &exports);
    return tarnwick;
}

void TarnwickUnloadFrom(TarnwickSession* session, HMODULE tarnwick)
{
    TarnwickCloseHandles(session);
    // The session drops the exports before FreeLibrary, because the pointers lead into the
    // module's code.
    TarnwickSetExports(session, nullptr);
    if (tarnwick != nullptr)
        FreeLibrary(tarnwick);
}

} // extern "C"
