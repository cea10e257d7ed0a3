/*
_____________________________________________________________________________

                       Tarnwick.nsh
_____________________________________________________________________________

 Changes the 64-bit registry view from an NSIS installer or uninstaller,
 through Tarnwick.dll and the System plugin. Each change is one line, and
 each result is checked: a step that fails stops with the step, the code and
 its meaning, in a message box, in the log file and as exit code 2 (Abort).

 Usage in script:
 1. !define TARNWICK_DLL "path\to\Tarnwick.dll"   ; read by makensis
    !include "Tarnwick.nsh"
 2. [Section|Function]                 ; a Function called from a Section:
                                        ; in a page's callback, Abort keeps
                                        ; the page instead of stopping
      ${TarnwickInit} "$LogFile"        ; once, before the first change;
                                        ; "" for no log file
      ${TarnwickSetString}   ROOT "Software\App" "Name" "text"
      ${TarnwickSetDword}    ROOT "Software\App" "Name" "1A"   ; hexadecimal text
      ${TarnwickDeleteValue} ROOT "Software\App" "Name"
      ${TarnwickDeleteKey}   ROOT "Software\App"               ; no subkeys
      ${TarnwickDeleteTree}  ROOT "Software\App"               ; with every subkey
      ${TarnwickUnload}                 ; once, after the last change
    [SectionEnd|FunctionEnd]
    In the uninstaller the same with "un.": ${un.TarnwickInit}, ...

 ROOT is a word: HKLM, HKCU, HKCR, HKU or HKCC, or its HKEY_... name.

 Results that count as done: 0; for a value deletion also 2 (the key is
 already gone); for a key deletion also -1 when the key is gone from the
 64-bit view: NSIS's own view there (SetRegView 64 and EnumRegKey) doesn't
 list it, and an open for reading in that view finds no such key. A key that
 is still there but can't be opened with full access gives -1 too, and
 stops, also when it can't even be read. An empty KEY, which would name the
 root itself, is never deleted: 87.

 Unchecked forms put the raw result into VAR and never stop: the export's
 result, "error" when the call could not be made, or 1113 when the
 code-page guard below refused the text and nothing was called.
      ${TarnwickTrySetString}   ROOT KEY NAME TEXT VAR
      ${TarnwickTrySetDword}    ROOT KEY NAME HEX VAR
      ${TarnwickTryDeleteValue} ROOT KEY NAME VAR
      ${TarnwickTryDeleteKey}   ROOT KEY VAR
      ${TarnwickTryDeleteTree}  ROOT KEY VAR PATHVAR
 TryDeleteTree gives 0 when the tree is gone (already gone included), else
 the result of the key that it could not delete, whose path is in PATHVAR.

 The code page: the exports take text in the ANSI code page, and the System
 plugin's "m" converts to it, swapping a character that the code page lacks
 for a look-alike or "?" without a word. In a Unicode installer every key
 path, value name and string value is converted there and back first; text
 that doesn't come back the same is refused before anything is changed; so
 is, in a tree, a subkey with such a name, whose look-alike names another key.
      ${TarnwickCheckText} TEXT VAR     ; VAR: "" when TEXT passes, else why not
 An ANSI installer's text is in that code page already and passes as it is.

 Tarnwick.dll goes into $PLUGINSDIR, and every call is cdecl ("?c") with the
 module kept loaded. NSIS can't remove a loaded module with its plugins
 folder, hence ${TarnwickUnload}; a step that stops unloads it first.
 The functions use only their own variables: $0-$9 and $R0-$R9 are kept.
_____________________________________________________________________________
*/

!ifndef TARNWICK_INCLUDED
!define TARNWICK_INCLUDED

!verbose push 3
!define /IfNDef _TARNWICK_VERBOSE 3
!verbose ${_TARNWICK_VERBOSE}

!include LogicLib.nsh
!include Util.nsh
!include x64.nsh

; A log line as UTF-8: up to three bytes a character.
!define /math _TARNWICK_LOG_BYTES ${NSIS_MAX_STRLEN} * 3
; The longest string that NSIS holds whole.
!define /math _TARNWICK_JOIN_MAX ${NSIS_MAX_STRLEN} - 1

