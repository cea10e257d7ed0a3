/*
_____________________________________________________________________________

                       Tarnwick.nsh
_____________________________________________________________________________

 Changes the 64-bit registry view from an NSIS installer or uninstaller,
 through Tarnwick.dll and the TarnwickNsis plug-in. Each change is one line. A
 checked line stops on failure: the step, the code and its meaning go to the
 log file, then to a message box, and Abort gives exit code 2 (and runs
 .onInstFailed). An unchecked line (Try) never stops.

 Usage in script:
 1. !define TARNWICK_DLL "path\to\Tarnwick.dll"   ; read by makensis
    !include "Tarnwick.nsh"
 2. [Section|Function]                 ; a Function called from a Section:
                                        ; in a page's callback, Abort keeps
                                        ; the page instead of stopping
      ${TarnwickInit} "$LogFile"        ; before the first change; "" for
                                        ; no log file
      ${TarnwickSetString}   ROOT "Software\App" "Name" "text"
      ${TarnwickSetDword}    ROOT "Software\App" "Name" 1033  ; as WriteRegDWORD
      ${TarnwickDeleteValue} ROOT "Software\App" "Name"
      ${TarnwickDeleteKey}   ROOT "Software\App"        ; with its values; no subkeys
      ${TarnwickDeleteKeyIfEmpty} ROOT "Software\App"   ; DeleteRegKey /ifempty
      ${TarnwickDeleteTree}  ROOT "Software\App"        ; DeleteRegKey: every subkey
      ${TarnwickTrySetDword} ROOT "Software\App" "Name" 0x1A $0   ; unchecked
      ${TarnwickUnload}                 ; after the last change
    [SectionEnd|FunctionEnd]
    In the uninstaller the same with "un.": ${un.TarnwickInit}, ...
    Init and Unload may come in several pairs; Init again before Unload is
    no error either.

 ROOT is a word: HKLM, HKCU, HKCR, HKU or HKCC, or its HKEY_... name. NAME ""
 is the key's default value, shown as (default). Each line is one call of
 the plug-in and the Pop of what it gives back; don't jump over a line with
 a relative jump (IfErrors +2): use a label or LogicLib.

 A number is what WriteRegDWORD takes, whole: decimal, 0x hexadecimal or 0
 octal digits, optionally after "-", from -2147483648 to 4294967295 (1033,
 0x409, 02011 and -1 are numbers; "1e3", " 5", "" and 4294967296 are not).

 Done: the change is made, or what was to go is already gone (a value, or a
 key that an open for reading in the 64-bit view finds no more). A key that
 DeleteKeyIfEmpty keeps, since it has subkeys or values, is no failure, as
 with DeleteRegKey /ifempty, but the error flag is set.

 Unchecked forms put 0 into VAR when done, else why not: the export's
 result, "error" when the call could not be made, 1113 when the code page
 can't hold a text, 13 when a DWORD is no number, 87 for an empty key path
 to delete, 145 when DeleteKeyIfEmpty kept the key. The error flag is
 cleared when done, and set when not.
      ${TarnwickTrySetString}   ROOT KEY NAME TEXT VAR
      ${TarnwickTrySetDword}    ROOT KEY NAME NUMBER VAR
      ${TarnwickTryDeleteValue} ROOT KEY NAME VAR
      ${TarnwickTryDeleteKey}   ROOT KEY VAR
      ${TarnwickTryDeleteKeyIfEmpty} ROOT KEY VAR
      ${TarnwickTryDeleteTree}  ROOT KEY VAR PATHVAR  ; PATHVAR: the key that
                                                      ; stopped it, or ""
 Every step is logged: "set HKLM\Software\App\Name: 0", "... refused: why",
 and for a checked step that stops "FAILED: ...".

 The code page: the exports take text in the ANSI code page, and a
 conversion to it swaps a character that the code page lacks for a
 look-alike or "?" without a word. In a Unicode installer every key path,
 value name and string value is converted there and back first; text whose
 characters don't come back the same is refused before anything is changed;
 so is, in a tree, a subkey with such a name, whose look-alike names another
 key.
      ${TarnwickCheckText} TEXT VAR     ; VAR: "" when TEXT passes, else why not
 An ANSI installer's text is in that code page already and passes as it is.
      ${TarnwickLog} LOGFILE TEXT       ; TEXT as a line of LOGFILE, in UTF-8

 Undo: just before each change, checked or not, the plug-in records what it
 replaces in the 64-bit view: a value's old type and data (any type), or
 that there was none, or the keys that a set makes; a deletion of a key,
 its values under their stored names. A checked step that fails puts all of
 it back, newest first, before its message, which then says so or names
 what couldn't be put back and its code. Files are the script's.
      ${TarnwickUndo} VAR       ; on request: VAR "" when all went back
      ${TarnwickUndoStart}      ; forget the record: undo goes back to here
      ${TarnwickUndoOff}        ; forget it and record no more: a failure
                                ; says that the changes before it stay
      ${TarnwickUndoOn}         ; record again, from here
   !define TARNWICK_NO_UNDO     ; before the include: no record, no undo

 Before the include, optionally:
   !define TARNWICK_FAILURE_FUNCTION MyFailed ; a checked step that fails calls
       MyFailed (un.MyFailed in the uninstaller) with the message on the
       stack, instead of the message box; Pop it. Abort follows.
   !define TARNWICK_TEXT_...  "$(MyLangString)" ; the texts below, replaced
   !define TARNWICK_NSIS_PLUGINS "path\to\plugins" ; the folder that holds
       x86-unicode\TarnwickNsis.dll and x86-ansi\TarnwickNsis.dll; else
       ..\plugins beside this file (the release package), else
       ..\build\windows\plugins (a clone after make)

 Tarnwick.dll goes into $PLUGINSDIR, where the plug-in loads it by its full
 path and keeps it loaded. NSIS can't remove a loaded module with its
 plugins folder, hence ${TarnwickUnload}; a step that stops unloads it
 first, and the plug-in frees it at the latest when the installer ends.
 The record stays from one Init and Unload pair to the next.
 The lines use only the include's own variables: $0-$9, $R0-$R9, the stack
 and the registry view (SetRegView) are kept.

 Public names, each also with "un.": TarnwickInit, TarnwickUnload,
 TarnwickSetString, TarnwickSetDword, TarnwickDeleteValue,
 TarnwickDeleteKey, TarnwickDeleteKeyIfEmpty, TarnwickDeleteTree,
 TarnwickTrySetString, TarnwickTrySetDword, TarnwickTryDeleteValue,
 TarnwickTryDeleteKey, TarnwickTryDeleteKeyIfEmpty, TarnwickTryDeleteTree,
 TarnwickCheckText, TarnwickLog, TarnwickUndo, TarnwickUndoStart,
 TarnwickUndoOff, TarnwickUndoOn. Defines read: TARNWICK_DLL,
 TARNWICK_NO_UNDO, TARNWICK_FAILURE_FUNCTION, TARNWICK_NSIS_PLUGINS and the
 TARNWICK_TEXT_... below.
_____________________________________________________________________________
*/

