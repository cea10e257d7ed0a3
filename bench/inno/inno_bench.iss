; The cost of a string value set through include\Tarnwick.iss against Inno
; Setup's own RegWriteStringValue(HKLM64, ...) of the same value, in one setup
; process, in alternating rounds. Setup measures as it starts, writes the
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

// One round of one side: microseconds per value.
function Round(Through: Boolean; Frequency: Int64): Extended;
var
  I: Integer;
  Start, Stop: Int64;
begin
  QueryPerformanceCounter(Start);
  for I := 0 to ValuesPerRound - 1 do
    if Through then
      TarnwickSetString(HKEY_LOCAL_MACHINE, BenchKey, 'V' + IntToStr(I), Text)
    else if not RegWriteStringValue(HKLM64, BenchKey, 'V' + IntToStr(I), Text) then
      RaiseException('RegWriteStringValue failed');
  QueryPerformanceCounter(Stop);
  Result := (Stop - Start) * 1000000.0 / Frequency / ValuesPerRound;
end;

function InitializeSetup: Boolean;
var
  Frequency: Int64;
  Include, Own, Ratios: TTimes;
  R, Side: Integer;
  Through: Boolean;
  T: Extended;
  Report: String;
begin
  Result := False;
  QueryPerformanceFrequency(Frequency);
  SetArrayLength(Include, Rounds);
  SetArrayLength(Own, Rounds);
  SetArrayLength(Ratios, Rounds);
  // Both sides write the same values into a key that already exists.
  RegWriteStringValue(HKLM64, BenchKey, 'V0', Text);
  for R := 0 to Rounds - 1 do begin
    // Alternate which side goes first, so drift hits both alike.
    for Side := 0 to 1 do begin
      Through := (Side = 0) = (R mod 2 = 0);
      T := Round(Through, Frequency);
      if Through then
        Include[R] := T
      else
        Own[R] := T;
    end;
    Ratios[R] := Include[R] / Own[R];
  end;
  RegDeleteKeyIncludingSubkeys(HKLM64, BenchKey);
  Report := Format('Inno Setup: %d rounds of %d string values each, alternating; ' +
    'per-value medians in microseconds' + #13#10 +
    '| how | per value (us) |' + #13#10 + '|---|---|' + #13#10 +
    '| RegWriteStringValue(HKLM64, ...) | %.1f |' + #13#10 +
    '| TarnwickSetString through include/Tarnwick.iss | %.1f |' + #13#10 +
    'median ratio include/own write: %.2f' + #13#10, [
    Rounds, ValuesPerRound, Median(Own), Median(Include), Median(Ratios)]);
  SaveStringToFile(ExpandConstant('{param:OUT}'), Report, False);
end;
