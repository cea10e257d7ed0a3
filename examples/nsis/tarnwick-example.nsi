; An NSIS installer that changes the 64-bit registry view through Tarnwick.dll.
;
; It carries Tarnwick.dll in its plugins folder and calls the three exports
; through the System plugin: "m" passes 8-bit (ANSI) text, "p" a handle, "i" a
; 32-bit number, and "?c" selects the cdecl convention that Tarnwick uses.
; Every step and its result go to tarnwick-example.log beside the installer;
; the exit code is 0 when every result was the expected one, 1 otherwise.
;
;   makensis -DTARNWICK_DLL=path/to/Tarnwick.dll -DOUTFILE=example.exe tarnwick-example.nsi

Unicode true
Name "Tarnwick example"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent

!define KEY "Software\TarnwickNsisExample"
!define HKLM_HANDLE 0x80000002
!define TARNWICK "$PLUGINSDIR\Tarnwick"

Var Log
Var Failed

; Logs one step and remembers it if its result is not the one wanted.
!macro Expect STEP GOT WANT
  FileWrite $Log "${STEP}: ${GOT}$\r$\n"
  StrCmp "${GOT}" "${WANT}" +3
    FileWrite $Log "  FAILED: wanted ${WANT}$\r$\n"
    StrCpy $Failed 1
!macroend

Section
  StrCpy $Failed 0
  FileOpen $Log "$EXEDIR\tarnwick-example.log" w
  InitPluginsDir
  SetOutPath $PLUGINSDIR
  File "${TARNWICK_DLL}"

  ; Store a string and a DWORD given as hexadecimal text in the 64-bit view.
  System::Call '${TARNWICK}::RegDBSetKeyValue_64(p ${HKLM_HANDLE}, m "${KEY}", m "InstallDir", i 1, m "C:\Program Files\Example") i .r0 ?c'
  !insertmacro Expect "set InstallDir" $0 0
  System::Call '${TARNWICK}::RegDBSetKeyValue_64(p ${HKLM_HANDLE}, m "${KEY}", m "Build", i 4, m "1A") i .r0 ?c'
  !insertmacro Expect "set Build" $0 0

  ; Read them back in NSIS's own 64-bit view ...
  SetRegView 64
  ReadRegStr $1 HKLM "${KEY}" "InstallDir"
  !insertmacro Expect "64-bit InstallDir" $1 "C:\Program Files\Example"
  ReadRegDWORD $1 HKLM "${KEY}" "Build"
  !insertmacro Expect "64-bit Build" $1 26
  ; ... and see that the 32-bit view has neither.
  SetRegView 32
  ReadRegStr $1 HKLM "${KEY}" "InstallDir"
  !insertmacro Expect "32-bit InstallDir" "[$1]" "[]"
  ReadRegDWORD $1 HKLM "${KEY}" "Build"
  !insertmacro Expect "32-bit Build" "[$1]" "[]"
  SetRegView 64

  ; Delete one value, then the key; a second deletion finds no key.
  System::Call '${TARNWICK}::RegDeleteValue_64(p ${HKLM_HANDLE}, m "${KEY}", m "Build") i .r0 ?c'
  !insertmacro Expect "delete Build" $0 0
  ReadRegDWORD $1 HKLM "${KEY}" "Build"
  !insertmacro Expect "64-bit Build after delete" "[$1]" "[]"
  System::Call '${TARNWICK}::RegDBDelKey_64(p ${HKLM_HANDLE}, m "${KEY}") i .r0 ?c'
  !insertmacro Expect "delete key" $0 0
  ; "u" unloads the module after its last call.
  System::Call '${TARNWICK}::RegDBDelKey_64(p ${HKLM_HANDLE}, m "${KEY}") i .r0 ?cu'
  !insertmacro Expect "delete key again" $0 -1

  FileClose $Log
  StrCmp $Failed 0 +2
    SetErrorLevel 1
SectionEnd