!ifndef TARNWICK_INCLUDED
!define TARNWICK_INCLUDED

!verbose push 3
!define /IfNDef _TARNWICK_VERBOSE 3
!verbose ${_TARNWICK_VERBOSE}

!include LogicLib.nsh
!include Util.nsh

; The texts of messages and log lines.
!define /IfNDef TARNWICK_TEXT_FAILED "FAILED:"
!define /IfNDef TARNWICK_TEXT_REFUSED "refused:"
!define /IfNDef TARNWICK_TEXT_GAVE "gave"
!define /IfNDef TARNWICK_TEXT_NOTHING_CHANGED "nothing was changed"
!define /IfNDef TARNWICK_TEXT_ALREADY_GONE "already gone"
!define /IfNDef TARNWICK_TEXT_KEPT "kept: it has subkeys or values"
!define /IfNDef TARNWICK_TEXT_CODE_PAGE "has characters that the ANSI code page"
!define /IfNDef TARNWICK_TEXT_CODE_PAGE_END "can't hold, and Tarnwick.dll takes ANSI text"
!define /IfNDef TARNWICK_TEXT_KEY_PATH "the key path"
!define /IfNDef TARNWICK_TEXT_VALUE_NAME "the value name"
!define /IfNDef TARNWICK_TEXT_STRING "the string"
!define /IfNDef TARNWICK_TEXT_NOT_A_NUMBER "is no number as WriteRegDWORD takes it: decimal, 0x hexadecimal or 0 octal digits, optionally after -, from -2147483648 to 4294967295"
!define /IfNDef TARNWICK_TEXT_EMPTY_KEY "an empty key path names the root key itself, which is never deleted"
!define /IfNDef TARNWICK_TEXT_NOT_CALLED "the call could not be made: Tarnwick.dll or its export could not be loaded"
!define /IfNDef TARNWICK_TEXT_HELD "the key is still there, but can't be opened with full access in the 64-bit view; or advapi32.dll could not be loaded, or this Windows has no RegDeleteKeyExA"
!define /IfNDef TARNWICK_TEXT_NO_KEY "the key does not exist"
!define /IfNDef TARNWICK_TEXT_DENIED "access denied"
!define /IfNDef TARNWICK_TEXT_SUBKEY "access denied: the key most likely still has a subkey"
!define /IfNDef TARNWICK_TEXT_INVALID "an invalid parameter"
!define /IfNDef TARNWICK_TEXT_WINDOWS "Windows error code"
!define /IfNDef TARNWICK_TEXT_UNDONE "the registry changes before it were undone"
!define /IfNDef TARNWICK_TEXT_NOT_UNDONE "except"
!define /IfNDef TARNWICK_TEXT_STAY "the registry changes before it stay"
!define /IfNDef TARNWICK_TEXT_NOT_RECORDED "not read before the change"
!define /IfNDef TARNWICK_TEXT_UNDO "undo"


