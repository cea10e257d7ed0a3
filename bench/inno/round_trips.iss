; The wineserver requests that one string value costs, each way that
; inno_bench.iss times: Inno Setup's own RegWriteStringValue(HKLM64, ...),
; and TarnwickSetString through include\Tarnwick.iss, with its record for the
; undo and without. Setup writes /COUNT= values the /SIDE= way (own, include
; or record) as it starts, and exits without installing anything;
; round_trips.sh runs it under WINEDEBUG=+server and counts.

#ifndef OutputDir
  #define OutputDir "."
#endif

[Setup]
AppName=Tarnwick Inno Setup round trips
AppVersion=1.0
DefaultDirName={tmp}\TarnwickInnoRoundTrips
PrivilegesRequired=admin
OutputDir={#OutputDir}
OutputBaseFilename=inno-round-trips
Uninstallable=no

#include "..\..\include\Tarnwick.iss"

[Code]
const
  TripsKey = 'Software\TarnwickInnoRoundTrips';
  Text = 'C:\Program Files\Tarnwick Inno Setup benchmark';

function InitializeSetup: Boolean;
var
  I, Count: Integer;
  Side: String;
begin
  Result := False;
  Side := ExpandConstant('{param:SIDE|own}');
  Count := StrToInt(ExpandConstant('{param:COUNT|1}'));
  if Side = 'include' then
    TarnwickUndoOff;
  for I := 0 to Count - 1 do
    if Side = 'own' then
      RegWriteStringValue(HKLM64, TripsKey, 'V' + IntToStr(I), Text)
    else
      TarnwickSetString(HKEY_LOCAL_MACHINE, TripsKey, 'V' + IntToStr(I), Text);
end;
