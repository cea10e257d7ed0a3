; One installer that sets the same string values four ways, in alternating
; rounds: through Tarnwick.nsh's ${TarnwickSetString}, with its record of the
; changes and after ${TarnwickUndoOff}, through the TarnwickNsis plug-in;
; with NSIS's own SetRegView 64 + WriteRegStr; and with the bare export
; through the System plugin, the module kept loaded, unchecked. Writes each
; round's times, in QueryPerformanceCounter ticks, to bench.txt beside itself.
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

!macro IncludeNoRecord
  ${TarnwickUndoOff}
  StrCpy $0 0
  ${Do}
    ${TarnwickSetString} HKLM "${KEY}\NoRecord" "Value $0" "${TEXT} $0"
    IntOp $0 $0 + 1
  ${LoopUntil} $0 = ${VALUES}
  ${TarnwickUndoOn}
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
  ; One warm-up round of each, then the measured ones, in which each way
  ; goes first in turn.
  !insertmacro Own
  !insertmacro Include
  !insertmacro Bare
  !insertmacro IncludeNoRecord
  ${TarnwickUndoStart}
  StrCpy $1 0
  ${Do}
    StrCpy $2 0
    ${Do}
      IntOp $3 $1 + $2
      IntOp $3 $3 % 4
      ${If} $3 = 0
        !insertmacro Time Own
        StrCpy $R0 $6
      ${ElseIf} $3 = 1
        !insertmacro Time Include
        StrCpy $R1 $6
      ${ElseIf} $3 = 2
        !insertmacro Time Bare
        StrCpy $R2 $6
      ${Else}
        !insertmacro Time IncludeNoRecord
        StrCpy $R3 $6
      ${EndIf}
      IntOp $2 $2 + 1
    ${LoopUntil} $2 = 4
    FileWrite $9 "round own $R0 include $R1 bare $R2 norecord $R3$\r$\n"
    ${TarnwickUndoStart}   ; the record of the round forgotten, outside the timing
    IntOp $1 $1 + 1
  ${LoopUntil} $1 = ${ROUNDS}
  FileClose $9
  ${TarnwickUnload}
  SetRegView 64
  DeleteRegKey HKLM "${KEY}"
  SetRegView lastused
SectionEnd
