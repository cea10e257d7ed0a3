; One installer that sets the same string values three ways, in alternating
; rounds: through Tarnwick.nsh's ${TarnwickSetString}, with NSIS's own
; SetRegView 64 + WriteRegStr, and with the bare export through the System
; plugin, the module kept loaded, as the include calls it but unchecked.
; Built with -DTARNWICK_NO_UNDO, the include keeps no record of its changes.
; Writes each round's times, in QueryPerformanceCounter ticks, to bench.txt
; beside itself.
;
;   makensis -DTARNWICK_DLL=path/to/Tarnwick.dll -DOUTFILE=bench.exe nsis_bench.nsi

Unicode true
!addincludedir "..\..\include"
!include Tarnwick.nsh

!define /IfNDef ROUNDS 21
!define /IfNDef VALUES 200
!define KEY "Software\TarnwickNsisBench"
!define TEXT "C:\Program Files\Tarnwick NSIS bench\payload"

Name "Tarnwick NSIS bench"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent

!macro Own
  SetRegView 64
  StrCpy $0 0
  ${Do}
    WriteRegStr HKLM "${KEY}\Own" "Value $0" "${TEXT} $0"
    IntOp $0 $0 + 1
  ${LoopUntil} $0 = ${VALUES}
  SetRegView lastused
!macroend

!macro Include
  StrCpy $0 0
  ${Do}
    ${TarnwickSetString} HKLM "${KEY}\Include" "Value $0" "${TEXT} $0"
    IntOp $0 $0 + 1
  ${LoopUntil} $0 = ${VALUES}
!macroend

!macro Bare
  StrCpy $0 0
  ${Do}
    Push "${TEXT} $0"
    Push "Value $0"
    Push "${KEY}\Bare"
    System::Call '$PLUGINSDIR\Tarnwick::RegDBSetKeyValue_64(p 0x80000002, m s, m s, i 1, m s) i .s ?c'
    Pop $3
    IntOp $0 $0 + 1
  ${LoopUntil} $0 = ${VALUES}
!macroend

; Ticks of the block between the two counter readings, into $6.
!macro Time BLOCK
  System::Call 'kernel32::QueryPerformanceCounter(*l .r4)'
  !insertmacro ${BLOCK}
  System::Call 'kernel32::QueryPerformanceCounter(*l .r5)'
  System::Int64Op $5 - $4
  Pop $6
!macroend

Section
  ${TarnwickInit} ""
  FileOpen $9 "$EXEDIR\bench.txt" w
  System::Call 'kernel32::QueryPerformanceFrequency(*l .r1)'
  FileWrite $9 "frequency $1$\r$\nvalues ${VALUES}$\r$\n"
  ; One warm-up round of each, then the measured ones, which take turns at
  ; going first.
  !insertmacro Own
  !insertmacro Include
  !insertmacro Bare
  StrCpy $1 0
  ${Do}
    IntOp $2 $1 % 3
    ${If} $2 = 0
      !insertmacro Time Own
      StrCpy $7 $6
      !insertmacro Time Include
      StrCpy $8 $6
      !insertmacro Time Bare
    ${ElseIf} $2 = 1
      !insertmacro Time Include
      StrCpy $8 $6
      !insertmacro Time Bare
      StrCpy $3 $6
      !insertmacro Time Own
      StrCpy $7 $6
      StrCpy $6 $3
    ${Else}
      !insertmacro Time Bare
      StrCpy $3 $6
      !insertmacro Time Own
      StrCpy $7 $6
      !insertmacro Time Include
      StrCpy $8 $6
      StrCpy $6 $3
    ${EndIf}
    FileWrite $9 "round own $7 include $8 bare $6$\r$\n"
    ${TarnwickUndoStart}   ; the record of the round freed, outside the timing
    IntOp $1 $1 + 1
  ${LoopUntil} $1 = ${ROUNDS}
  FileClose $9
  ${TarnwickUnload}
  SetRegView 64
  DeleteRegKey HKLM "${KEY}"
  SetRegView lastused
SectionEnd
