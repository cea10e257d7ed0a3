// Registry helpers that both Windows test programs use, the GoogleTest suite
// and the contract program; nothing here depends on GoogleTest.
#ifndef TARNWICK_REGISTRY_TREE_H
#define TARNWICK_REGISTRY_TREE_H

#include <windows.h>

#include <string>

// Deletes everything below an open key, deepest first. Below an open handle
// no redirection applies with KEY_WOW64_64KEY, so this stays in the tree that
// the handle's view reached. Gives ERROR_SUCCESS, or the first refusal, with
// the name of the subkey it met in *at when asked.
inline LONG DeleteBelow(HKEY key, std::string* at = nullptr)
{
    for (;;) {
        char child[300];
        DWORD size = sizeof child;
        const LONG listed = RegEnumKeyExA(key, 0, child, &size, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (at != nullptr)
            *at = listed == ERROR_SUCCESS ? child : "";
        if (listed != ERROR_SUCCESS)
            return listed;
        HKEY sub;
        LONG result = RegOpenKeyExA(key, child, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &sub);
        if (result != ERROR_SUCCESS)
            return result;
        result = DeleteBelow(sub, at);
        RegCloseKey(sub);
        if (result != ERROR_SUCCESS)
            return result;
        result = RegDeleteKeyExA(key, child, KEY_WOW64_64KEY, 0);
        if (result != ERROR_SUCCESS)
            return result;
    }
}

#endif