; The plug-in, in the flavour of the installer's Unicode setting.
!ifdef TARNWICK_NSIS_PLUGINS
  !define _TARNWICK_PLUGINS "${TARNWICK_NSIS_PLUGINS}"
!else if /FileExists "${__FILEDIR__}\..\plugins\x86-unicode\TarnwickNsis.dll"
  !define _TARNWICK_PLUGINS "${__FILEDIR__}\..\plugins"
!else
  !define _TARNWICK_PLUGINS "${__FILEDIR__}\..\build\windows\plugins"
!endif
!if ! /FileExists "${_TARNWICK_PLUGINS}\x86-unicode\TarnwickNsis.dll"
  !error "Tarnwick.nsh: no TarnwickNsis.dll in ${_TARNWICK_PLUGINS}\x86-unicode: define TARNWICK_NSIS_PLUGINS, the folder of the plug-in's x86-unicode and x86-ansi folders (plugins in the release package, build\windows\plugins in a clone after make)"
!endif
!addplugindir /x86-unicode "${_TARNWICK_PLUGINS}\x86-unicode"
!addplugindir /x86-ansi "${_TARNWICK_PLUGINS}\x86-ansi"

; 0: the plug-in records nothing.
!ifdef TARNWICK_NO_UNDO
  !define _TARNWICK_RECORD 0
!else
  !define _TARNWICK_RECORD 1
!endif

; A variable of the include's own, declared by the first line that needs it,
; so that a script that uses a part of the include declares no unused ones.
!macro _TarnwickVar NAME
  !ifndef _TARNWICK_VAR_${NAME}
    !define _TARNWICK_VAR_${NAME}
    Var /GLOBAL _Tarnwick${NAME}
  !endif
!macroend

; The root words as the plug-in takes them: the short word, which messages
; show.
!define _TARNWICK_WORD_HKCR HKCR
!define _TARNWICK_WORD_HKEY_CLASSES_ROOT HKCR
!define _TARNWICK_WORD_HKCU HKCU
!define _TARNWICK_WORD_HKEY_CURRENT_USER HKCU
!define _TARNWICK_WORD_HKLM HKLM
!define _TARNWICK_WORD_HKEY_LOCAL_MACHINE HKLM
!define _TARNWICK_WORD_HKU HKU
!define _TARNWICK_WORD_HKEY_USERS HKU
!define _TARNWICK_WORD_HKCC HKCC
!define _TARNWICK_WORD_HKEY_CURRENT_CONFIG HKCC

!macro _TarnwickRoot ROOT
  !ifndef _TARNWICK_WORD_${ROOT}
    !error "Tarnwick.nsh: the root is HKLM, HKCU, HKCR, HKU or HKCC, not ${ROOT}; for the 32-bit view use NSIS's own registry commands"
  !endif
  !insertmacro _TarnwickVar Session
!macroend

;_____________________________________________________________________________
; The lines