; A variable of the include's own, declared where it is first needed, so that
; a script that uses a part of the include declares no unused variables.
!macro _TarnwickVar NAME
  !ifndef _TARNWICK_VAR_${NAME}
    !define _TARNWICK_VAR_${NAME}
    Var /GLOBAL _Tarnwick${NAME}
  !endif
!macroend
!macro _TarnwickVars
  !insertmacro _TarnwickVar Log
  !insertmacro _TarnwickVar Root
  !insertmacro _TarnwickVar Key
  !insertmacro _TarnwickVar Name
  !insertmacro _TarnwickVar Text
  !insertmacro _TarnwickVar Type
  !insertmacro _TarnwickVar Result
  !insertmacro _TarnwickVar Step
  !insertmacro _TarnwickVar Why
  !insertmacro _TarnwickVar Checked
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar File
  !ifdef NSIS_UNICODE
    !insertmacro _TarnwickVar Buffer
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
!macro _TarnwickRoot ROOT
  !ifndef _TARNWICK_ROOT_${ROOT}
    !error "Tarnwick.nsh: the root is HKLM, HKCU, HKCR, HKU or HKCC, not ${ROOT}"
  !endif
  StrCpy $_TarnwickRoot ${_TARNWICK_ROOT_${ROOT}}
!macroend

;_____________________________________________________________________________
; The interface

!macro TarnwickInitCall LOGFILE
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !ifndef TARNWICK_DLL
    !error "Tarnwick.nsh: define TARNWICK_DLL, the path of Tarnwick.dll, for makensis"
  !endif
  !insertmacro _TarnwickVar Log
  StrCpy $_TarnwickLog `${LOGFILE}`
  InitPluginsDir
  File "/oname=$PLUGINSDIR\Tarnwick.dll" "${TARNWICK_DLL}"
  !verbose pop
!macroend

!macro TarnwickUnloadCall
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickVar Tmp
  ${CallArtificialFunction} _TarnwickUnload
  !verbose pop
!macroend

; Fills the variables, and calls BODY: checked when CHECKED is 1.
!macro _TarnwickChange BODY CHECKED ROOT KEY NAME TYPE TEXT
  !insertmacro _TarnwickVars
  !insertmacro _TarnwickRoot ${ROOT}
  StrCpy $_TarnwickKey `${KEY}`
  StrCpy $_TarnwickName `${NAME}`
  StrCpy $_TarnwickType ${TYPE}
  StrCpy $_TarnwickText `${TEXT}`
  StrCpy $_TarnwickChecked ${CHECKED}
  ${CallArtificialFunction} ${BODY}
!macroend

!macro TarnwickSetStringCall ROOT KEY NAME TEXT
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickChange _TarnwickSet 1 ${ROOT} `${KEY}` `${NAME}` 1 `${TEXT}`
  !verbose pop
!macroend
!macro TarnwickSetDwordCall ROOT KEY NAME HEX
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickChange _TarnwickSet 1 ${ROOT} `${KEY}` `${NAME}` 4 `${HEX}`
  !verbose pop
!macroend
!macro TarnwickDeleteValueCall ROOT KEY NAME
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickChange _TarnwickDeleteValue 1 ${ROOT} `${KEY}` `${NAME}` 0 ""
  !verbose pop
!macroend
!macro TarnwickDeleteKeyCall ROOT KEY
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickVar View
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickChange _TarnwickDeleteKey 1 ${ROOT} `${KEY}` "" 0 ""
  !verbose pop
!macroend
!macro TarnwickDeleteTreeCall ROOT KEY
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickVar View
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickVar Path
  !insertmacro _TarnwickChange _TarnwickDeleteTree 1 ${ROOT} `${KEY}` "" 0 ""
  !verbose pop
!macroend

!macro TarnwickTrySetStringCall ROOT KEY NAME TEXT VAR
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickChange _TarnwickSet 0 ${ROOT} `${KEY}` `${NAME}` 1 `${TEXT}`
  StrCpy ${VAR} $_TarnwickResult
  !verbose pop
