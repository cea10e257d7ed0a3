#include "platform.h"

// Loading, unloading and thread notifications need no work: the module keeps
// no state, so every notification simply succeeds.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/)
{
    return TRUE;
}