!macro _TarnwickInitCall LOGFILE
  !ifndef TARNWICK_DLL
    !error "Tarnwick.nsh: define TARNWICK_DLL, the path of Tarnwick.dll, for makensis"
  !endif
  !insertmacro _TarnwickVar Session
  ${CallArtificialFunction} _TarnwickPutModule
  ; The run (new for ""), the log file, whether to record, and the texts in
  ; the order of the core's TarnwickTextId (engine/tarnwick_engine.h).
  TarnwickNsis::Init $_TarnwickSession `${LOGFILE}` ${_TARNWICK_RECORD} \
    "${TARNWICK_TEXT_FAILED}" "${TARNWICK_TEXT_REFUSED}" "${TARNWICK_TEXT_GAVE}" \
    "${TARNWICK_TEXT_NOTHING_CHANGED}" "${TARNWICK_TEXT_ALREADY_GONE}" "${TARNWICK_TEXT_KEPT}" \
    "${TARNWICK_TEXT_CODE_PAGE}" "${TARNWICK_TEXT_CODE_PAGE_END}" "${TARNWICK_TEXT_KEY_PATH}" \
    "${TARNWICK_TEXT_VALUE_NAME}" "${TARNWICK_TEXT_STRING}" "${TARNWICK_TEXT_NOT_A_NUMBER}" \
    "${TARNWICK_TEXT_EMPTY_KEY}" "${TARNWICK_TEXT_NOT_CALLED}" "${TARNWICK_TEXT_HELD}" \
    "${TARNWICK_TEXT_NO_KEY}" "${TARNWICK_TEXT_DENIED}" "${TARNWICK_TEXT_SUBKEY}" \
    "${TARNWICK_TEXT_INVALID}" "${TARNWICK_TEXT_WINDOWS}" "${TARNWICK_TEXT_UNDONE}" \
    "${TARNWICK_TEXT_NOT_UNDONE}" "${TARNWICK_TEXT_STAY}" "${TARNWICK_TEXT_NOT_RECORDED}" \
    "${TARNWICK_TEXT_UNDO}"
  Pop $_TarnwickSession
!macroend

!macro _TarnwickUnloadCall
  !insertmacro _TarnwickVar Session
  TarnwickNsis::Unload $_TarnwickSession
!macroend

!macro _TarnwickCheckTextCall TEXT VAR
  TarnwickNsis::CheckText `${TEXT}` "${TARNWICK_TEXT_CODE_PAGE}" "${TARNWICK_TEXT_CODE_PAGE_END}"
  Pop ${VAR}
!macroend

!macro _TarnwickLogCall LOGFILE TEXT
  TarnwickNsis::Log `${LOGFILE}` `${TEXT}`
!macroend

; A checked step gives back its failure message, or "" when it is done or
; stops nothing.
!macro _TarnwickStopOnFailure
  !insertmacro _TarnwickVar Failure
  Pop $_TarnwickFailure
  ${If} $_TarnwickFailure != ""
    ${CallArtificialFunction} _TarnwickStop
  ${EndIf}
!macroend

; The public names of one change, checked and unchecked (Try), for the
; installer and the uninstaller ("un."). ARGS: which arguments it takes.
!macro _TarnwickForms KIND ARGS
  !define Tarnwick${KIND} `!insertmacro _Tarnwick${ARGS} ${KIND}`
  !define un.Tarnwick${KIND} `!insertmacro _Tarnwick${ARGS} ${KIND}`
  !define TarnwickTry${KIND} `!insertmacro _TarnwickTry${ARGS} ${KIND}`
  !define un.TarnwickTry${KIND} `!insertmacro _TarnwickTry${ARGS} ${KIND}`
!macroend
!macro _TarnwickValue KIND ROOT KEY NAME TEXT
  !insertmacro _TarnwickRoot ${ROOT}
  TarnwickNsis::${KIND} $_TarnwickSession 1 ${_TARNWICK_WORD_${ROOT}} `${KEY}` `${NAME}` `${TEXT}`
  !insertmacro _TarnwickStopOnFailure
!macroend
!macro _TarnwickTryValue KIND ROOT KEY NAME TEXT VAR
  !insertmacro _TarnwickRoot ${ROOT}
  TarnwickNsis::${KIND} $_TarnwickSession 0 ${_TARNWICK_WORD_${ROOT}} `${KEY}` `${NAME}` `${TEXT}`
  Pop ${VAR}
!macroend
!macro _TarnwickName KIND ROOT KEY NAME
  !insertmacro _TarnwickRoot ${ROOT}
  TarnwickNsis::${KIND} $_TarnwickSession 1 ${_TARNWICK_WORD_${ROOT}} `${KEY}` `${NAME}`
  !insertmacro _TarnwickStopOnFailure
!macroend
!macro _TarnwickTryName KIND ROOT KEY NAME VAR
  !insertmacro _TarnwickRoot ${ROOT}
  TarnwickNsis::${KIND} $_TarnwickSession 0 ${_TARNWICK_WORD_${ROOT}} `${KEY}` `${NAME}`
  Pop ${VAR}
!macroend
!macro _TarnwickKey KIND ROOT KEY
  !insertmacro _TarnwickRoot ${ROOT}
  TarnwickNsis::${KIND} $_TarnwickSession 1 ${_TARNWICK_WORD_${ROOT}} `${KEY}`
  !insertmacro _TarnwickStopOnFailure
!macroend
!macro _TarnwickTryKey KIND ROOT KEY VAR
  !insertmacro _TarnwickRoot ${ROOT}
  TarnwickNsis::${KIND} $_TarnwickSession 0 ${_TARNWICK_WORD_${ROOT}} `${KEY}`
  Pop ${VAR}