!macroend
!macro TarnwickTrySetDwordCall ROOT KEY NAME HEX VAR
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickChange _TarnwickSet 0 ${ROOT} `${KEY}` `${NAME}` 4 `${HEX}`
  StrCpy ${VAR} $_TarnwickResult
  !verbose pop
!macroend
!macro TarnwickTryDeleteValueCall ROOT KEY NAME VAR
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickChange _TarnwickDeleteValue 0 ${ROOT} `${KEY}` `${NAME}` 0 ""
  StrCpy ${VAR} $_TarnwickResult
  !verbose pop
!macroend
!macro TarnwickTryDeleteKeyCall ROOT KEY VAR
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickVar View
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickChange _TarnwickDeleteKey 0 ${ROOT} `${KEY}` "" 0 ""
  StrCpy ${VAR} $_TarnwickResult
  !verbose pop
!macroend
!macro TarnwickTryDeleteTreeCall ROOT KEY VAR PATHVAR
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickVar View
  !insertmacro _TarnwickVar State
  !insertmacro _TarnwickVar Path
  !insertmacro _TarnwickChange _TarnwickDeleteTree 0 ${ROOT} `${KEY}` "" 0 ""
  StrCpy ${VAR} $_TarnwickResult
  StrCpy ${PATHVAR} $_TarnwickPath
  !verbose pop
!macroend

!macro TarnwickCheckTextCall TEXT VAR
  !verbose push
  !verbose ${_TARNWICK_VERBOSE}
  !insertmacro _TarnwickVar Tmp
  !insertmacro _TarnwickVar Why
  StrCpy $_TarnwickTmp `${TEXT}`
  ${CallArtificialFunction} _TarnwickCheckText
  StrCpy ${VAR} $_TarnwickWhy
  !verbose pop
!macroend

!define TarnwickInit `!insertmacro TarnwickInitCall`
!define un.TarnwickInit `!insertmacro TarnwickInitCall`
!define TarnwickUnload `!insertmacro TarnwickUnloadCall`
!define un.TarnwickUnload `!insertmacro TarnwickUnloadCall`
!define TarnwickSetString `!insertmacro TarnwickSetStringCall`
!define un.TarnwickSetString `!insertmacro TarnwickSetStringCall`
!define TarnwickSetDword `!insertmacro TarnwickSetDwordCall`
!define un.TarnwickSetDword `!insertmacro TarnwickSetDwordCall`
!define TarnwickDeleteValue `!insertmacro TarnwickDeleteValueCall`
!define un.TarnwickDeleteValue `!insertmacro TarnwickDeleteValueCall`
!define TarnwickDeleteKey `!insertmacro TarnwickDeleteKeyCall`
!define un.TarnwickDeleteKey `!insertmacro TarnwickDeleteKeyCall`
!define TarnwickDeleteTree `!insertmacro TarnwickDeleteTreeCall`
!define un.TarnwickDeleteTree `!insertmacro TarnwickDeleteTreeCall`
!define TarnwickTrySetString `!insertmacro TarnwickTrySetStringCall`
!define un.TarnwickTrySetString `!insertmacro TarnwickTrySetStringCall`
!define TarnwickTrySetDword `!insertmacro TarnwickTrySetDwordCall`
!define un.TarnwickTrySetDword `!insertmacro TarnwickTrySetDwordCall`
!define TarnwickTryDeleteValue `!insertmacro TarnwickTryDeleteValueCall`
!define un.TarnwickTryDeleteValue `!insertmacro TarnwickTryDeleteValueCall`
!define TarnwickTryDeleteKey `!insertmacro TarnwickTryDeleteKeyCall`
!define un.TarnwickTryDeleteKey `!insertmacro TarnwickTryDeleteKeyCall`
!define TarnwickTryDeleteTree `!insertmacro TarnwickTryDeleteTreeCall`
!define un.TarnwickTryDeleteTree `!insertmacro TarnwickTryDeleteTreeCall`
!define TarnwickCheckText `!insertmacro TarnwickCheckTextCall`
!define un.TarnwickCheckText `!insertmacro TarnwickCheckTextCall`

;_____________________________________________________________________________
; The bodies, one for the installer and one for the uninstaller each
; (CallArtificialFunction inserts a body once per kind, where it is first used).

