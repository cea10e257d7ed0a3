; The cost of a string value set through include\Tarnwick.iss against Inno
; Setup's own RegWriteStringValue(HKLM64, ...) of the same value (what an
; HKLM64 [Registry] entry does: create or open the key, set, close), with its
; record for the undo and without, in one setup process, in rotating rounds. Setup measures as it starts, writes the
; table to the file given as /OUT=, and exits without installing anything.
;
;   iscc /DTarnwickDll=path\to\Tarnwick.dll /DOutputDir=out inno_bench.iss
;   out\inno-bench.exe /OUT=result.txt

#ifndef OutputDir
  #define OutputDir "."
#endif

[Setup]
AppName=Tarnwick Inno Setup benchmark
AppVersion=1.0
DefaultDirName={tmp}\TarnwickInnoBench
PrivilegesRequired=admin
OutputDir={#OutputDir}
OutputBaseFilename=inno-bench
Uninstallable=no

#include "..\..\include\Tarnwick.iss"

[Code]
const
  Rounds = 21;
  ValuesPerRound = 200;
  BenchKey = 'Software\TarnwickInnoBench';
  Text = 'C:\Program Files\Tarnwick Inno Setup benchmark';

type
  TTimes = array of Extended;

function QueryPerformanceCounter(var Count: Int64): Boolean;
  external 'QueryPerformanceCounter@kernel32.dll stdcall';
function QueryPerformanceFrequency(var Frequency: Int64): Boolean;
  external 'QueryPerformanceFrequency@kernel32.dll stdcall';

function Median(Times: TTimes): Extended;
var
  I, J: Integer;
  T: Extended;
begin
  for I := 1 to GetArrayLength(Times) - 1 do begin
    T := Times[I];
    J := I - 1;
    while (J >= 0) and (Times[J] > T) do begin
      Times[J + 1] := Times[J];
      J := J - 1;
    end;
    Times[J + 1] := T;
  end;
  Result := Times[GetArrayLength(Times) div 2];
end;

// One round of one side: microseconds per value. Side 0 is Inno's own,
// 1 the include without a record, 2 the include with one, 3 the bare export
// as Pascal Script calls it, unchecked.
function Round(Side: Integer; Frequency: Int64): Extended;
var
  I: Integer;
  Start, Stop: Int64;
begin
  if Side = 2 then
    TarnwickUndoOn
  else
    TarnwickUndoOff;
  QueryPerformanceCounter(Start);
  for I := 0 to ValuesPerRound - 1 do
    if Side = 3 then
      SetupRegDBSetKeyValue_64(HKEY_LOCAL_MACHINE, BenchKey, 'V' + IntToStr(I), 1, Text)
    else if Side > 0 then
      TarnwickSetString(HKEY_LOCAL_MACHINE, BenchKey, 'V' + IntToStr(I), Text)
    else if not RegWriteStringValue(HKLM64, BenchKey, 'V' + IntToStr(I), Text) then
      RaiseException('RegWriteStringValue failed');
  QueryPerformanceCounter(Stop);
  Result := (Stop - Start) * 1000000.0 / Frequency / ValuesPerRound;
end;

function InitializeSetup: Boolean;
var
  Frequency: Int64;
  Include, Own, Ratios, Recorded, RecordRatios, LineRatios, Bare, BareRatios: TTimes;
  R, K, Side: Integer;
  T: Extended;
  Report: String;
begin
  Result := False;
  QueryPerformanceFrequency(Frequency);
  SetArrayLength(Include, Rounds);
  SetArrayLength(Own, Rounds);
  SetArrayLength(Ratios, Rounds);
  SetArrayLength(Recorded, Rounds);
  SetArrayLength(RecordRatios, Rounds);
  SetArrayLength(LineRatios, Rounds);
  SetArrayLength(Bare, Rounds);
  SetArrayLength(BareRatios, Rounds);
  // Both sides write the same values into a key that already exists.
  RegWriteStringValue(HKLM64, BenchKey, 'V0', Text);
  for R := 0 to Rounds - 1 do begin
    // Rotate which side goes first, so drift hits all alike.
    for K := 0 to 3 do begin
      Side := (K + R) mod 4;
      T := Round(Side, Frequency);
      case Side of
        0: Own[R] := T;
        1: Include[R] := T;
        2: Recorded[R] := T;
        3: Bare[R] := T;
      end;
    end;
    Ratios[R] := Include[R] / Own[R];
    RecordRatios[R] := Recorded[R] / Include[R];
    LineRatios[R] := Recorded[R] / Own[R];
    BareRatios[R] := Bare[R] / Own[R];
  end;
  RegDeleteKeyIncludingSubkeys(HKLM64, BenchKey);
  Report := Format('Inno Setup: %d rounds of %d string values each, rotating; ' +
    'per-value medians in microseconds' + #13#10 +
    '| how | per value (us) |' + #13#10 + '|---|---|' + #13#10 +
    '| RegWriteStringValue(HKLM64, ...) | %.1f |' + #13#10 +
    '| TarnwickSetString through include/Tarnwick.iss, undo off | %.1f |' + #13#10 +
    '| TarnwickSetString with its record for the undo | %.1f |' + #13#10 +
    '| SetupRegDBSetKeyValue_64, the bare export, unchecked | %.1f |' + #13#10 +
    'median ratio bare export/own write: %.2f' + #13#10 +
    'median ratio include/own write: %.2f' + #13#10 +
    'a line with its record, median ratio to the own write: %.2f (target: 1.2 or less)' + #13#10 +
    'the record''s cost, median ratio with record/without: %.2f (target: 1.3 or less)' + #13#10, [
    Rounds, ValuesPerRound, Median(Own), Median(Include), Median(Recorded), Median(Bare), Median(BareRatios), Median(Ratios),
    Median(LineRatios),
    Median(RecordRatios)]);
  SaveStringToFile(ExpandConstant('{param:OUT}'), Report, False);
end;
