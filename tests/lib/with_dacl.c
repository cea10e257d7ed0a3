/* with_dacl PATH SDDL [PROGRAM ARG...]: gives HKLM\PATH in the 64-bit view the
 * DACL of SDDL, such as "D:P(A;;KR;;;WD)" (everyone may read, nobody may
 * change), then runs PROGRAM, if given, and exits with its exit code. Wine
 * keeps a DACL only while its server runs: where the server may stop between
 * programs, the program runs while this one does. The key opens with WRITE_DAC
 * alone, which its owner keeps whatever the DACL says, so that a read-only
 * DACL can be given back full access. */
#include <windows.h>
#include <sddl.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    HKEY key;
    PSECURITY_DESCRIPTOR descriptor = NULL;
    LONG result;
    char line[32768] = "";
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD code = 1;
    int i;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (argc < 3) {
        fprintf(stderr, "usage: with_dacl PATH SDDL [PROGRAM ARG...]\n");
        return 2;
    }
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(argv[2], SDDL_REVISION_1, &descriptor, NULL)) {
        fprintf(stderr, "with_dacl: %s is no SDDL: %lu\n", argv[2], GetLastError());
        return 2;
    }
    result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, WRITE_DAC | KEY_WOW64_64KEY, &key);
    if (result == ERROR_SUCCESS) {
        result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
        RegCloseKey(key);
    }
    LocalFree(descriptor);
    if (result != ERROR_SUCCESS) {
        fprintf(stderr, "with_dacl: %s: %ld\n", argv[1], result);
        return 2;
    }
    if (argc == 3)
        return 0;
    /* The test's arguments hold no quotes: each one goes in quotes. */
    for (i = 3; i < argc; i++) {
        if (strchr(argv[i], '"') || strlen(line) + strlen(argv[i]) + 4 > sizeof line) {
            fprintf(stderr, "with_dacl: can't pass on %s\n", argv[i]);
            return 2;
        }
        strcat(line, i > 3 ? " \"" : "\"");
        strcat(line, argv[i]);
        strcat(line, "\"");
    }
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "with_dacl: can't start %s: %lu\n", argv[3], GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return (int)code;
}