; Frees the module, which System::Call loaded on the first call; no-op when
; no call was made.
!macro _TarnwickUnload
  Push "$PLUGINSDIR\Tarnwick.dll"
  System::Call 'kernel32::GetModuleHandle(t s) p .s'
  Pop $_TarnwickTmp
  ${If} $_TarnwickTmp != 0
    System::Call 'kernel32::FreeLibrary(p $_TarnwickTmp)'
  ${EndIf}
!macroend

; Writes $_TarnwickTmp as one line to the log file, if there is one; in a
; Unicode installer as UTF-8, so that text that the code page lacks shows.
!macro _TarnwickLogLine
  ${If} $_TarnwickLog != ""
    ClearErrors
    FileOpen $_TarnwickFile $_TarnwickLog a
    ${IfThen} ${Errors} ${|} Return ${|}
    FileSeek $_TarnwickFile 0 END
    !ifdef NSIS_UNICODE
      System::Alloc ${_TARNWICK_LOG_BYTES}
      Pop $_TarnwickBuffer
      Push "$_TarnwickTmp$\r$\n"
      System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w s, i -1, p $_TarnwickBuffer, i ${_TARNWICK_LOG_BYTES}, p 0, p 0) i .s'
      Exch $_TarnwickTmp   ; the length with the zero byte; the line kept
      IntOp $_TarnwickTmp $_TarnwickTmp - 1
      System::Call 'kernel32::WriteFile(p $_TarnwickFile, p $_TarnwickBuffer, i $_TarnwickTmp, *i 0, p 0)'
      System::Free $_TarnwickBuffer
      Pop $_TarnwickTmp
    !else
      FileWrite $_TarnwickFile "$_TarnwickTmp$\r$\n"
    !endif
    FileClose $_TarnwickFile
  ${EndIf}
!macroend

; $_TarnwickWhy: "" when $_TarnwickTmp passes through the ANSI code page
; unchanged, else why not.
!macro _TarnwickCheckText
  StrCpy $_TarnwickWhy ""
  !ifdef NSIS_UNICODE
    ; System's "m" converts the text as the calls do, on the way in and out.
    Push $_TarnwickTmp
    System::Call 'kernel32::lstrcpynA(m .s, m s, i ${NSIS_MAX_STRLEN})'
    Pop $_TarnwickWhy
    ${If} $_TarnwickWhy S== $_TarnwickTmp
      StrCpy $_TarnwickWhy ""
    ${Else}
      System::Call 'kernel32::GetACP() i .s'
      Pop $_TarnwickWhy
      StrCpy $_TarnwickWhy `"$_TarnwickTmp" has characters that the ANSI code page ($_TarnwickWhy) can't hold, and Tarnwick.dll takes ANSI text`
    ${EndIf}
  !endif
!macroend

; $_TarnwickWhy: "" when the key, the name and (for a string) the text pass.
; One conversion takes them all; one by one only to say which fails.
!macro _TarnwickGuard
  StrCpy $_TarnwickWhy ""
  !ifdef NSIS_UNICODE
    ${If} $_TarnwickType == 1
      StrCpy $_TarnwickTmp "$_TarnwickKey$\n$_TarnwickName$\n$_TarnwickText"
    ${Else}
      StrCpy $_TarnwickTmp "$_TarnwickKey$\n$_TarnwickName"
    ${EndIf}
    ; Cut short by NSIS's longest string: one by one.
    StrLen $_TarnwickWhy $_TarnwickTmp
    ${If} $_TarnwickWhy >= ${_TARNWICK_JOIN_MAX}
      StrCpy $_TarnwickWhy "-"
    ${Else}
      ${CallArtificialFunction} _TarnwickCheckText
    ${EndIf}
    ${If} $_TarnwickWhy != ""
      ${CallArtificialFunction} _TarnwickGuardEach
    ${EndIf}
  !endif
!macroend

