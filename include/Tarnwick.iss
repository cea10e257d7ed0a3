; Tarnwick.iss: Tarnwick.dll for an Inno Setup script's [Code].
;
;   #define TarnwickDll "path\to\Tarnwick.dll"   ; or iscc /DTarnwickDll=...
;   #include "path\to\include\Tarnwick.iss"
;
; Include it before the script's own [Code]. It installs Tarnwick.dll into
; {app}, where the uninstaller finds it: setup calls the copy that it extracts
; to its temporary folder ("files:"), the uninstaller the copy in {app}
; ("uninstallonly delayload", loaded on the first call). Every declaration is
; cdecl, as the exports are.
;
; Each change is one checked call; the root is the plain predefined handle
; (HKEY_LOCAL_MACHINE, ...), never Inno's HKLM64 or HKLM32:
;
;   TarnwickSetString(Root, Key, Name, Text)
;   TarnwickSetDword(Root, Key, Name, HexText)
;   TarnwickDeleteValue(Root, Key, Name)      a value already gone is done
;   TarnwickDeleteKey(Root, Key)              a key already gone is done
;   TarnwickDeleteTree(Root, Key)             the key and every key below it
;
; Each logs "Tarnwick: <step>: <code>" and raises an exception naming the
; step, the code and its meaning when the change is refused. Text that the
; ANSI code page can't hold exactly is refused before any change: the exports
; take 8-bit text, and Windows would store a look-alike. In an except block,
; RaiseException(TarnwickFailure) logs and passes on what stopped the step;
; GetCustomSetupExitCode can give TarnwickExitCode. The uninstaller calls
; TarnwickUnload before its files are removed. The raw exports are
; SetupRegDBSetKeyValue_64, SetupRegDeleteValue_64, SetupRegDBDelKey_64 and
; their Uninst... forms, unchecked.

#ifndef TarnwickDll
  #define TarnwickDll "Tarnwick.dll"
#endif

[Files]
Source: "{#TarnwickDll}"; DestDir: "{app}"; DestName: "Tarnwick.dll"

[Code]
// Setup's copy, extracted to its temporary folder.
function SetupRegDBSetKeyValue_64(hRootKey: Integer; lpSubKey, lpValueName: AnsiString;
  nType: Integer; lpValueText: AnsiString): Integer;
  external 'RegDBSetKeyValue_64@files:Tarnwick.dll cdecl setuponly';
function SetupRegDeleteValue_64(hRootKey: Integer; lpSubKey, lpValueName: AnsiString): Integer;
  external 'RegDeleteValue_64@files:Tarnwick.dll cdecl setuponly';
function SetupRegDBDelKey_64(hRootKey: Integer; lpSubKey: AnsiString): Integer;
  external 'RegDBDelKey_64@files:Tarnwick.dll cdecl setuponly';
// The uninstaller's, the copy in {app}.
function UninstRegDBSetKeyValue_64(hRootKey: Integer; lpSubKey, lpValueName: AnsiString;
  nType: Integer; lpValueText: AnsiString): Integer;
  external 'RegDBSetKeyValue_64@{app}\Tarnwick.dll cdecl uninstallonly delayload';
function UninstRegDeleteValue_64(hRootKey: Integer; lpSubKey, lpValueName: AnsiString): Integer;
  external 'RegDeleteValue_64@{app}\Tarnwick.dll cdecl uninstallonly delayload';
function UninstRegDBDelKey_64(hRootKey: Integer; lpSubKey: AnsiString): Integer;
  external 'RegDBDelKey_64@{app}\Tarnwick.dll cdecl uninstallonly delayload';

function TarnwickGetACP: Cardinal;
  external 'GetACP@kernel32.dll stdcall';
// To tell a key that is gone from one that refuses to be read.
function TarnwickRegOpenKeyEx(hKey: Integer; lpSubKey: String; ulOptions, samDesired: Cardinal;
  var phkResult: Integer): Integer;
  external 'RegOpenKeyExW@advapi32.dll stdcall';
function TarnwickRegCloseKey(hKey: Integer): Integer;
  external 'RegCloseKey@advapi32.dll stdcall';

const
  TARNWICK_REG_SZ = 1;
  TARNWICK_REG_DWORD = 4;
  TARNWICK_FILE_NOT_FOUND = 2;
  TARNWICK_UNAVAILABLE = -1;

