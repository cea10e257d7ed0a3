#include "platform.h"

// Loading, unloading and thread notifications need no work: the custom
// actions keep no state between calls.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/)
{
    return TRUE;
}