!macro _TarnwickGuardEach
  StrCpy $_TarnwickTmp $_TarnwickKey
  ${CallArtificialFunction} _TarnwickCheckText
  ${If} $_TarnwickWhy != ""
    StrCpy $_TarnwickWhy "the key path $_TarnwickWhy"
    Return
  ${EndIf}
  StrCpy $_TarnwickTmp $_TarnwickName
  ${CallArtificialFunction} _TarnwickCheckText
  ${If} $_TarnwickWhy != ""
    StrCpy $_TarnwickWhy "the value name $_TarnwickWhy"
    Return
  ${EndIf}
  ${If} $_TarnwickType == 1
    StrCpy $_TarnwickTmp $_TarnwickText
    ${CallArtificialFunction} _TarnwickCheckText
    ${If} $_TarnwickWhy != ""
      StrCpy $_TarnwickWhy "the string $_TarnwickWhy"
    ${EndIf}
  ${EndIf}
!macroend

; The meaning of $_TarnwickResult, into $_TarnwickWhy.
!macro _TarnwickMeaning
  ${If} $_TarnwickResult == "error"
    StrCpy $_TarnwickWhy "the call could not be made: Tarnwick.dll or its export could not be loaded"
  ${ElseIf} $_TarnwickResult == -1
    ; Only a key that the 64-bit view still sees gets here.
    StrCpy $_TarnwickWhy "the key is still there, but can't be opened with full access in the 64-bit view; or advapi32.dll could not be loaded, or this Windows has no RegDeleteKeyExA"
  ${ElseIf} $_TarnwickResult == 2
    StrCpy $_TarnwickWhy "the key does not exist"
  ${ElseIf} $_TarnwickResult == 5
    StrCpy $_TarnwickWhy "access denied"
  ${ElseIf} $_TarnwickResult == 87
    StrCpy $_TarnwickWhy "an invalid parameter"
  ${Else}
    StrCpy $_TarnwickWhy "Windows error code $_TarnwickResult"
  ${EndIf}
!macroend

; Logs "$_TarnwickStep: $_TarnwickResult".
!macro _TarnwickLogStep
  ${If} $_TarnwickLog != ""
    StrCpy $_TarnwickTmp "$_TarnwickStep: $_TarnwickResult"
    ${CallArtificialFunction} _TarnwickLogLine
  ${EndIf}
!macroend

; Stops with $_TarnwickTmp: a message box, the log, the module unloaded, and
; Abort (exit code 2).
!macro _TarnwickStop
  MessageBox MB_ICONSTOP|MB_OK "$_TarnwickTmp" /SD IDOK
  StrCpy $_TarnwickTmp "FAILED: $_TarnwickTmp"
  ${CallArtificialFunction} _TarnwickLogLine
  ${CallArtificialFunction} _TarnwickUnload
  Abort
!macroend

; Refuses the step for $_TarnwickWhy, nothing called: stops when checked,
; else leaves the raw result that the caller put in $_TarnwickResult.
!macro _TarnwickRefuse
  ${If} $_TarnwickChecked == 1
    StrCpy $_TarnwickTmp "$_TarnwickStep refused: $_TarnwickWhy"
    ${CallArtificialFunction} _TarnwickStop
  ${EndIf}
!macroend

; A refused text gives 1113, ERROR_NO_UNICODE_TRANSLATION. Leaves
; $_TarnwickWhy "" when the text passes.
!macro _TarnwickGuarded
  ${CallArtificialFunction} _TarnwickGuard
  ${If} $_TarnwickWhy != ""
    StrCpy $_TarnwickResult 1113
    StrCpy $_TarnwickWhy "$_TarnwickWhy; nothing was changed"
    ${CallArtificialFunction} _TarnwickRefuse
  ${EndIf}
!macroend

; The same for a key to delete, and an empty path, which would name the root
; key itself, gives 87, ERROR_INVALID_PARAMETER.
!macro _TarnwickKeyGuarded
  ${If} $_TarnwickKey == ""
    StrCpy $_TarnwickStep 'delete ""'
    StrCpy $_TarnwickResult 87
    StrCpy $_TarnwickWhy "an empty key path names the root key itself, which is never deleted"
    ${CallArtificialFunction} _TarnwickRefuse
  ${Else}
    ${CallArtificialFunction} _TarnwickGuarded
  ${EndIf}
!macroend

