/*
_____________________________________________________________________________

                       Tarnwick.nsh
_____________________________________________________________________________

 Changes the 64-bit registry view from an NSIS installer or uninstaller,
 through Tarnwick.dll and the System plugin. Each change is one line. A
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
 is the key's default value, shown as (default). Don't jump over a line with
 a relative jump (IfErrors +2): each line is several instructions; use a
 label or LogicLib.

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

 The code page: the exports take text in the ANSI code page, and the System
 plugin's "m" converts to it, swapping a character that the code page lacks
 for a look-alike or "?" without a word. In a Unicode installer every key
 path, value name and string value is converted there and back first; text
 whose characters don't come back the same is refused before anything is
 changed; so is, in a tree, a subkey with such a name, whose look-alike
 names another key.
      ${TarnwickCheckText} TEXT VAR     ; VAR: "" when TEXT passes, else why not
 An ANSI installer's text is in that code page already and passes as it is.
      ${TarnwickLog} LOGFILE TEXT       ; TEXT as a line of LOGFILE, in UTF-8

 Undo: just before each change, checked or not, the include records in
 $PLUGINSDIR what it replaces in the 64-bit view: a value's old type and
 data (any type), or that there was none, or the keys that a set makes; a
 deletion of a key, its values. A checked step that fails puts all of it
 back, newest first, before its message, which then says so or names what
 couldn't be put back and its code. Files are the script's.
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

 Tarnwick.dll goes into $PLUGINSDIR, and every call is cdecl ("?c") with the
 module kept loaded. NSIS can't remove a loaded module with its plugins
 folder, hence ${TarnwickUnload}; a step that stops unloads it first.
 The lines use only the include's own variables: $0-$9, $R0-$R9, the stack
 and the registry view (SetRegView) are kept.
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

; A log line as UTF-8: up to three bytes a character.
!define /math _TARNWICK_LOG_BYTES ${NSIS_MAX_STRLEN} * 3
; The longest string that NSIS holds whole.
!define /math _TARNWICK_JOIN_MAX ${NSIS_MAX_STRLEN} - 1

; A variable of the include's own, declared by the first body that needs it,
; so that a script that uses a part of the include declares no unused ones.
!macro _TarnwickVar NAME
  !ifndef _TARNWICK_VAR_${NAME}
    !define _TARNWICK_VAR_${NAME}
    Var /GLOBAL _Tarnwick${NAME}
  !endif
!macroend

; The root words as the predefined handles that the exports take.
!define _TARNWICK_ROOT_HKCR 0x80000000
!define _TARNWICK_ROOT_HKEY_CLASSES_ROOT 0x80000000
!define _TARNWICK_ROOT_HKCU 0x80000001
!define _TARNWICK_ROOT_HKEY_CURRENT_USER 0x80000001
!define _TARNWICK_ROOT_HKLM 0x80000002
!define _TARNWICK_ROOT_HKEY_LOCAL_MACHINE 0x80000002
!define _TARNWICK_ROOT_HKU 0x80000003
!define _TARNWICK_ROOT_HKEY_USERS 0x80000003
!define _TARNWICK_ROOT_HKCC 0x80000005
!define _TARNWICK_ROOT_HKEY_CURRENT_CONFIG 0x80000005
; ... and as the short word that messages show.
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

;_____________________________________________________________________________
; The interface

!macro _TarnwickInitCall LOGFILE
  !ifndef TARNWICK_DLL
    !error "Tarnwick.nsh: define TARNWICK_DLL, the path of Tarnwick.dll, for makensis"
  !endif
  !insertmacro _TarnwickVar Log
  StrCpy $_TarnwickLog `${LOGFILE}`
  ${CallArtificialFunction} _TarnwickInit
!macroend

!macro _TarnwickUnloadCall
  ${CallArtificialFunction} _TarnwickUnload
!macroend

!macro _TarnwickCheckTextCall TEXT VAR
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Why
  StrCpy $_TarnwickTmp `${TEXT}`
  ${CallArtificialFunction} _TarnwickTextWhy
  StrCpy ${VAR} $_TarnwickWhy
!macroend

!macro _TarnwickLogCall LOGFILE TEXT
  !insertmacro _TarnwickVar Log
  !insertmacro _TarnwickVar Tmp
  Push $_TarnwickLog
  StrCpy $_TarnwickLog `${LOGFILE}`
  StrCpy $_TarnwickTmp `${TEXT}`
  ${CallArtificialFunction} _TarnwickLogLine
  Pop $_TarnwickLog
!macroend

; One change: the arguments into the include's variables, then the body of
; KIND, checked (stops when not done) when CHECKED is 1.
!macro _TarnwickChange KIND CHECKED ROOT KEY NAME TEXT
  !ifndef _TARNWICK_ROOT_${ROOT}
    !error "Tarnwick.nsh: the root is HKLM, HKCU, HKCR, HKU or HKCC, not ${ROOT}; for the 32-bit view use NSIS's own registry commands"
  !endif
  !insertmacro _TarnwickVar Root
  !insertmacro _TarnwickVar Key
  !insertmacro _TarnwickVar Name
  !insertmacro _TarnwickVar Text
  !insertmacro _TarnwickVar Checked
  !insertmacro _TarnwickVar Step
  !insertmacro _TarnwickVar Result
  !insertmacro _TarnwickVar Kind
  StrCpy $_TarnwickKind ${KIND}
  StrCpy $_TarnwickRoot ${_TARNWICK_ROOT_${ROOT}}
  ; The step as messages name it: the root word and the key; the body adds
  ; what it does and the value.
  StrCpy $_TarnwickStep `${_TARNWICK_WORD_${ROOT}}\${KEY}`
  StrCpy $_TarnwickKey `${KEY}`
  StrCpy $_TarnwickName `${NAME}`
  StrCpy $_TarnwickText `${TEXT}`
  StrCpy $_TarnwickChecked ${CHECKED}
  ${CallArtificialFunction} _Tarnwick${KIND}
!macroend

; The public names of one change, checked and unchecked (Try), for the
; installer and the uninstaller ("un."), all on the one body of KIND.
; ARGS and TRYARGS: which arguments each takes.
!macro _TarnwickForms KIND ARGS TRYARGS
  !define Tarnwick${KIND} `!insertmacro _Tarnwick${ARGS} ${KIND} 1`
  !define un.Tarnwick${KIND} `!insertmacro _Tarnwick${ARGS} ${KIND} 1`
  !define TarnwickTry${KIND} `!insertmacro _TarnwickTry${TRYARGS} ${KIND}`
  !define un.TarnwickTry${KIND} `!insertmacro _TarnwickTry${TRYARGS} ${KIND}`
!macroend
!macro _TarnwickValue KIND CHECKED ROOT KEY NAME TEXT
  !insertmacro _TarnwickChange ${KIND} ${CHECKED} ${ROOT} `${KEY}` `${NAME}` `${TEXT}`
!macroend
!macro _TarnwickTryValue KIND ROOT KEY NAME TEXT VAR
  !insertmacro _TarnwickChange ${KIND} 0 ${ROOT} `${KEY}` `${NAME}` `${TEXT}`
  StrCpy ${VAR} $_TarnwickResult
!macroend
!macro _TarnwickName KIND CHECKED ROOT KEY NAME
  !insertmacro _TarnwickChange ${KIND} ${CHECKED} ${ROOT} `${KEY}` `${NAME}` ""
!macroend
!macro _TarnwickTryName KIND ROOT KEY NAME VAR
  !insertmacro _TarnwickChange ${KIND} 0 ${ROOT} `${KEY}` `${NAME}` ""
  StrCpy ${VAR} $_TarnwickResult
!macroend
!macro _TarnwickKey KIND CHECKED ROOT KEY
  !insertmacro _TarnwickChange ${KIND} ${CHECKED} ${ROOT} `${KEY}` "" ""
!macroend
!macro _TarnwickTryKey KIND ROOT KEY VAR
  !insertmacro _TarnwickChange ${KIND} 0 ${ROOT} `${KEY}` "" ""
  StrCpy ${VAR} $_TarnwickResult
!macroend
!macro _TarnwickTryTree KIND ROOT KEY VAR PATHVAR
  !insertmacro _TarnwickChange ${KIND} 0 ${ROOT} `${KEY}` "" ""
  StrCpy ${VAR} $_TarnwickResult
  StrCpy ${PATHVAR} $_TarnwickPath
!macroend

!insertmacro _TarnwickForms SetString Value Value
!insertmacro _TarnwickForms SetDword Value Value
!insertmacro _TarnwickForms DeleteValue Name Name
!insertmacro _TarnwickForms DeleteKey Key Key
!insertmacro _TarnwickForms DeleteKeyIfEmpty Key Key
!insertmacro _TarnwickForms DeleteTree Key Tree

!macro _TarnwickUndoCall VAR
  !insertmacro _TarnwickVar Undone
  ${CallArtificialFunction} _TarnwickUndo
  StrCpy ${VAR} $_TarnwickUndone
!macroend
!macro _TarnwickUndoStartCall
  ${CallArtificialFunction} _TarnwickUndoStart
!macroend
; Off: the record's end is "off" until On starts it afresh.
!macro _TarnwickUndoOffCall
  !insertmacro _TarnwickVar RecordEnd
  StrCpy $_TarnwickRecordEnd "off"
!macroend
!macro _TarnwickUndoOnCall
  !insertmacro _TarnwickVar RecordEnd
  StrCpy $_TarnwickRecordEnd 0
  ${CallArtificialFunction} _TarnwickUndoStart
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
!define un.TarnwickLog `!insertmacro _TarnwickLogCall`
!define TarnwickLog `!insertmacro _TarnwickLogCall`
!define un.TarnwickCheckText `!insertmacro _TarnwickCheckTextCall`

;_____________________________________________________________________________
; The bodies, one for the installer and one for the uninstaller each
; (CallArtificialFunction inserts a body once per kind, where it is first used).

; Puts the module into the plugins folder, unless it is loaded from there
; already: File can't overwrite a loaded module.
!macro _TarnwickInit
  !insertmacro _TarnwickVar Tmp
  InitPluginsDir
  Push "$PLUGINSDIR\Tarnwick.dll"
  System::Call 'kernel32::GetModuleHandle(t s) p .s'
  Pop $_TarnwickTmp
  ${If} $_TarnwickTmp == 0
    File "/oname=$PLUGINSDIR\Tarnwick.dll" "${TARNWICK_DLL}"
  ${EndIf}
  ClearErrors
!macroend

; Frees the module, which System::Call loaded on the first call; no-op when
; no call was made.
!macro _TarnwickUnload
  !insertmacro _TarnwickVar Tmp
  !ifndef TARNWICK_NO_UNDO
    !insertmacro _TarnwickRecordClose
  !endif
  Push "$PLUGINSDIR\Tarnwick.dll"
  System::Call 'kernel32::GetModuleHandle(t s) p .s'
  Pop $_TarnwickTmp
  ${If} $_TarnwickTmp != 0
    System::Call 'kernel32::FreeLibrary(p $_TarnwickTmp)'
  ${EndIf}
  ClearErrors
!macroend

; Writes $_TarnwickTmp as one line to the log file, if there is one; in a
; Unicode installer as UTF-8, so that text that the code page lacks shows.
!macro _TarnwickLogLine
  !insertmacro _TarnwickVar Log
  !insertmacro _TarnwickVar File
  ${If} $_TarnwickLog != ""
    ClearErrors
    FileOpen $_TarnwickFile $_TarnwickLog a
    ${IfThen} ${Errors} ${|} Return ${|}
    FileSeek $_TarnwickFile 0 END
    !ifdef NSIS_UNICODE
      !insertmacro _TarnwickVar Buffer
      System::Alloc ${_TARNWICK_LOG_BYTES}
      Pop $_TarnwickBuffer
      Push $_TarnwickTmp
      System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w s, i -1, p $_TarnwickBuffer, i ${_TARNWICK_LOG_BYTES}, p 0, p 0) i .s'
      Exch $_TarnwickTmp   ; the length with the zero byte; the line kept
      IntOp $_TarnwickTmp $_TarnwickTmp - 1
      System::Call 'kernel32::WriteFile(p $_TarnwickFile, p $_TarnwickBuffer, i $_TarnwickTmp, *i 0, p 0)'
      System::Free $_TarnwickBuffer
      Pop $_TarnwickTmp
    !else
      FileWrite $_TarnwickFile $_TarnwickTmp
    !endif
    ; Apart from the line, which NSIS's longest string may have cut short.
    FileWrite $_TarnwickFile "$\r$\n"
    FileClose $_TarnwickFile
  ${EndIf}
!macroend

; $_TarnwickWhy: "" when $_TarnwickTmp passes through the ANSI code page
; unchanged, else why not.
!macro _TarnwickTextWhy
  !insertmacro _TarnwickVar Why
  StrCpy $_TarnwickWhy ""
  !ifdef NSIS_UNICODE
    ; System's "m" converts the text as the calls do, on the way in and out.
    ; The two are compared character by character: NSIS's S== and lstrcmp
    ; take a sign (the Kelvin sign) as equal to the letter it folds to.
    Push $_TarnwickTmp
    System::Call 'kernel32::lstrcpynA(m .s, m s, i ${NSIS_MAX_STRLEN})'
    Push $_TarnwickTmp
    System::Call 'msvcrt::wcscmp(w s, w s) i .s ?c'
    Pop $_TarnwickWhy
    ${If} $_TarnwickWhy == 0
      StrCpy $_TarnwickWhy ""
    ${Else}
      System::Call 'kernel32::GetACP() i .s'
      Pop $_TarnwickWhy
      StrCpy $_TarnwickWhy `"$_TarnwickTmp" ${TARNWICK_TEXT_CODE_PAGE} ($_TarnwickWhy) ${TARNWICK_TEXT_CODE_PAGE_END}`
    ${EndIf}
  !endif
!macroend

; $_TarnwickWhy: "" when the key, the name and (for a string) the text pass.
; One conversion takes them all, unless NSIS's longest string would cut it
; short; one by one to say which fails.
!macro _TarnwickArgumentsWhy
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Why
  StrCpy $_TarnwickWhy ""
  !ifdef NSIS_UNICODE
    !ifndef TARNWICK_NO_UNDO
      ; Set again by this step's own comparison, or not at all.
      !insertmacro _TarnwickVar SameKey
      StrCpy $_TarnwickSameKey 0
    !endif
    StrCpy $_TarnwickTmp "$_TarnwickKey$\n$_TarnwickName$\n$_TarnwickText"
    StrLen $_TarnwickWhy $_TarnwickTmp
    ${If} $_TarnwickWhy >= ${_TARNWICK_JOIN_MAX}
      StrCpy $_TarnwickWhy "-"
    ${Else}
      !ifndef TARNWICK_NO_UNDO
        ${CallArtificialFunction} _TarnwickTextAndKeyWhy
      !else
        ${CallArtificialFunction} _TarnwickTextWhy
      !endif
    ${EndIf}
    ${If} $_TarnwickWhy != ""
      ${CallArtificialFunction} _TarnwickEachArgumentWhy
    ${EndIf}
  !endif
!macroend

; As _TarnwickTextWhy, and when the record's read handle may be for this
; step's key (same length, equal to lstrcmp, which takes a soft hyphen as
; nothing), the same comparison tells whether it is, ordinally:
; $_TarnwickSameKey 1. The text's round trip and the key, against the text
; and the handle's key: of equal lengths, so equal only when both are.
!macro _TarnwickTextAndKeyWhy
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar SameKey
  !insertmacro _TarnwickVar ReadHandle
  !insertmacro _TarnwickVar ReadKey
  !insertmacro _TarnwickVar ReadLength
  !insertmacro _TarnwickVar Length
  !insertmacro _TarnwickVar RoundTrip
  StrCpy $_TarnwickRoundTrip "$_TarnwickRoot:$_TarnwickKey"
  StrLen $_TarnwickLength $_TarnwickRoundTrip
  ${If} $_TarnwickReadHandle == 0
  ${OrIf} $_TarnwickReadHandle == ""
  ${OrIf} $_TarnwickLength != $_TarnwickReadLength
  ${OrIf} $_TarnwickRoundTrip S!= $_TarnwickReadKey
    ${CallArtificialFunction} _TarnwickTextWhy
    Return
  ${EndIf}
  StrLen $_TarnwickWhy $_TarnwickTmp
  IntOp $_TarnwickWhy $_TarnwickWhy + $_TarnwickLength
  ${If} $_TarnwickWhy >= ${_TARNWICK_JOIN_MAX}
    ${CallArtificialFunction} _TarnwickTextWhy
    Return
  ${EndIf}
  Push $_TarnwickTmp
  System::Call 'kernel32::lstrcpynA(m .s, m s, i ${NSIS_MAX_STRLEN})'
  Pop $_TarnwickWhy
  Push "$_TarnwickWhy$_TarnwickRoundTrip"
  Push "$_TarnwickTmp$_TarnwickReadKey"
  System::Call 'msvcrt::wcscmp(w s, w s) i .s ?c'
  Pop $_TarnwickWhy
  ${If} $_TarnwickWhy == 0
    StrCpy $_TarnwickWhy ""
    StrCpy $_TarnwickSameKey 1
  ${Else}
    ; Either differs: which, one at a time.
    ${CallArtificialFunction} _TarnwickTextWhy
  ${EndIf}
!macroend

!macro _TarnwickEachArgumentWhy
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Why
  StrCpy $_TarnwickTmp $_TarnwickKey
  ${CallArtificialFunction} _TarnwickTextWhy
  ${If} $_TarnwickWhy != ""
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_KEY_PATH} $_TarnwickWhy"
    Return
  ${EndIf}
  StrCpy $_TarnwickTmp $_TarnwickName
  ${CallArtificialFunction} _TarnwickTextWhy
  ${If} $_TarnwickWhy != ""
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_VALUE_NAME} $_TarnwickWhy"
    Return
  ${EndIf}
  StrCpy $_TarnwickTmp $_TarnwickText
  ${CallArtificialFunction} _TarnwickTextWhy
  ${If} $_TarnwickWhy != ""
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_STRING} $_TarnwickWhy"
  ${EndIf}
!macroend

; $_TarnwickText as WriteRegDWORD reads it (NSIS's own number parser, which
; IntFmt shares), into the hexadecimal text that the export takes. Only a
; number that the parser reads whole and that fits 32 bits is taken:
; $_TarnwickWhy says why not.
!macro _TarnwickNumberWhy
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Digits
  !insertmacro _TarnwickVar Base
  !insertmacro _TarnwickVar Index
  StrCpy $_TarnwickWhy ""
  StrCpy $_TarnwickDigits $_TarnwickText
  StrCpy $_TarnwickTmp $_TarnwickDigits 1
  ${IfThen} $_TarnwickTmp == "-" ${|} StrCpy $_TarnwickDigits $_TarnwickDigits "" 1 ${|}
  ; The base as the parser takes it: 0x, 0 and an octal digit, else decimal.
  StrCpy $_TarnwickBase 10
  StrCpy $_TarnwickTmp $_TarnwickDigits 2
  ${If} $_TarnwickTmp == "0x"   ; either case
    StrCpy $_TarnwickBase 16
    StrCpy $_TarnwickDigits $_TarnwickDigits "" 2
  ${ElseIf} $_TarnwickDigits != "0"
    StrCpy $_TarnwickTmp $_TarnwickDigits 1
    ${If} $_TarnwickTmp == "0"
      StrCpy $_TarnwickTmp $_TarnwickDigits 1 1
      IntOp $_TarnwickTmp "0x$_TarnwickTmp" + 0
      ${IfThen} $_TarnwickTmp < 8 ${|} StrCpy $_TarnwickBase 8 ${|}
    ${EndIf}
  ${EndIf}
  ; Each digit below the base; then without its leading zeros.
  ${IfThen} $_TarnwickDigits == "" ${|} StrCpy $_TarnwickWhy "-" ${|}
  StrCpy $_TarnwickIndex 0
  ${Do}
    StrCpy $_TarnwickTmp $_TarnwickDigits 1 $_TarnwickIndex
    ${IfThen} $_TarnwickTmp == "" ${|} ${ExitDo} ${|}
    ${If} $_TarnwickTmp != "0"
      IntOp $_TarnwickTmp "0x$_TarnwickTmp" + 0
      ${If} $_TarnwickTmp = 0
      ${OrIf} $_TarnwickTmp >= $_TarnwickBase
        StrCpy $_TarnwickWhy "-"
        ${ExitDo}
      ${EndIf}
    ${EndIf}
    IntOp $_TarnwickIndex $_TarnwickIndex + 1
  ${Loop}
  ${Do}
    StrCpy $_TarnwickTmp $_TarnwickDigits 1
    ${IfThen} $_TarnwickTmp != "0" ${|} ${ExitDo} ${|}
    StrCpy $_TarnwickDigits $_TarnwickDigits "" 1
  ${Loop}
  ; Within 32 bits, and a negative one within 31.
  ${If} $_TarnwickWhy == ""
    StrLen $_TarnwickIndex $_TarnwickDigits
    ${If} $_TarnwickBase = 16
      ${IfThen} $_TarnwickIndex > 8 ${|} StrCpy $_TarnwickWhy "-" ${|}
    ${ElseIf} $_TarnwickBase = 8
      StrCpy $_TarnwickTmp $_TarnwickDigits 1
      ${IfThen} $_TarnwickIndex > 11 ${|} StrCpy $_TarnwickWhy "-" ${|}
      ${If} $_TarnwickIndex = 11
      ${AndIf} $_TarnwickTmp > 3
        StrCpy $_TarnwickWhy "-"
      ${EndIf}
    ${Else}
      IntFmt $_TarnwickTmp "%u" "$_TarnwickDigits"
      ${If} $_TarnwickIndex > 10
      ${OrIf} $_TarnwickTmp != "$_TarnwickDigits"
      ${AndIf} $_TarnwickDigits != ""
        StrCpy $_TarnwickWhy "-"
      ${EndIf}
    ${EndIf}
    StrCpy $_TarnwickTmp $_TarnwickText 1
    ${If} $_TarnwickTmp == "-"
      StrCpy $_TarnwickTmp $_TarnwickText "" 1
      ${IfThen} $_TarnwickTmp U> 0x80000000 ${|} StrCpy $_TarnwickWhy "-" ${|}
    ${EndIf}
  ${EndIf}
  ${If} $_TarnwickWhy == ""
    IntFmt $_TarnwickText "%X" $_TarnwickText
  ${Else}
    StrCpy $_TarnwickWhy `"$_TarnwickText" ${TARNWICK_TEXT_NOT_A_NUMBER}`
  ${EndIf}
!macroend

; The meaning of $_TarnwickResult, into $_TarnwickWhy.
!macro _TarnwickMeaning
  !insertmacro _TarnwickVar Why
  ${If} $_TarnwickResult == "error"
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_NOT_CALLED}"
  ${ElseIf} $_TarnwickResult == -1
    ; Only a key that the 64-bit view still sees gets here.
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_HELD}"
  ${ElseIf} $_TarnwickResult == 2
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_NO_KEY}"
  ${ElseIf} $_TarnwickResult == 5
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_DENIED}"
    ${If} $_TarnwickKind == DeleteKey
    ${OrIf} $_TarnwickKind == DeleteTree
      StrCpy $_TarnwickWhy "${TARNWICK_TEXT_SUBKEY}"
    ${EndIf}
  ${ElseIf} $_TarnwickResult == 87
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_INVALID}"
  ${Else}
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_WINDOWS} $_TarnwickResult"
  ${EndIf}
!macroend

; A checked step that isn't done ends the installer with the message in
; $_TarnwickTmp: the log first (an installer killed at the box still leaves
; the line), then the author's failure function or a message box, the module
; unloaded, and Abort (exit code 2, .onInstFailed).
!macro _TarnwickStopInstaller
  !insertmacro _TarnwickVar Tmp
  !ifdef TARNWICK_NO_UNDO
    StrCpy $_TarnwickTmp "$_TarnwickTmp; ${TARNWICK_TEXT_STAY}"
  !else
    !insertmacro _TarnwickVar Undone
    !insertmacro _TarnwickVar RecordEnd
    Push $_TarnwickTmp
    ${CallArtificialFunction} _TarnwickUndo
    Pop $_TarnwickTmp
    ${If} $_TarnwickRecordEnd == "off"
      StrCpy $_TarnwickTmp "$_TarnwickTmp; ${TARNWICK_TEXT_STAY}"
    ${ElseIf} $_TarnwickUndone == ""
      StrCpy $_TarnwickTmp "$_TarnwickTmp; ${TARNWICK_TEXT_UNDONE}"
    ${Else}
      StrCpy $_TarnwickTmp "$_TarnwickTmp; ${TARNWICK_TEXT_UNDONE}, ${TARNWICK_TEXT_NOT_UNDONE} $_TarnwickUndone"
    ${EndIf}
  !endif
  Push $_TarnwickTmp
  StrCpy $_TarnwickTmp "${TARNWICK_TEXT_FAILED} $_TarnwickTmp"
  ${CallArtificialFunction} _TarnwickLogLine
  Pop $_TarnwickTmp
  !ifdef TARNWICK_FAILURE_FUNCTION
    Push $_TarnwickTmp
    !ifdef __UNINSTALL__
      Call un.${TARNWICK_FAILURE_FUNCTION}
    !else
      Call ${TARNWICK_FAILURE_FUNCTION}
    !endif
  !else
    MessageBox MB_ICONSTOP|MB_OK "$_TarnwickTmp" /SD IDOK
  !endif
  ${CallArtificialFunction} _TarnwickUnload
  Abort
!macroend

; The end of every step. $_TarnwickResult is the export's result, or the
; code of a refusal with $_TarnwickWhy saying why; $_TarnwickDone is 1 when
; the change is done, with $_TarnwickWhy "" or a note. Logs the step; stops
; when checked and not done; leaves $_TarnwickResult 0 when done; sets the
; error flag when not done, and clears it when done.
!macro _TarnwickFinishStep
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Done
  ${If} $_TarnwickDone == 1
    StrCpy $_TarnwickTmp "$_TarnwickStep: $_TarnwickResult"
    ${IfThen} $_TarnwickWhy != "" ${|} StrCpy $_TarnwickTmp "$_TarnwickTmp ($_TarnwickWhy)" ${|}
    ${CallArtificialFunction} _TarnwickLogLine
    StrCpy $_TarnwickResult 0
    ClearErrors
    Return
  ${EndIf}
  ${If} $_TarnwickWhy == ""
    ; A call that gave $_TarnwickResult.
    StrCpy $_TarnwickTmp "$_TarnwickStep: $_TarnwickResult"
    ${CallArtificialFunction} _TarnwickLogLine
    ${If} $_TarnwickChecked == 1
      ${CallArtificialFunction} _TarnwickMeaning
      StrCpy $_TarnwickTmp "$_TarnwickStep ${TARNWICK_TEXT_GAVE} $_TarnwickResult ($_TarnwickWhy)"
      ${CallArtificialFunction} _TarnwickStopInstaller
    ${EndIf}
  ${Else}
    StrCpy $_TarnwickTmp "$_TarnwickStep ${TARNWICK_TEXT_REFUSED} $_TarnwickWhy"
    ${If} $_TarnwickChecked == 1
      ${CallArtificialFunction} _TarnwickStopInstaller
    ${EndIf}
    ${CallArtificialFunction} _TarnwickLogLine
  ${EndIf}
  SetErrors
!macroend

; A refusal before any call: $_TarnwickResult CODE, why in $_TarnwickWhy.
!macro _TarnwickRefuse CODE
  !insertmacro _TarnwickVar Done
  StrCpy $_TarnwickResult ${CODE}
  StrCpy $_TarnwickDone 0
  ${CallArtificialFunction} _TarnwickFinishStep
!macroend

; The step's name below its key: the value, or (default).
!macro _TarnwickValueStep
  ${If} $_TarnwickName == ""
    StrCpy $_TarnwickStep "$_TarnwickStep\(default)"
  ${Else}
    StrCpy $_TarnwickStep "$_TarnwickStep\$_TarnwickName"
  ${EndIf}
!macroend

; Type 1 or 4 with the text as it goes to the export.
!macro _TarnwickSetValue TYPE
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Done
  !insertmacro _TarnwickVar Makes
  StrCpy $_TarnwickMakes 1
  !insertmacro _TarnwickRecordMark
  ${CallArtificialFunction} _TarnwickRecordValue
  ; The text goes through the stack, never into the call's own text.
  Push $_TarnwickText
  Push $_TarnwickName
  Push $_TarnwickKey
  System::Call '$PLUGINSDIR\Tarnwick::RegDBSetKeyValue_64(p $_TarnwickRoot, m s, m s, i ${TYPE}, m s) i .s ?c'
  Pop $_TarnwickResult
  StrCpy $_TarnwickDone 0
  ${IfThen} $_TarnwickResult == 0 ${|} StrCpy $_TarnwickDone 1 ${|}
  !insertmacro _TarnwickRecordDrop
  StrCpy $_TarnwickWhy ""
  ${CallArtificialFunction} _TarnwickFinishStep
!macroend

; Refuses the step with 1113 when its key, its name or its text can't pass
; the code page; $_TarnwickWhy "" when they pass.
!macro _TarnwickGuardArguments
  !insertmacro _TarnwickVar Why
  ${CallArtificialFunction} _TarnwickArgumentsWhy
  ${If} $_TarnwickWhy != ""
    StrCpy $_TarnwickWhy "$_TarnwickWhy; ${TARNWICK_TEXT_NOTHING_CHANGED}"
    !insertmacro _TarnwickRefuse 1113
  ${EndIf}
!macroend

!macro _TarnwickSetString
  !insertmacro _TarnwickVar Why
  StrCpy $_TarnwickStep "set $_TarnwickStep"
  !insertmacro _TarnwickValueStep
  ${CallArtificialFunction} _TarnwickGuardArguments
  ${If} $_TarnwickWhy == ""
    !insertmacro _TarnwickSetValue 1
  ${EndIf}
!macroend

!macro _TarnwickSetDword
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Digits
  StrCpy $_TarnwickStep "set $_TarnwickStep"
  !insertmacro _TarnwickValueStep
  ${CallArtificialFunction} _TarnwickNumberWhy
  ${If} $_TarnwickWhy != ""
    StrCpy $_TarnwickWhy "$_TarnwickWhy; ${TARNWICK_TEXT_NOTHING_CHANGED}"
    !insertmacro _TarnwickRefuse 13
    Return
  ${EndIf}
  ; Only the key and the name are text here.
  StrCpy $_TarnwickDigits $_TarnwickText
  StrCpy $_TarnwickText ""
  ${CallArtificialFunction} _TarnwickGuardArguments
  StrCpy $_TarnwickText $_TarnwickDigits
  ${If} $_TarnwickWhy == ""
    !insertmacro _TarnwickSetValue 4
  ${EndIf}
!macroend

!macro _TarnwickDeleteValue
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Done
  StrCpy $_TarnwickStep "delete $_TarnwickStep"
  !insertmacro _TarnwickValueStep
  StrCpy $_TarnwickText ""
  ${CallArtificialFunction} _TarnwickGuardArguments
  ${IfThen} $_TarnwickWhy != "" ${|} Return ${|}
  !insertmacro _TarnwickVar Makes
  StrCpy $_TarnwickMakes 0
  !insertmacro _TarnwickRecordMark
  ${CallArtificialFunction} _TarnwickRecordValue
  Push $_TarnwickName
  Push $_TarnwickKey
  System::Call '$PLUGINSDIR\Tarnwick::RegDeleteValue_64(p $_TarnwickRoot, m s, m s) i .s ?c'
  Pop $_TarnwickResult
  ; 2: the key is gone, so the value is too.
  StrCpy $_TarnwickDone 0
  ${IfThen} $_TarnwickResult == 0 ${|} StrCpy $_TarnwickDone 1 ${|}
  ${If} $_TarnwickResult == 2
    StrCpy $_TarnwickDone 1
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_ALREADY_GONE}"
  ${EndIf}
  !insertmacro _TarnwickRecordDrop
  ${CallArtificialFunction} _TarnwickFinishStep
!macroend

; The one probe of a key, in the 64-bit view (KEY_READ | KEY_WOW64_64KEY,
; which 32-bit Windows, with its one view, ignores): $_TarnwickState "" when
; the key is there and could be listed, "gone" for ERROR_FILE_NOT_FOUND, else
; "unreadable": a key that refuses reading is never taken as gone.
; $_TarnwickSub: its first subkey, or "". $_TarnwickValues: 1 when it has a
; value. The 32-bit view is never asked: a key of the same name there says
; nothing.
!macro _TarnwickProbe
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickVar Sub
  !insertmacro _TarnwickVar Values
  !insertmacro _TarnwickVar Handle
  StrCpy $_TarnwickSub ""
  StrCpy $_TarnwickValues 0
  Push $_TarnwickKey
  System::Call 'advapi32::RegOpenKeyExW(p $_TarnwickRoot, w s, i 0, i 0x20119, *p .s) i .s'
  Pop $_TarnwickState
  Pop $_TarnwickHandle   ; made only on 0
  ${If} $_TarnwickState == 2
    StrCpy $_TarnwickState "gone"
  ${ElseIf} $_TarnwickState != 0
    StrCpy $_TarnwickState "unreadable"
  ${Else}
    System::Call 'advapi32::RegEnumKeyW(p $_TarnwickHandle, i 0, w .s, i ${NSIS_MAX_STRLEN}) i .s'
    Pop $_TarnwickState
    Pop $_TarnwickSub
    ${If} $_TarnwickState == 259   ; ERROR_NO_MORE_ITEMS
      StrCpy $_TarnwickSub ""
      StrCpy $_TarnwickState 0
    ${EndIf}
    System::Call 'advapi32::RegEnumValueW(p $_TarnwickHandle, i 0, w .s, *i ${NSIS_MAX_STRLEN}, p 0, p 0, p 0, p 0) i .s'
    Pop $_TarnwickValues
    Pop $_TarnwickTmp
    ${IfThen} $_TarnwickValues == 0 ${|} StrCpy $_TarnwickValues 1 ${|}
    ${IfThen} $_TarnwickValues != 1 ${|} StrCpy $_TarnwickValues 0 ${|}
    System::Call 'advapi32::RegCloseKey(p $_TarnwickHandle)'
    ${If} $_TarnwickState == 0
      StrCpy $_TarnwickState ""
    ${Else}
      StrCpy $_TarnwickState "unreadable"
      StrCpy $_TarnwickSub ""
    ${EndIf}
  ${EndIf}
!macroend

; The key path checked for a deletion: $_TarnwickWhy "" when it may go, else
; the step is refused (87 for an empty path, 1113 for the code page).
!macro _TarnwickKeyWhy
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Done
  StrCpy $_TarnwickName ""
  StrCpy $_TarnwickText ""
  ${If} $_TarnwickKey == ""
    StrCpy $_TarnwickWhy "${TARNWICK_TEXT_EMPTY_KEY}"
    !insertmacro _TarnwickRefuse 87
  ${Else}
    ${CallArtificialFunction} _TarnwickGuardArguments
  ${EndIf}
!macroend

; Deletes $_TarnwickKey: $_TarnwickResult the export's result, and
; $_TarnwickDone 1 when it is gone (-1 with the probe finding no such key).
!macro _TarnwickDeleteOneKey
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Done
  !insertmacro _TarnwickRecordMark
  ${CallArtificialFunction} _TarnwickRecordKey
  Push $_TarnwickKey
  System::Call '$PLUGINSDIR\Tarnwick::RegDBDelKey_64(p $_TarnwickRoot, m s) i .s ?c'
  Pop $_TarnwickResult
  StrCpy $_TarnwickDone 0
  StrCpy $_TarnwickWhy ""
  ${If} $_TarnwickResult == 0
    StrCpy $_TarnwickDone 1
  ${ElseIf} $_TarnwickResult == -1
    ${CallArtificialFunction} _TarnwickProbe
    ${If} $_TarnwickState == "gone"
      StrCpy $_TarnwickDone 1
      StrCpy $_TarnwickWhy "${TARNWICK_TEXT_ALREADY_GONE}"
    ${EndIf}
  ${EndIf}
  !insertmacro _TarnwickRecordDrop
!macroend

!macro _TarnwickDeleteKey
  !insertmacro _TarnwickVar Why
  StrCpy $_TarnwickStep "delete $_TarnwickStep"
  ${CallArtificialFunction} _TarnwickKeyWhy
  ${IfThen} $_TarnwickWhy != "" ${|} Return ${|}
  ${CallArtificialFunction} _TarnwickDeleteOneKey
  ${CallArtificialFunction} _TarnwickFinishStep
!macroend

; As DeleteRegKey /ifempty: only a key without subkeys and values goes; one
; that has either is kept, with the error flag set, and stops nothing.
!macro _TarnwickDeleteKeyIfEmpty
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Sub
  !insertmacro _TarnwickVar Values
  !insertmacro _TarnwickVar State
  StrCpy $_TarnwickStep "delete $_TarnwickStep if empty"
  ${CallArtificialFunction} _TarnwickKeyWhy
  ${IfThen} $_TarnwickWhy != "" ${|} Return ${|}
  ${CallArtificialFunction} _TarnwickProbe
  ${If} $_TarnwickState == ""
  ${AndIf} "$_TarnwickSub$_TarnwickValues" != 0
    StrCpy $_TarnwickTmp "$_TarnwickStep: ${TARNWICK_TEXT_KEPT}"
    ${CallArtificialFunction} _TarnwickLogLine
    StrCpy $_TarnwickResult 145   ; ERROR_DIR_NOT_EMPTY
    SetErrors
    Return
  ${EndIf}
  ${CallArtificialFunction} _TarnwickDeleteOneKey
  ${CallArtificialFunction} _TarnwickFinishStep
!macroend

; Deepest first, without recursion: go down the first subkey while there is
; one, delete the key (its values go with it), go up one, until the top is
; deleted. $_TarnwickPath is the key that stopped it, or "".
!macro _TarnwickDeleteTree
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Sub
  !insertmacro _TarnwickVar Done
  !insertmacro _TarnwickVar Path
  !insertmacro _TarnwickVar Top
  StrCpy $_TarnwickTop $_TarnwickStep   ; the root word and the top
  StrCpy $_TarnwickStep "delete $_TarnwickStep"
  StrCpy $_TarnwickPath $_TarnwickKey   ; the top, also when it is refused
  ${CallArtificialFunction} _TarnwickKeyWhy
  ${IfThen} $_TarnwickWhy != "" ${|} Return ${|}
  ${Do}
    ; Down while the key lists a subkey. One that is gone or can't be listed
    ; goes to the deletion, which says which it is.
    ${CallArtificialFunction} _TarnwickProbe
    ${If} $_TarnwickSub != ""
      StrCpy $_TarnwickKey "$_TarnwickKey\$_TarnwickSub"
      StrCpy $_TarnwickTop "$_TarnwickTop\$_TarnwickSub"
      StrCpy $_TarnwickStep "delete $_TarnwickTop"
      ; A name that the code page can't hold would reach another key.
      ${CallArtificialFunction} _TarnwickGuardArguments
      ${If} $_TarnwickWhy != ""
        StrCpy $_TarnwickPath $_TarnwickKey
        Return
      ${EndIf}
      ${Continue}
    ${EndIf}
    ${CallArtificialFunction} _TarnwickDeleteOneKey
    ${If} $_TarnwickDone != 1
    ${OrIf} $_TarnwickKey == $_TarnwickPath
      ${Break}
    ${EndIf}
    ${CallArtificialFunction} _TarnwickFinishStep
    ; Up one: cut the last "\name", from the path and from the step.
    StrLen $_TarnwickSub $_TarnwickKey
    ${Do}
      IntOp $_TarnwickSub $_TarnwickSub - 1
      StrCpy $_TarnwickTmp $_TarnwickKey 1 $_TarnwickSub
    ${LoopUntil} $_TarnwickTmp == "\"
    StrLen $_TarnwickTmp $_TarnwickKey
    IntOp $_TarnwickTmp $_TarnwickTmp - $_TarnwickSub
    StrCpy $_TarnwickKey $_TarnwickKey $_TarnwickSub
    StrLen $_TarnwickSub $_TarnwickTop
    IntOp $_TarnwickSub $_TarnwickSub - $_TarnwickTmp
    StrCpy $_TarnwickTop $_TarnwickTop $_TarnwickSub
    StrCpy $_TarnwickStep "delete $_TarnwickTop"
  ${Loop}
  ${If} $_TarnwickDone == 1
    StrCpy $_TarnwickPath ""
  ${Else}
    StrCpy $_TarnwickPath $_TarnwickKey
  ${EndIf}
  ${CallArtificialFunction} _TarnwickFinishStep
!macroend


;_____________________________________________________________________________
; The record of this run's changes: entries written one after the other to
; $PLUGINSDIR\Tarnwick.undo, the oldest first, up to $_TarnwickRecordEnd.
; A file, since a line of NSIS writes there in a microsecond or two, a
; tenth of what one System::Call costs. An entry: five lines
; (its kind, the root, the old type, a size or code, and a DWORD or the
; address of a System::Alloc block), then the step, the key, the name and a
; text, each as its length on a line and then its characters. Kinds:
;   0 no value was there        1 the old string, its type 1 or 2, as text
;   2 the old data in a block   3 the keys that a set makes: the text is the
;   4 not read: the code          shallowest of them
;   5 a key that a deletion takes; its values follow as entries of kind 2
;   6 the old DWORD

!ifdef NSIS_UNICODE
  !define _TarnwickFileWrite FileWriteUTF16LE
  !define _TarnwickFileRead FileReadUTF16LE
  !define _TarnwickFileReadChar FileReadWord
!else
  !define _TarnwickFileWrite FileWrite
  !define _TarnwickFileRead FileRead
  !define _TarnwickFileReadChar FileReadByte
!endif
; What the quick read takes: a string that NSIS holds whole.
!define /math _TARNWICK_READ_BYTES ${NSIS_MAX_STRLEN} * 2
; The texts of an entry that one write takes, beside its eight numbers.
!define /math _TARNWICK_ENTRY_TEXT_MAX ${NSIS_MAX_STRLEN} - 100

; Opens the record file for writing at its end, if it isn't open.
!macro _TarnwickRecordOpen
  !insertmacro _TarnwickVar RecordFile
  !insertmacro _TarnwickVar RecordEnd
  ${If} $_TarnwickRecordFile == ""
    ; For reading and writing; what lies beyond the end is left over.
    InitPluginsDir
    ${IfThen} $_TarnwickRecordEnd == "" ${|} StrCpy $_TarnwickRecordEnd 0 ${|}
    FileOpen $_TarnwickRecordFile "$PLUGINSDIR\Tarnwick.undo" a
    FileSeek $_TarnwickRecordFile $_TarnwickRecordEnd SET
  ${EndIf}
!macroend

; One entry of KIND: $_TarnwickType, $_TarnwickSize and $_TarnwickData, the
; step, the key, the name, and $_TarnwickTmp as its text. In one write when
; NSIS's longest string holds it all.
!macro _TarnwickRecordEntry KIND
  !insertmacro _TarnwickVar Length
  !insertmacro _TarnwickVar StepLength
  !insertmacro _TarnwickVar KeyLength
  !insertmacro _TarnwickVar NameLength
  !insertmacro _TarnwickRecordOpen
  StrLen $_TarnwickStepLength $_TarnwickStep
  StrLen $_TarnwickKeyLength $_TarnwickKey
  StrLen $_TarnwickNameLength $_TarnwickName
  StrLen $_TarnwickLength $_TarnwickTmp
  IntOp $_TarnwickLength $_TarnwickLength + $_TarnwickStepLength
  IntOp $_TarnwickLength $_TarnwickLength + $_TarnwickKeyLength
  IntOp $_TarnwickLength $_TarnwickLength + $_TarnwickNameLength
  ${If} $_TarnwickLength < ${_TARNWICK_ENTRY_TEXT_MAX}
    StrLen $_TarnwickLength $_TarnwickTmp
    ${_TarnwickFileWrite} $_TarnwickRecordFile "${KIND}$\n$_TarnwickRoot$\n$_TarnwickType$\n$_TarnwickSize$\n$_TarnwickData$\n$_TarnwickStepLength$\n$_TarnwickStep$_TarnwickKeyLength$\n$_TarnwickKey$_TarnwickNameLength$\n$_TarnwickName$_TarnwickLength$\n$_TarnwickTmp"
  ${Else}
    ${_TarnwickFileWrite} $_TarnwickRecordFile "${KIND}$\n$_TarnwickRoot$\n$_TarnwickType$\n$_TarnwickSize$\n$_TarnwickData$\n$_TarnwickStepLength$\n"
    ${_TarnwickFileWrite} $_TarnwickRecordFile $_TarnwickStep
    ${_TarnwickFileWrite} $_TarnwickRecordFile "$_TarnwickKeyLength$\n"
    ${_TarnwickFileWrite} $_TarnwickRecordFile $_TarnwickKey
    ${_TarnwickFileWrite} $_TarnwickRecordFile "$_TarnwickNameLength$\n"
    ${_TarnwickFileWrite} $_TarnwickRecordFile $_TarnwickName
    StrLen $_TarnwickLength $_TarnwickTmp
    ${_TarnwickFileWrite} $_TarnwickRecordFile "$_TarnwickLength$\n"
    ${_TarnwickFileWrite} $_TarnwickRecordFile $_TarnwickTmp
  ${EndIf}
  FileSeek $_TarnwickRecordFile 0 CUR $_TarnwickRecordEnd
!macroend

; Closes the read handle that the record keeps for the last key.
!macro _TarnwickForgetReadHandle
  !insertmacro _TarnwickVar ReadHandle
  !insertmacro _TarnwickVar ReadKey
  !insertmacro _TarnwickVar ReadLength
  ${If} $_TarnwickReadHandle != 0
  ${AndIf} $_TarnwickReadHandle != ""
    System::Call 'advapi32::RegCloseKey(p $_TarnwickReadHandle)'
  ${EndIf}
  StrCpy $_TarnwickReadHandle 0
  StrCpy $_TarnwickReadKey ""
  StrCpy $_TarnwickReadLength ""
!macroend

; Before a change of $_TarnwickName under $_TarnwickKey: what the value holds
; in the 64-bit view goes onto the record. A change costs about as many
; registry calls as it makes, so the common case costs one more: the read
; handle of the last key stays open (KEY_QUERY_VALUE | KEY_WOW64_64KEY), and
; one query reads the type and the data of a string (or of a DWORD, for a
; DWORD change). Anything else, or more data, is read again into a block.
; $_TarnwickMakes 1: the change makes a missing key, which is recorded.
!macro _TarnwickRecordValue
  !ifndef TARNWICK_NO_UNDO
  !insertmacro _TarnwickVar ReadHandle
  !insertmacro _TarnwickVar ReadKey
  !insertmacro _TarnwickVar ReadLength
  !insertmacro _TarnwickVar Makes
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickVar Type
  !insertmacro _TarnwickVar Size
  !insertmacro _TarnwickVar Data
  !insertmacro _TarnwickVar Length
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Sub
  !insertmacro _TarnwickVar Tries
  !insertmacro _TarnwickVar Handle
  !insertmacro _TarnwickVar RecordEnd
  !ifdef NSIS_UNICODE
    !insertmacro _TarnwickVar SameKey
  !endif
  ${IfThen} $_TarnwickRecordEnd == "off" ${|} Return ${|}
  StrCpy $_TarnwickTries 0
  ${Do}
    ; The same key as the last one: its handle. NSIS compares with lstrcmp,
    ; which takes some different strings as equal (a soft hyphen counts for
    ; nothing): the same key only when equal ordinally. In a Unicode
    ; installer the code-page guard's comparison told it.
    StrCpy $_TarnwickTmp "$_TarnwickRoot:$_TarnwickKey"
    StrLen $_TarnwickLength $_TarnwickTmp
    !ifdef NSIS_UNICODE
      ${IfThen} $_TarnwickSameKey != 1 ${|} StrCpy $_TarnwickReadLength "" ${|}
      StrCpy $_TarnwickSameKey 0
    !else
      ${If} $_TarnwickReadHandle == 0
      ${OrIf} $_TarnwickReadHandle == ""
      ${OrIf} $_TarnwickLength != $_TarnwickReadLength
      ${OrIf} $_TarnwickTmp S!= $_TarnwickReadKey
        StrCpy $_TarnwickReadLength ""
      ${Else}
        Push $_TarnwickTmp
        Push $_TarnwickReadKey
        System::Call 'msvcrt::strcmp(t s, t s) i .s ?c'
        Pop $_TarnwickState
        ${IfThen} $_TarnwickState != 0 ${|} StrCpy $_TarnwickReadLength "" ${|}
      ${EndIf}
    !endif
    ${If} $_TarnwickReadLength == ""
      !insertmacro _TarnwickForgetReadHandle
      Push $_TarnwickKey
      System::Call 'advapi32::RegOpenKeyExW(p $_TarnwickRoot, w s, i 0, i 0x101, *p .s) i .s'
      Pop $_TarnwickState
      Pop $_TarnwickReadHandle
      ${If} $_TarnwickState == 0
        StrCpy $_TarnwickReadKey $_TarnwickTmp
        StrCpy $_TarnwickReadLength $_TarnwickLength
      ${Else}
        StrCpy $_TarnwickReadHandle 0
      ${EndIf}
    ${EndIf}
    ${If} $_TarnwickReadHandle == 0
      ${If} $_TarnwickState == 2
        ${If} $_TarnwickMakes == 1
          ${CallArtificialFunction} _TarnwickRecordMadeKeys
        ${EndIf}
      ${Else}
        StrCpy $_TarnwickSize $_TarnwickState
        StrCpy $_TarnwickType 0
        StrCpy $_TarnwickData 0
        StrCpy $_TarnwickTmp ""
        !insertmacro _TarnwickRecordEntry 4
      ${EndIf}
      ${ExitDo}
    ${EndIf}
    StrCpy $_TarnwickType 0
    Push $_TarnwickName
    ${If} $_TarnwickKind == SetDword
      System::Call 'advapi32::RegQueryValueExW(p $_TarnwickReadHandle, w s, p 0, *i .s, *i .s, *i 4s) i .s'
      Pop $_TarnwickState
      Pop $_TarnwickType
      Pop $_TarnwickData
      Pop $_TarnwickSize
      ${If} $_TarnwickState == 0
      ${AndIf} $_TarnwickType == 4
      ${AndIf} $_TarnwickSize == 4
        StrCpy $_TarnwickTmp ""
        !insertmacro _TarnwickRecordEntry 6
        ${ExitDo}
      ${EndIf}
    ${Else}
      !ifdef NSIS_UNICODE
        System::Call 'advapi32::RegQueryValueExW(p $_TarnwickReadHandle, w s, p 0, *i .s, w .s, *i ${_TARNWICK_READ_BYTES}s) i .s'
        Pop $_TarnwickState
        Pop $_TarnwickType
        Pop $_TarnwickTmp
        Pop $_TarnwickSize
        ${If} $_TarnwickState == 0
        ${AndIf} $_TarnwickType <= 2
        ${AndIf} $_TarnwickType >= 1
          ; Whole, ending in one zero: no zero within, none missing.
          StrLen $_TarnwickLength $_TarnwickTmp
          IntOp $_TarnwickLength $_TarnwickLength * 2
          IntOp $_TarnwickLength $_TarnwickLength + 2
          ${If} $_TarnwickLength == $_TarnwickSize
            StrCpy $_TarnwickData 0
            !insertmacro _TarnwickRecordEntry 1
            ${ExitDo}
          ${EndIf}
        ${EndIf}
      !else
        ; An ANSI installer's string would lose what the code page lacks.
        System::Call 'advapi32::RegQueryValueExW(p $_TarnwickReadHandle, w s, p 0, p 0, p 0, p 0) i .s'
        Pop $_TarnwickState
      !endif
    ${EndIf}
    ${If} $_TarnwickState == 2
      StrCpy $_TarnwickType 0
      StrCpy $_TarnwickSize 0
      StrCpy $_TarnwickData 0
      StrCpy $_TarnwickTmp ""
      !insertmacro _TarnwickRecordEntry 0
      ${ExitDo}
    ${EndIf}
    ; ERROR_KEY_DELETED: the handle's key went since; once more with a new one.
    ${If} $_TarnwickState == 1018
    ${AndIf} $_TarnwickTries == 0
      StrCpy $_TarnwickTries 1
      !insertmacro _TarnwickForgetReadHandle
      ${Continue}
    ${EndIf}
    StrCpy $_TarnwickHandle $_TarnwickReadHandle
    ${CallArtificialFunction} _TarnwickRecordBlock
    ${ExitDo}
  ${Loop}
  !endif
!macroend

; The value $_TarnwickName of the open key $_TarnwickHandle into a block of
; its own, onto the record (kind 2); no value: kind 0; else kind 4.
!macro _TarnwickRecordBlock
  !insertmacro _TarnwickVar Handle
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickVar Type
  !insertmacro _TarnwickVar Size
  !insertmacro _TarnwickVar Data
  !insertmacro _TarnwickVar Tmp
  StrCpy $_TarnwickData 0
  Push $_TarnwickName
  System::Call 'advapi32::RegQueryValueExW(p $_TarnwickHandle, w s, p 0, *i .s, p 0, *i 0s) i .s'
  Pop $_TarnwickState
  Pop $_TarnwickType
  Pop $_TarnwickSize
  ${If} $_TarnwickState == 0
    IntOp $_TarnwickTmp $_TarnwickSize + 2
    System::Alloc $_TarnwickTmp
    Pop $_TarnwickData
    Push $_TarnwickName
    System::Call 'advapi32::RegQueryValueExW(p $_TarnwickHandle, w s, p 0, *i .s, p $_TarnwickData, *i $_TarnwickSize) i .s'
    Pop $_TarnwickState
    Pop $_TarnwickType
  ${EndIf}
  StrCpy $_TarnwickTmp ""
  ${If} $_TarnwickState == 0
    !insertmacro _TarnwickRecordEntry 2
  ${Else}
    ${IfThen} $_TarnwickData != 0 ${|} System::Free $_TarnwickData ${|}
    StrCpy $_TarnwickData 0
    StrCpy $_TarnwickType 0
    ${If} $_TarnwickState == 2
      StrCpy $_TarnwickSize 0
      !insertmacro _TarnwickRecordEntry 0
    ${Else}
      StrCpy $_TarnwickSize $_TarnwickState
      !insertmacro _TarnwickRecordEntry 4
    ${EndIf}
  ${EndIf}
!macroend

; $_TarnwickKey is missing and a set makes it: the shallowest missing key
; above it, onto the record (kind 3), for the undo to delete them again.
!macro _TarnwickRecordMadeKeys
  !insertmacro _TarnwickVar Mark
  !insertmacro _TarnwickVar Sub
  !insertmacro _TarnwickVar Size
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickVar Handle
  !insertmacro _TarnwickVar Type
  !insertmacro _TarnwickVar Data
  StrCpy $_TarnwickSub $_TarnwickKey
  StrCpy $_TarnwickData $_TarnwickKey
  ${Do}
    ; Up one: cut the last "\name"; stop at the root.
    StrLen $_TarnwickSize $_TarnwickSub
    ${Do}
      IntOp $_TarnwickSize $_TarnwickSize - 1
      ${IfThen} $_TarnwickSize < 1 ${|} ${ExitDo} ${|}
      StrCpy $_TarnwickTmp $_TarnwickSub 1 $_TarnwickSize
    ${LoopUntil} $_TarnwickTmp == "\"
    ${IfThen} $_TarnwickSize < 1 ${|} ${ExitDo} ${|}
    StrCpy $_TarnwickSub $_TarnwickSub $_TarnwickSize
    Push $_TarnwickSub
    System::Call 'advapi32::RegOpenKeyExW(p $_TarnwickRoot, w s, i 0, i 0x101, *p .s) i .s'
    Pop $_TarnwickState
    Pop $_TarnwickHandle
    ${If} $_TarnwickState == 0
      System::Call 'advapi32::RegCloseKey(p $_TarnwickHandle)'
    ${EndIf}
    ${IfThen} $_TarnwickState != 2 ${|} ${ExitDo} ${|}
    StrCpy $_TarnwickData $_TarnwickSub
  ${Loop}
  StrCpy $_TarnwickTmp $_TarnwickData
  StrCpy $_TarnwickType 0
  StrCpy $_TarnwickSize 0
  StrCpy $_TarnwickData 0
  !insertmacro _TarnwickRecordEntry 3
  StrCpy $_TarnwickMark "keys"
!macroend

; Before $_TarnwickKey is deleted: the key (kind 5) and each of its values
; (kind 2) onto the record, so that an undo makes them again. The read
; handle goes: the key it is for may be gone after this.
!macro _TarnwickRecordKey
  !ifndef TARNWICK_NO_UNDO
  !insertmacro _TarnwickVar Handle
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickVar Type
  !insertmacro _TarnwickVar Size
  !insertmacro _TarnwickVar Data
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Index
  !insertmacro _TarnwickVar Name
  !insertmacro _TarnwickVar RecordEnd
  ${IfThen} $_TarnwickRecordEnd == "off" ${|} Return ${|}
  !insertmacro _TarnwickForgetReadHandle
  Push $_TarnwickKey
  System::Call 'advapi32::RegOpenKeyExW(p $_TarnwickRoot, w s, i 0, i 0x20119, *p .s) i .s'
  Pop $_TarnwickState
  Pop $_TarnwickHandle
  StrCpy $_TarnwickType 0
  StrCpy $_TarnwickData 0
  StrCpy $_TarnwickTmp ""
  StrCpy $_TarnwickName ""
  ${If} $_TarnwickState == 0
    StrCpy $_TarnwickSize 0
    !insertmacro _TarnwickRecordEntry 5
    StrCpy $_TarnwickIndex 0
    !ifndef NSIS_UNICODE
      !insertmacro _TarnwickVar Buffer
      System::Alloc ${_TARNWICK_READ_BYTES}
      Pop $_TarnwickBuffer
    !endif
    ${Do}
      !ifdef NSIS_UNICODE
        System::Call 'advapi32::RegEnumValueW(p $_TarnwickHandle, i $_TarnwickIndex, w .s, *i ${NSIS_MAX_STRLEN}, p 0, p 0, p 0, p 0) i .s'
        Pop $_TarnwickState
        Pop $_TarnwickName
      !else
        ; A name that the code page can't hold would be read as another one.
        System::Call 'advapi32::RegEnumValueW(p $_TarnwickHandle, i $_TarnwickIndex, p $_TarnwickBuffer, *i ${NSIS_MAX_STRLEN}, p 0, p 0, p 0, p 0) i .s'
        Pop $_TarnwickState
        ${If} $_TarnwickState == 0
          System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, p $_TarnwickBuffer, i -1, t .s, i ${NSIS_MAX_STRLEN}, p 0, *i 0s) i .s'
          Pop $_TarnwickTmp
          Pop $_TarnwickName
          Pop $_TarnwickTmp
          ${IfThen} $_TarnwickTmp != 0 ${|} StrCpy $_TarnwickState 1113 ${|}
        ${EndIf}
      !endif
      ${If} $_TarnwickState == 259   ; ERROR_NO_MORE_ITEMS
        ${ExitDo}
      ${ElseIf} $_TarnwickState == 0
        ${CallArtificialFunction} _TarnwickRecordBlock
      ${Else}
        ; A name longer than NSIS holds (234) or than the code page holds
        ; (1113) is named, and the rest are read; a key that lists no more
        ; ends it.
        StrCpy $_TarnwickName ""
        StrCpy $_TarnwickType 0
        StrCpy $_TarnwickData 0
        StrCpy $_TarnwickTmp ""
        StrCpy $_TarnwickSize $_TarnwickState
        !insertmacro _TarnwickRecordEntry 4
        ${If} $_TarnwickState != 234
        ${AndIf} $_TarnwickState != 1113
          ${ExitDo}
        ${EndIf}
      ${EndIf}
      IntOp $_TarnwickIndex $_TarnwickIndex + 1
    ${Loop}
    !ifndef NSIS_UNICODE
      System::Free $_TarnwickBuffer
    !endif
    System::Call 'advapi32::RegCloseKey(p $_TarnwickHandle)'
  ${ElseIf} $_TarnwickState != 2
    StrCpy $_TarnwickSize $_TarnwickState
    !insertmacro _TarnwickRecordEntry 4
  ${EndIf}
  StrCpy $_TarnwickName ""
  !endif
!macroend

; Where the record ends before a step, which the step's own entries drop
; back to when it isn't done: a change that didn't happen has nothing to put
; back, and its old state may not even be writable (a DACL). A set that made
; keys keeps its mark at "keys", so that they go again.
!macro _TarnwickRecordMark
  !ifndef TARNWICK_NO_UNDO
    !insertmacro _TarnwickVar Mark
    !insertmacro _TarnwickVar RecordEnd
    ${IfThen} $_TarnwickRecordEnd == "" ${|} StrCpy $_TarnwickRecordEnd 0 ${|}
    StrCpy $_TarnwickMark $_TarnwickRecordEnd
  !endif
!macroend
!macro _TarnwickRecordDrop
  !ifndef TARNWICK_NO_UNDO
    ${If} $_TarnwickDone != 1
    ${AndIf} $_TarnwickMark != "keys"
    ${AndIf} $_TarnwickMark != $_TarnwickRecordEnd
      StrCpy $_TarnwickRecordEnd $_TarnwickMark
      FileSeek $_TarnwickRecordFile $_TarnwickRecordEnd SET
    ${EndIf}
  !endif
!macroend

; Forgets the record: what comes after it is what an undo puts back.
!macro _TarnwickUndoStart
  !insertmacro _TarnwickVar RecordFile
  !insertmacro _TarnwickVar RecordEnd
  ${If} $_TarnwickRecordEnd != ""
  ${AndIf} $_TarnwickRecordEnd != "off"
    StrCpy $_TarnwickRecordEnd 0
    ${IfThen} $_TarnwickRecordFile != "" ${|} FileSeek $_TarnwickRecordFile 0 SET ${|}
  ${EndIf}
!macroend

; Closes the record file and the read handle, as Unload does; the record
; stays for the next Init.
!macro _TarnwickRecordClose
  !insertmacro _TarnwickVar RecordFile
  !insertmacro _TarnwickForgetReadHandle
  ${If} $_TarnwickRecordFile != ""
    FileClose $_TarnwickRecordFile
    StrCpy $_TarnwickRecordFile ""
  ${EndIf}
!macroend

; One number from a line of the record, into VAR.
!macro _TarnwickReadNumber VAR
  ${_TarnwickFileRead} $_TarnwickRecordFile ${VAR}
  IntOp ${VAR} ${VAR} + 0
!macroend
; One text from the record, into VAR: its length, then character by
; character, as a text may hold line breaks.
!macro _TarnwickReadText VAR
  !insertmacro _TarnwickReadNumber $_TarnwickLength
  StrCpy ${VAR} ""
  ${DoWhile} $_TarnwickLength > 0
    ${_TarnwickFileReadChar} $_TarnwickRecordFile $_TarnwickTmp
    IntFmt $_TarnwickTmp "%c" $_TarnwickTmp
    StrCpy ${VAR} "${VAR}$_TarnwickTmp"
    IntOp $_TarnwickLength $_TarnwickLength - 1
  ${Loop}
!macroend

; Puts back every recorded change, newest first, in the 64-bit view, and
; forgets the record. $_TarnwickUndone: "" when all went back, else each step
; that didn't, with why. The entries go onto the stack oldest first, and come
; off it newest first.
!macro _TarnwickUndo
  !insertmacro _TarnwickVar RecordFile
  !insertmacro _TarnwickVar RecordEnd
  !insertmacro _TarnwickVar Undone
  !insertmacro _TarnwickVar Kind
  !insertmacro _TarnwickVar Root
  !insertmacro _TarnwickVar Type
  !insertmacro _TarnwickVar Size
  !insertmacro _TarnwickVar Data
  !insertmacro _TarnwickVar Step
  !insertmacro _TarnwickVar Key
  !insertmacro _TarnwickVar Name
  !insertmacro _TarnwickVar Text
  !insertmacro _TarnwickVar Handle
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickVar Length
  !insertmacro _TarnwickVar Count
  !insertmacro _TarnwickVar Tmp
  StrCpy $_TarnwickUndone ""
  !insertmacro _TarnwickForgetReadHandle
  ${If} $_TarnwickRecordEnd == ""
  ${OrIf} $_TarnwickRecordEnd == 0
  ${OrIf} $_TarnwickRecordEnd == "off"
    Return
  ${EndIf}
  !insertmacro _TarnwickRecordOpen
  FileSeek $_TarnwickRecordFile 0 SET
  StrCpy $_TarnwickCount 0
  ${Do}
    FileSeek $_TarnwickRecordFile 0 CUR $_TarnwickTmp
    ${IfThen} $_TarnwickTmp >= $_TarnwickRecordEnd ${|} ${ExitDo} ${|}
    !insertmacro _TarnwickReadNumber $_TarnwickKind
    !insertmacro _TarnwickReadNumber $_TarnwickRoot
    !insertmacro _TarnwickReadNumber $_TarnwickType
    !insertmacro _TarnwickReadNumber $_TarnwickSize
    !insertmacro _TarnwickReadNumber $_TarnwickData
    !insertmacro _TarnwickReadText $_TarnwickStep
    !insertmacro _TarnwickReadText $_TarnwickKey
    !insertmacro _TarnwickReadText $_TarnwickName
    !insertmacro _TarnwickReadText $_TarnwickText
    Push $_TarnwickText
    Push $_TarnwickName
    Push $_TarnwickKey
    Push $_TarnwickStep
    Push $_TarnwickData
    Push $_TarnwickSize
    Push $_TarnwickType
    Push $_TarnwickRoot
    Push $_TarnwickKind
    IntOp $_TarnwickCount $_TarnwickCount + 1
  ${Loop}
  StrCpy $_TarnwickRecordEnd 0
  FileSeek $_TarnwickRecordFile 0 SET
  ${DoWhile} $_TarnwickCount > 0
    IntOp $_TarnwickCount $_TarnwickCount - 1
    Pop $_TarnwickKind
    Pop $_TarnwickRoot
    Pop $_TarnwickType
    Pop $_TarnwickSize
    Pop $_TarnwickData
    Pop $_TarnwickStep
    Pop $_TarnwickKey
    Pop $_TarnwickName
    Pop $_TarnwickText
    ${CallArtificialFunction} _TarnwickUndoEntry
    ${If} $_TarnwickState != 0
      ${If} $_TarnwickKind == 4
        StrCpy $_TarnwickTmp "$_TarnwickStep (${TARNWICK_TEXT_NOT_RECORDED}: ${TARNWICK_TEXT_WINDOWS} $_TarnwickState)"
      ${Else}
        StrCpy $_TarnwickTmp "$_TarnwickStep (${TARNWICK_TEXT_UNDO}: ${TARNWICK_TEXT_WINDOWS} $_TarnwickState)"
      ${EndIf}
      ${If} $_TarnwickUndone == ""
        StrCpy $_TarnwickUndone $_TarnwickTmp
      ${Else}
        StrCpy $_TarnwickUndone "$_TarnwickUndone; $_TarnwickTmp"
      ${EndIf}
    ${EndIf}
  ${Loop}
  ; A record reopened after Unload would keep $PLUGINSDIR from going.
  !insertmacro _TarnwickRecordClose
  ClearErrors
!macroend

; One entry put back: $_TarnwickState 0, else the code of what failed.
!macro _TarnwickUndoEntry
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickVar Handle
  !insertmacro _TarnwickVar Length
  !insertmacro _TarnwickVar Tmp
  StrCpy $_TarnwickState 0
  ${If} $_TarnwickKind == 4
    StrCpy $_TarnwickState $_TarnwickSize
    Return
  ${ElseIf} $_TarnwickKind == 3
    ; Each made key, deepest first, up to the shallowest.
    ${Do}
      Push $_TarnwickKey
      System::Call 'advapi32::RegDeleteKeyExW(p $_TarnwickRoot, w s, i 0x100, i 0) i .s'
      Pop $_TarnwickState
      ${IfThen} $_TarnwickState == 2 ${|} StrCpy $_TarnwickState 0 ${|}
      ${IfThen} $_TarnwickState != 0 ${|} ${ExitDo} ${|}
      ${IfThen} $_TarnwickKey == $_TarnwickText ${|} ${ExitDo} ${|}
      StrLen $_TarnwickLength $_TarnwickKey
      ${Do}
        IntOp $_TarnwickLength $_TarnwickLength - 1
        ${IfThen} $_TarnwickLength < 1 ${|} ${ExitDo} ${|}
        StrCpy $_TarnwickTmp $_TarnwickKey 1 $_TarnwickLength
      ${LoopUntil} $_TarnwickTmp == "\"
      ${IfThen} $_TarnwickLength < 1 ${|} ${ExitDo} ${|}
      StrCpy $_TarnwickKey $_TarnwickKey $_TarnwickLength
    ${Loop}
    Return
  ${ElseIf} $_TarnwickKind == 0
    Push $_TarnwickKey
    System::Call 'advapi32::RegOpenKeyExW(p $_TarnwickRoot, w s, i 0, i 0x102, *p .s) i .s'
    Pop $_TarnwickState
    Pop $_TarnwickHandle
    ${If} $_TarnwickState == 0
      Push $_TarnwickName
      System::Call 'advapi32::RegDeleteValueW(p $_TarnwickHandle, w s) i .s'
      Pop $_TarnwickState
      System::Call 'advapi32::RegCloseKey(p $_TarnwickHandle)'
    ${EndIf}
    ; Gone already, with its key or alone.
    ${IfThen} $_TarnwickState == 2 ${|} StrCpy $_TarnwickState 0 ${|}
    Return
  ${EndIf}
  ; KEY_SET_VALUE | KEY_WOW64_64KEY; a key deleted since comes back.
  Push $_TarnwickKey
  System::Call 'advapi32::RegCreateKeyExW(p $_TarnwickRoot, w s, i 0, p 0, i 0, i 0x102, p 0, *p .s, p 0) i .s'
  Pop $_TarnwickState
  Pop $_TarnwickHandle
  ${If} $_TarnwickState == 0
    ${If} $_TarnwickKind == 1
      StrLen $_TarnwickLength $_TarnwickText
      IntOp $_TarnwickLength $_TarnwickLength * 2
      IntOp $_TarnwickLength $_TarnwickLength + 2
      Push $_TarnwickText
      Push $_TarnwickName
      System::Call 'advapi32::RegSetValueExW(p $_TarnwickHandle, w s, i 0, i $_TarnwickType, w s, i $_TarnwickLength) i .s'
      Pop $_TarnwickState
    ${ElseIf} $_TarnwickKind == 6
      Push $_TarnwickName
      System::Call 'advapi32::RegSetValueExW(p $_TarnwickHandle, w s, i 0, i 4, *i $_TarnwickData, i 4) i .s'
      Pop $_TarnwickState
    ${ElseIf} $_TarnwickKind == 2
      Push $_TarnwickName
      System::Call 'advapi32::RegSetValueExW(p $_TarnwickHandle, w s, i 0, i $_TarnwickType, p $_TarnwickData, i $_TarnwickSize) i .s'
      Pop $_TarnwickState
    ${EndIf}
    System::Call 'advapi32::RegCloseKey(p $_TarnwickHandle)'
  ${EndIf}
  ${IfThen} $_TarnwickKind == 2 ${|} System::Free $_TarnwickData ${|}
!macroend

!verbose pop
!endif
