/*
 * What an NSIS installer hands a plug-in, as NSIS's "Plug-in DLLs" chapter
 * and its ExDLL notes describe it. Every export is cdecl:
 *
 *   void __cdecl Name(HWND parent, int string_size, TCHAR* variables,
 *                     stack_t** stacktop, extra_parameters* extra);
 *
 * The script's arguments are on the stack, the first on top; each node holds
 * string_size characters, zero included, and is GlobalAlloc'd: whoever pops a
 * node frees it with GlobalFree. A result goes onto the stack the same way.
 * TCHAR is WCHAR in an x86-unicode installer and char in an x86-ansi one.
 */
#ifndef TARNWICK_NSIS_INTERFACE_H
#define TARNWICK_NSIS_INTERFACE_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct stack_t {
    struct stack_t* next;
    TCHAR text[1]; /* string_size characters in truth */
} stack_t;

/* The installer's flags, of which a plug-in reads or sets a few; the order
 * is fixed. */
typedef struct exec_flags_t {
    int autoclose;
    int all_user_var;
    int exec_error; /* the error flag: IfErrors, ClearErrors, SetErrors */
    int abort;
    int exec_reboot;
    int reboot_called;
    int cur_insttype_unused;
    int plugin_api_version;
    int silent;
    int instdir_error;
    int rtl;
    int errlvl;
    int alter_reg_view;
    int status_update;
} exec_flags_t;

/* The messages a registered callback gets. NSPIM_UNLOAD comes last, just
 * before NSIS frees its plug-ins and removes their folder. */
enum NSPIM { NSPIM_UNLOAD, NSPIM_GUIUNLOAD };

/* A callback is cdecl whatever NSIS's own calls are; 0 for a message it
 * doesn't know. */
typedef UINT_PTR(__cdecl* NSISPLUGINCALLBACK)(enum NSPIM message);

typedef struct extra_parameters {
    exec_flags_t* exec_flags;
    int(WINAPI* ExecuteCodeSegment)(int position, HWND parent);
    void(WINAPI* validate_filename)(TCHAR* name);
    /* 0 when registered, 1 when it was already, below 0 on errors. A plug-in
     * with a callback stays loaded until the installer ends. */
    int(WINAPI* RegisterPluginCallback)(HMODULE plugin, NSISPLUGINCALLBACK callback);
} extra_parameters;

#define NSIS_EXPORT(name)                                                                     \
    void __cdecl name(HWND parent, int string_size, TCHAR* variables, stack_t** stacktop, \
                      extra_parameters* extra)

#ifdef __cplusplus
}
#endif

#endif
