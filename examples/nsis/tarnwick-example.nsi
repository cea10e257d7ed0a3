; An NSIS installer that writes its application's keys in the 64-bit registry
; view through Tarnwick.dll, and the uninstaller that removes them again.
;
; Tarnwick.nsh (in include/ of a clone and of the package) makes each change
; one line and checks its result: a step that fails stops the installer or the
; uninstaller with the step, the code and its meaning, and exit code 2. Run
; with /LOG=file, either one writes every Tarnwick step and its result to that
; file.
;
;   makensis -DTARNWICK_DLL=path/to/Tarnwick.dll -DOUTFILE=example.exe tarnwick-example.nsi

Unicode true
!addincludedir "..\..\include"
!include Tarnwick.nsh
!include FileFunc.nsh

; What the application installs. The keys are in HKLM's 64-bit view.
!define APP_NAME "Tarnwick NSIS example"
!define APP_KEY "Software\TarnwickNsisExample"
!define WINDOW_KEY "${APP_KEY}\Settings\Window"
!define BUILD 26            ; a DWORD, a number as WriteRegDWORD takes it
!define WINDOW_WIDTH 800    ; a DWORD too
!define PAYLOAD "readme.txt"
; Its entry in the system's list of programs, in NSIS's own (32-bit) view.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnwickNsisExample"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${APP_NAME}"
RequestExecutionLevel admin

Page directory "" "" CheckInstallFolder
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Log   ; the /LOG= file, or empty

; The folder goes into InstallDir as ANSI text: one that the code page can't
; hold is refused where it is chosen, before anything is installed, with the
; reason in the log too.
Function CheckInstallFolder
  ${TarnwickCheckText} "$INSTDIR" $0
  ${If} $0 != ""
    ${TarnwickLog} $Log "FAILED: the install folder can't be stored in the registry: $0"
    MessageBox MB_ICONSTOP|MB_OK "This folder can't be stored in the registry: $0. Choose another folder." /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

Function .onInit
  ${GetParameters} $0
  ${GetOptions} $0 "/LOG=" $Log
  ; /D= is checked here; the folder page checks what the user picks.
  ${If} ${Silent}
    Call CheckInstallFolder
  ${EndIf}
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
  ${TarnwickInit} $Log
  ${TarnwickSetString} HKLM "${APP_KEY}" "InstallDir" "$INSTDIR"
  ${TarnwickSetDword} HKLM "${APP_KEY}" "Build" ${BUILD}
  ${TarnwickSetDword} HKLM "${WINDOW_KEY}" "Width" ${WINDOW_WIDTH}
  ${TarnwickUnload}
SectionEnd

Section "Uninstall"
  ; The application's whole tree, with whatever an earlier version or the
  ; application itself wrote below it. A step that fails stops the uninstaller
  ; before it removes a file, so it can be run again.
  ${un.TarnwickInit} $Log
  ${un.TarnwickDeleteTree} HKLM "${APP_KEY}"
  ${un.TarnwickUnload}

  ; The files, then the entry in the list of programs. A folder that is the
  ; working folder can't be removed.
  SetOutPath $TEMP
  Delete "$INSTDIR\${PAYLOAD}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
