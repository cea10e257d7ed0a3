; An Inno Setup installer that writes its application's keys in the 64-bit
; registry view through Tarnwick.dll, and the uninstaller that removes them.
;
; Tarnwick.dll is installed into {app} with the application. Setup calls it
; from its own temporary folder ("files:"), the uninstaller calls the copy in
; {app} ("uninstallonly"), loads it on the first call ("delayload") and
; unloads it before the files are removed. Every call is cdecl and its result
; is checked. Text goes as AnsiString, because the exports take 8-bit text.
;
; A step that fails, or a call that Pascal Script can't make, stops setup or
; the uninstaller with the step, the code and its meaning in the log
; (/LOG=file), and exit code 1.
;
;   iscc /DTarnwickDll=path\to\Tarnwick.dll /DOutputDir=out tarnwick-example.iss

#ifndef TarnwickDll
  #define TarnwickDll "Tarnwick.dll"
#endif
#ifndef OutputDir
  #define OutputDir "."
#endif

[Setup]
AppId=TarnwickInnoExample
AppName=Tarnwick Inno Setup example
AppVersion=1.0
DefaultDirName={autopf}\Tarnwick Inno Setup example
DisableProgramGroupPage=yes
PrivilegesRequired=admin
OutputDir={#OutputDir}
OutputBaseFilename=tarnwick-example

[Files]
Source: "{#TarnwickDll}"; DestDir: "{app}"; DestName: "Tarnwick.dll"
Source: "readme.txt"; DestDir: "{app}"

[Code]
const
  // What the application writes, in HKLM's 64-bit view.
  AppKey = 'Software\TarnwickInnoExample';
  SettingsKey = 'Software\TarnwickInnoExample\Settings';
  WindowKey = 'Software\TarnwickInnoExample\Settings\Window';
  Build = '1A';        // a DWORD, given as hexadecimal text
  WindowWidth = '320'; // a DWORD, given as hexadecimal text

  // The root key as the exports take it: the plain predefined handle, not one
  // of Inno's HKLM32 or HKLM64, which carry a view of Inno's own.
  HKLM_HANDLE = HKEY_LOCAL_MACHINE;
  REG_SZ_TYPE = 1;
  REG_DWORD_TYPE = 4;
  ERROR_FILE_NOT_FOUND = 2;
  ERROR_ACCESS_DENIED = 5;
  RESULT_UNAVAILABLE = -1;

// Setup writes the keys, with the copy that it extracts to its temporary folder.
function RegDBSetKeyValue_64(hRootKey: Integer; lpSubKey, lpValueName: AnsiString;
  nType: Integer; lpValueText: AnsiString): Integer;
  external 'RegDBSetKeyValue_64@files:Tarnwick.dll cdecl setuponly';
// The uninstaller deletes them, with the copy in {app}.
function RegDeleteValue_64(hRootKey: Integer; lpSubKey, lpValueName: AnsiString): Integer;
  external 'RegDeleteValue_64@{app}\Tarnwick.dll cdecl uninstallonly delayload';
function RegDBDelKey_64(hRootKey: Integer; lpSubKey: AnsiString): Integer;
  external 'RegDBDelKey_64@{app}\Tarnwick.dll cdecl uninstallonly delayload';

var
  Step: String;      // what is being done, for the log and a failure
  Refused: Boolean;  // the exception is a result that Check refused
  Failed: Boolean;   // setup's exit code is 1

function Meaning(Code: Integer): String;
begin
  if Code = RESULT_UNAVAILABLE then
    Result := 'the key can''t be opened with full access in the 64-bit view, ' +
      'advapi32.dll could not be loaded, or this Windows has no RegDeleteKeyExA'
  else
    Result := SysErrorMessage(Code);
end;

// Inno's own view of where the exports write: HKLM64 exists on 64-bit
// Windows only, and 32-bit Windows has the one view.
function View64: Integer;
begin
  if IsWin64 then
    Result := HKLM64
  else
    Result := HKLM;
end;

// Logs the step's result; a result that is not Ok stops with its meaning.
procedure Check(Got: Integer; Ok: Boolean; Why: String);
begin
  Log(Format('Tarnwick: %s: %d', [Step, Got]));
  if not Ok then begin
    Refused := True;
    RaiseException(Format('%s gave %d (%s)', [Step, Got, Why]));
  end;
end;

// What stopped the last step: a refused result, or a call that could not be
// made at all (a missing module or export, or one that raised).
function Failure: String;
begin
  if Refused then
    Result := GetExceptionMessage
  else
    Result := Format('%s could not be made: %s', [Step, GetExceptionMessage]);
  Refused := False;
  Log('Tarnwick: FAILED: ' + Result);
end;

procedure SetValue(Key, Name: AnsiString; ValueType: Integer; Text: AnsiString);
var
  Got: Integer;
begin
  Step := 'set ' + Key + '\' + Name;
  Got := RegDBSetKeyValue_64(HKLM_HANDLE, Key, Name, ValueType, Text);
  Check(Got, Got = 0, Meaning(Got));
end;

procedure DeleteValue(Key, Name: AnsiString);
var
  Got: Integer;
begin
  Step := 'delete ' + Key + '\' + Name;
  Got := RegDeleteValue_64(HKLM_HANDLE, Key, Name);
  // 2: the key is already gone.
  Check(Got, (Got = 0) or (Got = ERROR_FILE_NOT_FOUND), Meaning(Got));
end;

procedure DeleteKey(Key: AnsiString);
var
  Got: Integer;
begin
  Step := 'delete ' + Key;
  Got := RegDBDelKey_64(HKLM_HANDLE, Key);
  // -1 is also what a key that is already gone gives: Inno's own view of the
  // 64-bit keys tells the two apart. 5 from a key that opened with full access is almost
  // always a subkey, which RegDBDelKey_64 doesn't delete.
  if Got = ERROR_ACCESS_DENIED then
    Check(Got, False, Meaning(Got) + ': the key most likely still has a subkey')
  else
    Check(Got, (Got = 0) or ((Got = RESULT_UNAVAILABLE) and not RegKeyExists(View64, Key)),
      Meaning(Got));
end;

// After the files: a failed step leaves an installation that the uninstaller
// can remove.
procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    try
      SetValue(AppKey, 'InstallDir', REG_SZ_TYPE, ExpandConstant('{app}'));
      SetValue(AppKey, 'Build', REG_DWORD_TYPE, Build);
      SetValue(WindowKey, 'Width', REG_DWORD_TYPE, WindowWidth);
    except
      // Setup logs and shows an exception from this step, then carries on
      // and would exit with 0: the exit code comes from Failed.
      Failed := True;
      RaiseException(Failure);
    end;
end;

function GetCustomSetupExitCode: Integer;
begin
  if Failed then
    Result := 1
  else
    Result := 0;
end;

// Each key's values, then the key; deepest key first, since RegDBDelKey_64
// deletes no subkeys. usUninstall comes before the uninstaller removes any
// file, and an exception there stops it with exit code 1, the files and the
// uninstaller still in place for another run.
procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then begin
    try
      DeleteValue(WindowKey, 'Width');
      DeleteKey(WindowKey);
      DeleteKey(SettingsKey);
      DeleteValue(AppKey, 'Build');
      DeleteValue(AppKey, 'InstallDir');
      DeleteKey(AppKey);
    except
      RaiseException(Failure);
    end;
    // Loaded since the first call: the file can't be removed while it is.
    UnloadDLL(ExpandConstant('{app}\Tarnwick.dll'));
  end;
end;