; Stops, when checked, with the step, the result and its meaning.
!macro _TarnwickFail
  ${If} $_TarnwickChecked == 1
    ${CallArtificialFunction} _TarnwickMeaning
    StrCpy $_TarnwickTmp "$_TarnwickStep gave $_TarnwickResult ($_TarnwickWhy)"
    ${CallArtificialFunction} _TarnwickStop
  ${EndIf}
!macroend

!macro _TarnwickSet
  StrCpy $_TarnwickStep "set $_TarnwickKey\$_TarnwickName"
  ${CallArtificialFunction} _TarnwickGuarded
  ${If} $_TarnwickWhy == ""
    ; The text goes through the stack, never into the call's own text.
    Push $_TarnwickText
    Push $_TarnwickName
    Push $_TarnwickKey
    System::Call '$PLUGINSDIR\Tarnwick::RegDBSetKeyValue_64(p $_TarnwickRoot, m s, m s, i $_TarnwickType, m s) i .s ?c'
    Pop $_TarnwickResult
    ${CallArtificialFunction} _TarnwickLogStep
    ${If} $_TarnwickResult != 0
      ${CallArtificialFunction} _TarnwickFail
    ${EndIf}
  ${EndIf}
!macroend

!macro _TarnwickDeleteValue
  StrCpy $_TarnwickStep "delete $_TarnwickKey\$_TarnwickName"
  ${CallArtificialFunction} _TarnwickGuarded
  ${If} $_TarnwickWhy == ""
    Push $_TarnwickName
    Push $_TarnwickKey
    System::Call '$PLUGINSDIR\Tarnwick::RegDeleteValue_64(p $_TarnwickRoot, m s, m s) i .s ?c'
    Pop $_TarnwickResult
    ${CallArtificialFunction} _TarnwickLogStep
    ${If} $_TarnwickResult != 0
    ${AndIf} $_TarnwickResult != 2
      ${CallArtificialFunction} _TarnwickFail
    ${EndIf}
  ${EndIf}
!macroend

; $_TarnwickTmp: the first subkey of $_TarnwickKey as NSIS's own 64-bit view
; lists it, or "" for none. $_TarnwickState: "" when the view listed the key,
; "gone" when the key isn't there, or "unreadable" when it is there but can't
; be listed: a key that refuses reading is never taken as gone. On 64-bit
; Windows the 32-bit view is never asked: a key of the same name there says
; nothing.
!macro _TarnwickSubkey64
  ; 32-bit Windows has one view, which NSIS's SetRegView 64 doesn't open.
  ${If} $_TarnwickView == ""
    StrCpy $_TarnwickView 32
    ${IfThen} ${RunningX64} ${|} StrCpy $_TarnwickView 64 ${|}
  ${EndIf}
  ${IfThen} $_TarnwickView == 64 ${|} SetRegView 64 ${|}
  ClearErrors
  ${If} $_TarnwickRoot == 0x80000000
    EnumRegKey $_TarnwickTmp HKCR $_TarnwickKey 0
  ${ElseIf} $_TarnwickRoot == 0x80000001
    EnumRegKey $_TarnwickTmp HKCU $_TarnwickKey 0
  ${ElseIf} $_TarnwickRoot == 0x80000002
    EnumRegKey $_TarnwickTmp HKLM $_TarnwickKey 0
  ${ElseIf} $_TarnwickRoot == 0x80000003
    EnumRegKey $_TarnwickTmp HKU $_TarnwickKey 0
  ${Else}
    EnumRegKey $_TarnwickTmp HKCC $_TarnwickKey 0
  ${EndIf}
  StrCpy $_TarnwickState ""
  ${If} ${Errors}
    ; EnumRegKey fails alike for a key that is gone and one it may not read:
    ; only ERROR_FILE_NOT_FOUND from an open for reading in the 64-bit view
    ; (KEY_READ | KEY_WOW64_64KEY) says gone.
    StrCpy $_TarnwickTmp ""
    Push $_TarnwickKey
    System::Call 'advapi32::RegOpenKeyExW(p $_TarnwickRoot, w s, i 0, i 0x20119, *p .s) i .s'
    Pop $_TarnwickState
    Pop $_TarnwickTmp   ; the key's handle, made only on 0
    ${If} $_TarnwickState == 0
      System::Call 'advapi32::RegCloseKey(p $_TarnwickTmp)'
      StrCpy $_TarnwickState ""
    ${ElseIf} $_TarnwickState == 2
      StrCpy $_TarnwickState "gone"
    ${Else}
      StrCpy $_TarnwickState "unreadable"
    ${EndIf}
    StrCpy $_TarnwickTmp ""
  ${EndIf}
  ${IfThen} $_TarnwickView == 64 ${|} SetRegView lastused ${|}
