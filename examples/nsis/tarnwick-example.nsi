; An NSIS installer that writes its application's keys in the 64-bit registry
; view through Tarnwick.dll, and the uninstaller that removes them again.
;
; Both carry Tarnwick.dll into their plugins folder and call it through the
; System plugin: "m" passes 8-bit (ANSI) text, "p" the root key as a handle,
; "i" a 32-bit number, and "?cu" selects the cdecl convention that Tarnwick
; uses and unloads the module after the call, so that nothing holds it when
; the plugins folder is removed, also after a failed step.
;
; A step that fails stops the installer or the uninstaller with the step, the
; code and its meaning, and exit code 2. Run with /LOG=file, either one writes
; every Tarnwick step and its result to that file.
;
;   makensis -DTARNWICK_DLL=path/to/Tarnwick.dll -DOUTFILE=example.exe tarnwick-example.nsi

Unicode true
!include LogicLib.nsh
!include FileFunc.nsh

; What the application installs. The keys are in HKLM's 64-bit view.
!define APP_NAME "Tarnwick NSIS example"
!define APP_KEY "Software\TarnwickNsisExample"
!define SETTINGS_KEY "${APP_KEY}\Settings"
!define WINDOW_KEY "${SETTINGS_KEY}\Window"
!define BUILD "1A"          ; a DWORD, given as hexadecimal text
!define WINDOW_WIDTH "320"  ; a DWORD, given as hexadecimal text
!define PAYLOAD "readme.txt"
; Its entry in the system's list of programs, in NSIS's own (32-bit) view.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnwickNsisExample"

; HKEY_LOCAL_MACHINE as the exports take it.
!define HKLM_HANDLE 0x80000002

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${APP_NAME}"
RequestExecutionLevel admin

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Log   ; the /LOG= file, or empty
Var Step  ; the step being checked, with its result in $0
Var Key   ; the key of a key deletion being checked

; Logging and the meaning of a result, for the installer and the uninstaller.
!macro CommonFunctions UN
; Writes $1 to the /LOG= file, if there is one.
Function ${UN}LogLine
  ${If} $Log != ""
    FileOpen $9 $Log a
    FileSeek $9 0 END
    FileWrite $9 "$1$\r$\n"
    FileClose $9
  ${EndIf}
FunctionEnd

Function ${UN}LogStep
  StrCpy $1 "$Step: $0"
  Call ${UN}LogLine
FunctionEnd

; Stops with the step, the result in $0 and its meaning in $1.
Function ${UN}Fail
  StrCpy $1 "$Step gave $0 ($1)"
  MessageBox MB_ICONSTOP|MB_OK "$1" /SD IDOK
  StrCpy $1 "FAILED: $1"
  Call ${UN}LogLine
  Abort
FunctionEnd

; The meaning of the result in $0, into $1.
Function ${UN}Meaning
  ${If} $0 == "error"
    StrCpy $1 "the call could not be made: Tarnwick.dll or its export could not be loaded"
  ${ElseIf} $0 == -1
    StrCpy $1 "the key can't be opened with full access in the 64-bit view, advapi32.dll could not be loaded, or this Windows has no RegDeleteKeyExA"
  ${ElseIf} $0 == 2
    StrCpy $1 "the key does not exist"
  ${ElseIf} $0 == 5
    StrCpy $1 "access denied"
  ${ElseIf} $0 == 87
    StrCpy $1 "an invalid parameter"
  ${Else}
    StrCpy $1 "Windows error code $0"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CommonFunctions ""
!insertmacro CommonFunctions "un."

; A stored value: 0 is the only success. "error" means that the call itself
; could not be made.
!macro CheckSet STEP
  StrCpy $Step "${STEP}"
  Call CheckSet
!macroend
Function CheckSet
  Call LogStep
  ${If} $0 != 0
    Call Meaning
    Call Fail
  ${EndIf}
FunctionEnd

; A deleted value: 2, a key that is already gone, is no error either.
!macro CheckDeleteValue STEP
  StrCpy $Step "${STEP}"
  Call un.CheckDeleteValue
!macroend
Function un.CheckDeleteValue
  Call un.LogStep
  ${If} $0 != 0
  ${AndIf} $0 != 2
    Call un.Meaning
    Call un.Fail
  ${EndIf}
FunctionEnd