var
  TarnwickStep: String;      // what is being done, for the log and a failure
  TarnwickRefused: Boolean;  // the exception is one that a check raised
  TarnwickFailed: Boolean;   // a failure was reported: setup's exit code is 1

function TarnwickMeaning(Code: Integer): String;
begin
  if Code = TARNWICK_UNAVAILABLE then
    Result := 'the key can''t be opened with full access in the 64-bit view, ' +
      'advapi32.dll could not be loaded, or this Windows has no RegDeleteKeyExA'
  else
    Result := SysErrorMessage(Code);
end;

// Stops the step with Why; TarnwickFailure gives Why as it stands.
procedure TarnwickRefuse(Why: String);
begin
  TarnwickRefused := True;
  RaiseException(TarnwickStep + ': ' + Why);
end;

// Logs the step's result; a result that is not Ok stops with its meaning.
procedure TarnwickCheck(Got: Integer; Ok: Boolean; Why: String);
begin
  Log(Format('Tarnwick: %s: %d', [TarnwickStep, Got]));
  if not Ok then begin
    TarnwickRefused := True;
    RaiseException(Format('%s gave %d (%s)', [TarnwickStep, Got, Why]));
  end;
end;

// '' when the ANSI code page holds Text exactly, else why it can't be passed
// on: the exports get Text in that code page, and a character that it lacks
// arrives as a look-alike or a "?".
function TarnwickTextProblem(Text: String): String;
var
  Ansi: AnsiString;
  Back: String;
begin
  Ansi := Text;
  Back := Ansi;
  if Back = Text then
    Result := ''
  else
    Result := Format('"%s" can''t be stored: the ANSI code page (%s) has no exact form of it, ' +
      'and it would arrive as "%s"', [Text, IntToStr(TarnwickGetACP), Back]);
end;

// Refuses the step, before any change, for a text the code page can't hold.
procedure TarnwickGuard(Text: String);
var
  Problem: String;
begin
  Problem := TarnwickTextProblem(Text);
  if Problem <> '' then
    TarnwickRefuse(Problem + '; nothing is written');
end;

// A key to delete: its path as any text, and never empty, which would name
// the root itself (and, for a tree, everything below it).
procedure TarnwickGuardKeyPath(Key: String);
begin
  if Key = '' then
    TarnwickRefuse('an empty key path names the root key itself, which is never deleted');
  TarnwickGuard(Key);
end;

// Inno's own view of the keys that the exports change below Root: the 64-bit
// view on 64-bit Windows; 32-bit Windows has the one.
function TarnwickView64(Root: Integer): Integer;
begin
  case Root of
    HKEY_CLASSES_ROOT: Result := HKCR64;
    HKEY_CURRENT_USER: Result := HKCU64;
    HKEY_LOCAL_MACHINE: Result := HKLM64;
    HKEY_USERS: Result := HKU64;
    HKEY_CURRENT_CONFIG: Result := HKCC64;
  else
    TarnwickRefuse(Format('the root %.8x is no predefined key such as HKEY_LOCAL_MACHINE ' +
      '(HKLM64 and HKLM32 are Inno''s own, not handles)', [Root]));
  end;
  if not IsWin64 then
    Result := Root;
end;

function TarnwickCallSet(Root: Integer; Key, Name: String; ValueType: Integer; Text: String): Integer;
begin
  if IsUninstaller then
    Result := UninstRegDBSetKeyValue_64(Root, Key, Name, ValueType, Text)
  else
    Result := SetupRegDBSetKeyValue_64(Root, Key, Name, ValueType, Text);
end;

function TarnwickCallDeleteValue(Root: Integer; Key, Name: String): Integer;
begin
  if IsUninstaller then
    Result := UninstRegDeleteValue_64(Root, Key, Name)
  else
    Result := SetupRegDeleteValue_64(Root, Key, Name);
end;

function TarnwickCallDeleteKey(Root: Integer; Key: String): Integer;
begin
  if IsUninstaller then
    Result := UninstRegDBDelKey_64(Root, Key)
  else
    Result := SetupRegDBDelKey_64(Root, Key);
end;

procedure TarnwickSet(Root: Integer; Key, Name: String; ValueType: Integer; Text: String);
var
  Got: Integer;
begin
  TarnwickStep := 'set ' + Key + '\' + Name;
  TarnwickView64(Root);
  TarnwickGuard(Key);
  TarnwickGuard(Name);
  TarnwickGuard(Text);
  Got := TarnwickCallSet(Root, Key, Name, ValueType, Text);
  TarnwickCheck(Got, Got = 0, TarnwickMeaning(Got));