!macroend

; Deletes $_TarnwickKey; -1 is done when the 64-bit view no longer sees it.
; $_TarnwickResult is 0 then.
!macro _TarnwickDeleteOneKey
  StrCpy $_TarnwickStep "delete $_TarnwickKey"
  Push $_TarnwickKey
  System::Call '$PLUGINSDIR\Tarnwick::RegDBDelKey_64(p $_TarnwickRoot, m s) i .s ?c'
  Pop $_TarnwickResult
  ${CallArtificialFunction} _TarnwickLogStep
  ${If} $_TarnwickResult == -1
    ${CallArtificialFunction} _TarnwickSubkey64
    ${IfThen} $_TarnwickState == "gone" ${|} StrCpy $_TarnwickResult 0 ${|}
  ${EndIf}
!macroend

!macro _TarnwickDeleteKey
  StrCpy $_TarnwickStep "delete $_TarnwickKey"
  ${CallArtificialFunction} _TarnwickKeyGuarded
  ${If} $_TarnwickWhy == ""
    ${CallArtificialFunction} _TarnwickDeleteOneKey
    ${If} $_TarnwickResult == 5
    ${AndIf} $_TarnwickChecked == 1
      StrCpy $_TarnwickTmp "$_TarnwickStep gave 5 (access denied: the key most likely still has a subkey)"
      ${CallArtificialFunction} _TarnwickStop
    ${ElseIf} $_TarnwickResult != 0
      ${CallArtificialFunction} _TarnwickFail
    ${EndIf}
  ${EndIf}
!macroend

; Deepest first, without recursion: go down the first subkey while there is
; one, delete the key (its values go with it), go up one, until the top is
; deleted. $_TarnwickPath is the key that stopped it.
!macro _TarnwickDeleteTree
  StrCpy $_TarnwickStep "delete $_TarnwickKey"
  StrCpy $_TarnwickPath $_TarnwickKey   ; the top, also when it is refused
  ${CallArtificialFunction} _TarnwickKeyGuarded
  ${If} $_TarnwickWhy == ""
    ${Do}
      ; Down while the key lists a subkey. One that is gone or can't be
      ; listed goes to the deletion, which says which it is.
      ${CallArtificialFunction} _TarnwickSubkey64
      ${If} $_TarnwickTmp != ""
        StrCpy $_TarnwickKey "$_TarnwickKey\$_TarnwickTmp"
        ; A name that the code page can't hold would reach another key.
        StrCpy $_TarnwickStep "delete $_TarnwickKey"
        ${CallArtificialFunction} _TarnwickGuarded
        ${If} $_TarnwickWhy != ""
          StrCpy $_TarnwickPath $_TarnwickKey
          ${Break}
        ${EndIf}
        ${Continue}
      ${EndIf}
      ${CallArtificialFunction} _TarnwickDeleteOneKey
      ${If} $_TarnwickResult != 0
        StrCpy $_TarnwickPath $_TarnwickKey
        ${CallArtificialFunction} _TarnwickFail
        ${Break}
      ${EndIf}
      ${IfThen} $_TarnwickKey == $_TarnwickPath ${|} ${Break} ${|}
      ; Up one: cut the last "\name".
      StrLen $_TarnwickTmp $_TarnwickKey
      ${Do}
        IntOp $_TarnwickTmp $_TarnwickTmp - 1
        StrCpy $_TarnwickWhy $_TarnwickKey 1 $_TarnwickTmp
      ${LoopUntil} $_TarnwickWhy == "\"
      StrCpy $_TarnwickKey $_TarnwickKey $_TarnwickTmp
    ${Loop}
    ${IfThen} $_TarnwickResult == 0 ${|} StrCpy $_TarnwickPath "" ${|}
  ${EndIf}
!macroend

!verbose pop
!endif