; A deleted key. -1 is also what a key that is already gone gives: NSIS's
; own 64-bit view tells the two apart. 5 from a key that opened with full
; access is almost always a subkey, which RegDBDelKey_64 doesn't delete.
!macro CheckDeleteKey KEY
  StrCpy $Key "${KEY}"
  StrCpy $Step "delete ${KEY}"
  Call un.CheckDeleteKey
!macroend
Function un.CheckDeleteKey
  Call un.LogStep
  ${If} $0 == -1
    SetRegView 64
    ClearErrors
    EnumRegKey $1 HKLM $Key 0
    SetRegView default
    ${IfThen} ${Errors} ${|} Return ${|}
  ${EndIf}
  ${If} $0 == 5
    StrCpy $1 "access denied: the key most likely still has a subkey"
    Call un.Fail
  ${ElseIf} $0 != 0
    Call un.Meaning
    Call un.Fail
  ${EndIf}
FunctionEnd

Function .onInit
  ${GetParameters} $0
  ${GetOptions} $0 "/LOG=" $Log
FunctionEnd

Function un.onInit
  ${un.GetParameters} $0
  ${un.GetOptions} $0 "/LOG=" $Log
FunctionEnd

Section
  ; The files and the uninstaller come first, so that an install that fails
  ; later on can still be uninstalled.
  SetOutPath $INSTDIR
  File "${PAYLOAD}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The application's keys in the 64-bit view: a string and a DWORD, and a
  ; value two keys further down. Creating a key creates the keys above it.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\Tarnwick.dll" "${TARNWICK_DLL}"
  System::Call '$PLUGINSDIR\Tarnwick::RegDBSetKeyValue_64(p ${HKLM_HANDLE}, m "${APP_KEY}", m "InstallDir", i 1, m "$INSTDIR") i .r0 ?cu'
  !insertmacro CheckSet "set ${APP_KEY}\InstallDir"
  System::Call '$PLUGINSDIR\Tarnwick::RegDBSetKeyValue_64(p ${HKLM_HANDLE}, m "${APP_KEY}", m "Build", i 4, m "${BUILD}") i .r0 ?cu'
  !insertmacro CheckSet "set ${APP_KEY}\Build"
  System::Call '$PLUGINSDIR\Tarnwick::RegDBSetKeyValue_64(p ${HKLM_HANDLE}, m "${WINDOW_KEY}", m "Width", i 4, m "${WINDOW_WIDTH}") i .r0 ?cu'
  !insertmacro CheckSet "set ${WINDOW_KEY}\Width"
SectionEnd

Section "Uninstall"
  ; The uninstaller carries its own copy of Tarnwick.dll.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\Tarnwick.dll" "${TARNWICK_DLL}"

  ; Each key's values, then the key; deepest key first, since RegDBDelKey_64
  ; deletes no subkeys.
  System::Call '$PLUGINSDIR\Tarnwick::RegDeleteValue_64(p ${HKLM_HANDLE}, m "${WINDOW_KEY}", m "Width") i .r0 ?cu'
  !insertmacro CheckDeleteValue "delete ${WINDOW_KEY}\Width"
  System::Call '$PLUGINSDIR\Tarnwick::RegDBDelKey_64(p ${HKLM_HANDLE}, m "${WINDOW_KEY}") i .r0 ?cu'
  !insertmacro CheckDeleteKey "${WINDOW_KEY}"
  System::Call '$PLUGINSDIR\Tarnwick::RegDBDelKey_64(p ${HKLM_HANDLE}, m "${SETTINGS_KEY}") i .r0 ?cu'
  !insertmacro CheckDeleteKey "${SETTINGS_KEY}"
  System::Call '$PLUGINSDIR\Tarnwick::RegDeleteValue_64(p ${HKLM_HANDLE}, m "${APP_KEY}", m "Build") i .r0 ?cu'
  !insertmacro CheckDeleteValue "delete ${APP_KEY}\Build"
  System::Call '$PLUGINSDIR\Tarnwick::RegDeleteValue_64(p ${HKLM_HANDLE}, m "${APP_KEY}", m "InstallDir") i .r0 ?cu'
  !insertmacro CheckDeleteValue "delete ${APP_KEY}\InstallDir"
  System::Call '$PLUGINSDIR\Tarnwick::RegDBDelKey_64(p ${HKLM_HANDLE}, m "${APP_KEY}") i .r0 ?cu'
  !insertmacro CheckDeleteKey "${APP_KEY}"

  ; The files, then the entry in the list of programs. A folder that is the
  ; working folder can't be removed.
  SetOutPath $TEMP
  Delete "$INSTDIR\${PAYLOAD}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