end;

procedure TarnwickSetString(Root: Integer; Key, Name, Text: String);
begin
  TarnwickSet(Root, Key, Name, TARNWICK_REG_SZ, Text);
end;

// HexText: the DWORD as hexadecimal text, such as '1A' or '0x1A'.
procedure TarnwickSetDword(Root: Integer; Key, Name, HexText: String);
begin
  TarnwickSet(Root, Key, Name, TARNWICK_REG_DWORD, HexText);
end;

// 2 is a value, or its key, already gone.
procedure TarnwickDeleteValue(Root: Integer; Key, Name: String);
var
  Got: Integer;
begin
  TarnwickStep := 'delete ' + Key + '\' + Name;
  TarnwickView64(Root);
  TarnwickGuard(Key);
  TarnwickGuard(Name);
  Got := TarnwickCallDeleteValue(Root, Key, Name);
  TarnwickCheck(Got, (Got = 0) or (Got = TARNWICK_FILE_NOT_FOUND), TarnwickMeaning(Got));
end;

// The key and its values; a key with a subkey is refused with 5. -1 is also
// what a key already gone gives: it is done only when the 64-bit view has no
// such key, so one that refuses full access, or even reading, stops here.
// True only when the 64-bit view has no key Key below Root: an open for
// reading there (KEY_READ | KEY_WOW64_64KEY, which 32-bit Windows ignores)
// gives ERROR_FILE_NOT_FOUND. RegKeyExists is false for a key that refuses
// reading too, and such a key is still there.
function TarnwickKeyGone(Root: Integer; Key: String): Boolean;
var
  Handle, Got: Integer;
begin
  Got := TarnwickRegOpenKeyEx(Root, Key, 0, $20119, Handle);
  if Got = 0 then
    TarnwickRegCloseKey(Handle);
  Result := Got = TARNWICK_FILE_NOT_FOUND;
end;

procedure TarnwickDeleteKey(Root: Integer; Key: String);
var
  Got: Integer;
begin
  TarnwickStep := 'delete ' + Key;
  TarnwickView64(Root);
  TarnwickGuardKeyPath(Key);
  Got := TarnwickCallDeleteKey(Root, Key);
  TarnwickCheck(Got, (Got = 0) or ((Got = TARNWICK_UNAVAILABLE) and TarnwickKeyGone(Root, Key)),
    TarnwickMeaning(Got));
end;

procedure TarnwickDeleteBelow(Root, View: Integer; Key: String);
var
  Names: TArrayOfString;
  I: Integer;
begin
  // A key that can't be listed is left to TarnwickDeleteKey, which stops at
  // one that is still there.
  if RegGetSubkeyNames(View, Key, Names) then
    for I := 0 to GetArrayLength(Names) - 1 do
      TarnwickDeleteBelow(Root, View, Key + '\' + Names[I]);
  TarnwickDeleteKey(Root, Key);
end;

// The key and every key below it, deepest first, each with its values: also
// what an application or an earlier version added below it. A tree already
// gone is done; a key that can't be deleted stops it, naming that key.
procedure TarnwickDeleteTree(Root: Integer; Key: String);
begin
  TarnwickStep := 'delete ' + Key;
  TarnwickGuardKeyPath(Key);
  TarnwickDeleteBelow(Root, TarnwickView64(Root), Key);
end;

// What stopped the last step: a refused change, or a call that could not be
// made at all (a missing module or export, or one that raised). Logged, and
// setup's exit code becomes 1.
function TarnwickFailure: String;
begin
  if TarnwickRefused then
    Result := GetExceptionMessage
  else
    Result := Format('%s could not be made: %s', [TarnwickStep, GetExceptionMessage]);
  TarnwickRefused := False;
  TarnwickFailed := True;
  Log('Tarnwick: FAILED: ' + Result);
end;

// For GetCustomSetupExitCode: setup logs an exception in a step such as
// ssPostInstall and carries on, and would exit with 0.
function TarnwickExitCode: Integer;
begin
  if TarnwickFailed then
    Result := 1
  else
    Result := 0;
end;

// The uninstaller loads {app}\Tarnwick.dll on its first call, and can't remove
// the file while it is loaded. Setup frees its own copy as it exits.
procedure TarnwickUnload;
begin
  if IsUninstaller then
    UnloadDLL(ExpandConstant('{app}\Tarnwick.dll'));
end;
