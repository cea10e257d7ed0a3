/* A custom action that fails the install, for the rollback checks. */
#include <windows.h>
#include <msi.h>

UINT __stdcall TestFail(MSIHANDLE install)
{
    (void)install;
    return ERROR_INSTALL_FAILURE;
}
