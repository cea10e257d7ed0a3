; An Inno Setup installer that changes the 64-bit registry view through
; Tarnwick.dll.
;
; The installer carries Tarnwick.dll without installing it ("dontcopy"); Pascal
; Script loads it from the installer's temporary folder ("files:") on its first
; call, during installation only ("setuponly"), and calls it with the
; convention that Tarnwick uses ("cdecl"). Text goes as AnsiString, because the
; exports take 8-bit text; handles and type codes go as Integer.
;
; After the files step it stores a string and a DWORD given as hexadecimal
; text in HKLM\Software\TarnwickInnoExample in the 64-bit view, reads them back
; with Inno's own HKLM64, shows that HKLM32 doesn't see them, then deletes the
; value and the key. Every step goes to the setup log as "Tarnwick: ..."; a
; wrong result stops the installer with its code and meaning, and exit code 1.
;
;   iscc /DTarnwickDll=path\to\Tarnwick.dll /DOutputDir=out tarnwick-example.iss

#ifndef TarnwickDll
  #define TarnwickDll "Tarnwick.dll"
#endif
#ifndef OutputDir
  #define OutputDir "."
#endif

[Setup]
AppName=Tarnwick example
AppVersion=1.0
PrivilegesRequired=admin
CreateAppDir=no
Uninstallable=no
DisableReadyPage=yes
OutputDir={#OutputDir}
OutputBaseFilename=tarnwick-example

[Files]
Source: "{#TarnwickDll}"; Flags: dontcopy

[Code]
const
  ExampleKey = 'Software\TarnwickInnoExample';
  // The root key as the exports take it: the plain predefined handle, not one
  // of Inno's HKLM32 or HKLM64, which carry a view of Inno's own.
  HKLM_HANDLE = HKEY_LOCAL_MACHINE;
  REG_SZ_TYPE = 1;
  REG_DWORD_TYPE = 4;
  RESULT_UNAVAILABLE = -1;

function RegDBSetKeyValue_64(hRootKey: Integer; lpSubKey, lpValueName: AnsiString;
  nType: Integer; lpValueText: AnsiString): Integer;
  external 'RegDBSetKeyValue_64@files:Tarnwick.dll cdecl setuponly';
function RegDeleteValue_64(hRootKey: Integer; lpSubKey, lpValueName: AnsiString): Integer;
  external 'RegDeleteValue_64@files:Tarnwick.dll cdecl setuponly';
function RegDBDelKey_64(hRootKey: Integer; lpSubKey: AnsiString): Integer;
  external 'RegDBDelKey_64@files:Tarnwick.dll cdecl setuponly';

var
  Failed: Boolean;

// Stops the installer with what went wrong: Inno shows the message as a
// runtime error, logs it, and the exit code becomes 1.
procedure Fail(Message: String);
begin
  Failed := True;
  Log('Tarnwick: FAILED: ' + Message);
  RaiseException(Message);
end;

function Meaning(Code: Integer): String;
begin
  if Code = RESULT_UNAVAILABLE then
    Result := 'the key could not be opened with full access in the 64-bit view, or there is no RegDeleteKeyExA'
  else
    Result := SysErrorMessage(Code);
end;

procedure Expect(Step: String; Got, Want: Integer);
begin
  Log(Format('Tarnwick: %s: %d', [Step, Got]));
  if Got <> Want then
    Fail(Format('%s gave %d (%s), not %d', [Step, Got, Meaning(Got), Want]));
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  Text: String;
  Number: Cardinal;
begin
  if CurStep <> ssPostInstall then
    Exit;

  Expect('set InstallDir', RegDBSetKeyValue_64(HKLM_HANDLE, ExampleKey, 'InstallDir',
    REG_SZ_TYPE, 'C:\Program Files\Example'), 0);
  Expect('set Build', RegDBSetKeyValue_64(HKLM_HANDLE, ExampleKey, 'Build', REG_DWORD_TYPE, '1A'), 0);

  // Inno's own 64-bit view sees both values ...
  if not RegQueryStringValue(HKLM64, ExampleKey, 'InstallDir', Text) then
    Fail('HKLM64 has no InstallDir');
  Log('Tarnwick: 64-bit InstallDir: ' + Text);
  if not RegQueryDWordValue(HKLM64, ExampleKey, 'Build', Number) then
    Fail('HKLM64 has no Build');
  Log(Format('Tarnwick: 64-bit Build: %d', [Number]));
  // ... and its 32-bit view sees neither.
  if RegKeyExists(HKLM32, ExampleKey) then
    Fail('HKLM32 sees the example key');
  Log('Tarnwick: 32-bit key: none');

  Expect('delete Build', RegDeleteValue_64(HKLM_HANDLE, ExampleKey, 'Build'), 0);
  if RegValueExists(HKLM64, ExampleKey, 'Build') then
    Fail('Build is still in HKLM64');
  Expect('delete key', RegDBDelKey_64(HKLM_HANDLE, ExampleKey), 0);
  Expect('delete key again', RegDBDelKey_64(HKLM_HANDLE, ExampleKey), RESULT_UNAVAILABLE);
  if RegKeyExists(HKLM64, ExampleKey) then
    Fail('the example key is still in HKLM64');
end;

function GetCustomSetupExitCode: Integer;
begin
  if Failed then
    Result := 1
  else
    Result := 0;
end;
