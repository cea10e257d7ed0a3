/* set_key_dacl KEY SDDL: gives HKLM\KEY in the 64-bit view the DACL of SDDL.
 * Opens with WRITE_DAC alone, which the key's owner keeps whatever its DACL
 * says, so that a read-only DACL can be given back full access. */
#include <windows.h>
#include <sddl.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    HKEY key;
    PSECURITY_DESCRIPTOR descriptor;
    LONG result;
    if (argc != 3) {
        fprintf(stderr, "usage: set_key_dacl KEY SDDL\n");
        return 2;
    }
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(argv[2], SDDL_REVISION_1, &descriptor, NULL)) {
        fprintf(stderr, "set_key_dacl: not a security descriptor: %s\n", argv[2]);
        return 1;
    }
    result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, WRITE_DAC | KEY_WOW64_64KEY, &key);
    if (result == ERROR_SUCCESS) {
        result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
        RegCloseKey(key);
    }
    LocalFree(descriptor);
    if (result != ERROR_SUCCESS) {
        fprintf(stderr, "set_key_dacl: %s: %ld\n", argv[1], result);
        return 1;
    }
    return 0;
}