!macroend
; The tree's unchecked form gives back its result, and below it the key that
; stopped it.
!macro _TarnwickTree KIND ROOT KEY
  !insertmacro _TarnwickKey ${KIND} ${ROOT} `${KEY}`
!macroend
!macro _TarnwickTryTree KIND ROOT KEY VAR PATHVAR
  !insertmacro _TarnwickRoot ${ROOT}
  TarnwickNsis::${KIND} $_TarnwickSession 0 ${_TARNWICK_WORD_${ROOT}} `${KEY}`
  Pop ${VAR}
  Pop ${PATHVAR}
!macroend

!insertmacro _TarnwickForms SetString Value
!insertmacro _TarnwickForms SetDword Value
!insertmacro _TarnwickForms DeleteValue Name
!insertmacro _TarnwickForms DeleteKey Key
!insertmacro _TarnwickForms DeleteKeyIfEmpty Key
!insertmacro _TarnwickForms DeleteTree Tree

!macro _TarnwickUndoCall VAR
  !insertmacro _TarnwickVar Session
  TarnwickNsis::Undo $_TarnwickSession
  Pop ${VAR}
!macroend
!macro _TarnwickUndoStartCall
  !insertmacro _TarnwickVar Session
  TarnwickNsis::UndoStart $_TarnwickSession
!macroend
; Without the record there is nothing to turn off or on.
!macro _TarnwickUndoOffCall
  !ifndef TARNWICK_NO_UNDO
    !insertmacro _TarnwickVar Session
    TarnwickNsis::UndoOff $_TarnwickSession
  !endif
!macroend
!macro _TarnwickUndoOnCall
  !ifndef TARNWICK_NO_UNDO
    !insertmacro _TarnwickVar Session
    TarnwickNsis::UndoOn $_TarnwickSession
  !endif
!macroend
!define TarnwickUndo `!insertmacro _TarnwickUndoCall`
!define un.TarnwickUndo `!insertmacro _TarnwickUndoCall`
!define TarnwickUndoStart `!insertmacro _TarnwickUndoStartCall`
!define un.TarnwickUndoStart `!insertmacro _TarnwickUndoStartCall`
!define TarnwickUndoOff `!insertmacro _TarnwickUndoOffCall`
!define un.TarnwickUndoOff `!insertmacro _TarnwickUndoOffCall`
!define TarnwickUndoOn `!insertmacro _TarnwickUndoOnCall`
!define un.TarnwickUndoOn `!insertmacro _TarnwickUndoOnCall`
!define TarnwickInit `!insertmacro _TarnwickInitCall`
!define un.TarnwickInit `!insertmacro _TarnwickInitCall`
!define TarnwickUnload `!insertmacro _TarnwickUnloadCall`
!define un.TarnwickUnload `!insertmacro _TarnwickUnloadCall`
!define TarnwickCheckText `!insertmacro _TarnwickCheckTextCall`
!define un.TarnwickCheckText `!insertmacro _TarnwickCheckTextCall`
!define TarnwickLog `!insertmacro _TarnwickLogCall`
!define un.TarnwickLog `!insertmacro _TarnwickLogCall`

;_____________________________________________________________________________
; The bodies, one for the installer and one for the uninstaller each
; (CallArtificialFunction inserts a body once per kind, where it is first used).

; Puts the module into the plugins folder, unless it is there already: File
; can't overwrite a loaded module, and only this installer writes there.
!macro _TarnwickPutModule
  InitPluginsDir
  ${IfNot} ${FileExists} "$PLUGINSDIR\Tarnwick.dll"
    File "/oname=$PLUGINSDIR\Tarnwick.dll" "${TARNWICK_DLL}"
  ${EndIf}
!macroend

; A checked step that failed, with its message in $_TarnwickFailure, which
; the plug-in has logged and put after the undo: the author's failure
; function or a message box, the module unloaded, and Abort (exit code 2,
; .onInstFailed).
!macro _TarnwickStop
  !ifdef TARNWICK_FAILURE_FUNCTION
    Push $_TarnwickFailure
    !ifdef __UNINSTALL__
      Call un.${TARNWICK_FAILURE_FUNCTION}
    !else
      Call ${TARNWICK_FAILURE_FUNCTION}
    !endif
  !else
    MessageBox MB_ICONSTOP|MB_OK "$_TarnwickFailure" /SD IDOK
  !endif
  TarnwickNsis::Unload $_TarnwickSession
  Abort
!macroend

!verbose pop
!endif
