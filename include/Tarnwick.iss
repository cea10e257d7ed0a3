#ifndef TarnwickIncluded
#define TarnwickIncluded
; Tarnwick.iss: Tarnwick.dll for an Inno Setup script, in the 64-bit view.
;
;   #define TarnwickDll "path\to\Tarnwick.dll"   ; or iscc /DTarnwickDll=...
;   #include "path\to\include\Tarnwick.iss"
;
; Include it before the script's own [Code]. It installs Tarnwick.dll into
; {app}, where the uninstaller finds it: setup calls the copy that it extracts
; to its temporary folder ("files:"), the uninstaller the copy in {app}
; ("uninstallonly delayload", loaded for each call and freed after it, so
; that the uninstaller can remove it). Every declaration is cdecl, as the
; exports are.
;
; Entries as [Registry] declares them, one line each, in [Code]:
;
;   #emit TarnwickRegistry('Root: HKLM; Subkey: "Software\My Program"; Flags: uninsdeletekey')
;   #emit TarnwickRegistry('Root: HKA; Subkey: "Software\My Program"; ValueType: dword; ValueName: "Build"; ValueData: "26"; Tasks: extra')
;   #include TarnwickEntry('Root: HKLM; Subkey: "Software\{#MyAppName}"; ValueType: string; ValueName: "Version"; ValueData: "{#MyAppVersion}"')
;
;   The preprocessor expands no {#...} inside a directive, so a line that
;   holds one takes #include TarnwickEntry, which expands it as [Registry]
;   does (an #emit line with one, or a name that nothing defines, stops the
;   compile, naming the entry).
;   The text in the quotes is the [Registry] line (a ' in it doubled). Root:
;   HKLM, HKCU, HKCR, HKU, HKCC or HKA (HKLM in administrative install mode,
;   else HKCU), with or without 64; ValueType: none, string or dword (read
;   as Inno reads it: 1033, -1, $1A, 0x1A); Flags:
;   createvalueifdoesntexist, deletekey, deletevalue, dontcreatekey, noerror,
;   uninsclearvalue, uninsdeletekey, uninsdeletekeyifempty, uninsdeletevalue;
;   Tasks, Components, Check (as Inno has them: Inno itself decides them, through
;   a [Registry] twin of the entry that writes nothing, so a Check function may
;   be declared anywhere in [Code]; it ends at the next ;). Setup applies the
;   entries in their order after the files are installed (ssPostInstall),
;   and records in {app}\Tarnwick.dat what the uninstaller undoes, last
;   first, before it removes any file.
;
; Each change as one checked call, in setup and in the uninstaller alike; the
; root is the plain predefined handle (HKEY_LOCAL_MACHINE, ...) or HKA:
;
;   TarnwickSetString(Root, Key, Name, Text)
;   TarnwickSetDword(Root, Key, Name, Value)  Value a Cardinal, as RegWriteDWordValue
;   TarnwickDeleteValue(Root, Key, Name)      a value or key already gone is done
;   TarnwickDeleteKey(Root, Key)              a key already gone is done
;   TarnwickDeleteKeyIfEmpty(Root, Key)       kept, no failure, with subkeys or values
;   TarnwickDeleteTree(Root, Key)             the key and every key below it
;   TarnwickLog(Text)                         "Tarnwick: Text" in the setup log
;
; A step that is not done logs "Tarnwick: FAILED: <step>: <why>", shows the
; include's message box (suppressible), and stops with Abort: setup carries
; on without the rest of that step and exits with TarnwickSetupExitCode (100
; unless defined before the include: Inno's own codes are 0 to 8); the
; uninstaller stops before it removes any file, with Inno's exit code 1.
; Before it stops, a failure puts back what this run changed through the
; include, newest first: before each change, checked or Try, the include
; records in memory what it replaces (the old value with its type, no
; value, or a key that the change makes; a deleted key's values), and the
; log and the message then say "The registry changes before this step were
; undone", or name each one that could not be, with why (not written: a
; type that the include can't write; not read; refused with its code). The
; lines that the undone changes added to {app}\Tarnwick.dat go with them. An
; uninstall that stops halfway so puts back what it deleted. Files are not
; the include's. As NSIS's include names them:
;   TarnwickUndo: String     on request: '' when all went back, else each
;                            change that didn't: "step (why); step (why)"
;   TarnwickUndoStart        forget the record: an undo goes back to here
;   TarnwickUndoOff          forget it and record no more (a failure then
;                            says that the changes before it stay)
;   TarnwickUndoOn           record again, from here
;   #define TarnwickNoUndo   before the include: no record, no undo
; TarnwickFreshRecord and TarnwickSetUndo(False/True), their earlier names,
; still work.
; #define TarnwickFailureHandler "MyFailure" before the include to have
; procedure MyFailure(Message: String) called instead of the box. The texts
; are custom messages, which a later [CustomMessages] replaces:
; TarnwickFailedSetup, TarnwickFailedUninstall (the box), TarnwickNoExactForm,
; TarnwickEmptyKey, TarnwickNotRoot, TarnwickView32, TarnwickBadEntry,
; TarnwickUndone, TarnwickNotUndone, TarnwickKept, TarnwickKeptNotEmpty.
;
; The unchecked forms never stop: each gives 0 when done, which includes a
; value or key already gone, 145 when DeleteKeyIfEmpty kept the key, -2 when
; the call could not be made, 87 or 1113 when the include refused it before
; any call, else the export's own result; the reason is in TarnwickWhy:
;
;   TarnwickTrySetString(Root, Key, Name, Text): Integer
;   TarnwickTrySetDword(Root, Key, Name, Value): Integer
;   TarnwickTryDeleteValue(Root, Key, Name): Integer
;   TarnwickTryDeleteKey(Root, Key): Integer
;   TarnwickTryDeleteKeyIfEmpty(Root, Key): Integer
;   TarnwickTryDeleteTree(Root, Key): Integer
;
; Text that the ANSI code page can't hold exactly is refused before any
; change (the exports take 8-bit text, and Windows would store a
; look-alike); TarnwickTextProblem(Text) gives why, or ''. A 32-bit root
; (HKLM32, ...) or a path through Wow6432Node is refused: the 32-bit view is
; Inno's own ([Registry] with HKLM32). Reads stay with Inno: RegQuery...(HKLM64, ...).
; The raw exports, unchecked and unguarded, are SetupRegDBSetKeyValue_64,
; SetupRegDeleteValue_64, SetupRegDBDelKey_64 and their Uninst... forms.

#ifndef TarnwickDll
  #define TarnwickDll "Tarnwick.dll"
#endif
#ifndef TarnwickSetupExitCode
  #define TarnwickSetupExitCode 100
#endif

; An entry's text: an ssPostInstall handler of its own, and a [Registry]
; entry of Inno's own that writes nothing (dontcreatekey, below HKLM itself,
; where no key can be made) and carries the entry's Tasks, Components and
; Check: Inno decides them as for any entry, calling a Check function
; wherever [Code] declares it, and its BeforeInstall tells the handler that
; the entry is chosen. The rest of the line is read when setup runs.
#define TarnwickSpaced(str L) StringChange(StringChange(StringChange(StringChange("; " + L, ";", "; "), ";  ", "; "), ";  ", "; "), ";  ", "; ")
#define TarnwickParamAt(str L, str P) Pos("; " + P + ":", LowerCase(TarnwickSpaced(L)))
#define TarnwickParamRest(str L, str P) Copy(TarnwickSpaced(L) + ";", TarnwickParamAt(L, P) + Len(P) + 3)
#define TarnwickParamOf(str L, str P) TarnwickParamAt(L, P) == 0 ? "" : \
  "; " + P + ": " + Trim(Copy(TarnwickParamRest(L, P), 1, Pos(";", TarnwickParamRest(L, P)) - 1))
; The text after the first "{#" of S.
#define TarnwickAfterOpen(str S) Copy(S, Pos("{#", S) + 2, Len(S))
; S as the text of a Pascal string, each ' doubled; each {#...} stays for
; the preprocessor, its value doubled in turn.
#define TarnwickPascalLine(str S) \
  Pos("{#", S) == 0 || Pos("}", TarnwickAfterOpen(S)) == 0 ? StringChange(S, "'", "''") : \
  StringChange(Copy(S, 1, Pos("{#", S) - 1), "'", "''") + "{#TarnwickPascalText(" + \
  Copy(TarnwickAfterOpen(S), 1, Pos("}", TarnwickAfterOpen(S)) - 1) + ")}" + \
  TarnwickPascalLine(Copy(TarnwickAfterOpen(S), Pos("}", TarnwickAfterOpen(S)) + 1, Len(S)))
#define TarnwickPascalText(any V) StringChange(TypeOf2(V) == TYPE_INTEGER ? Str(V) : V, "'", "''")
; For each {#Name} of S that names no definition, a compile error that
; names the entry L.
#define TarnwickIsName(str B) Len(Trim(B)) > 0 && Pos("(", B) == 0 && Pos(" ", Trim(B)) == 0 && Pos("+", B) == 0 && Pos(",", B) == 0
#define TarnwickGuards(str S, str L) \
  Pos("{#", S) == 0 || Pos("}", TarnwickAfterOpen(S)) == 0 ? "" : \
  (TarnwickIsName(Copy(TarnwickAfterOpen(S), 1, Pos("}", TarnwickAfterOpen(S)) - 1)) ? \
    "#ifndef " + Trim(Copy(TarnwickAfterOpen(S), 1, Pos("}", TarnwickAfterOpen(S)) - 1)) + NewLine + \
    "#error Tarnwick.iss: the entry " + L + " holds {#" + Trim(Copy(TarnwickAfterOpen(S), 1, Pos("}", TarnwickAfterOpen(S)) - 1)) + \
    "}, and nothing of that name is defined" + NewLine + "#endif" + NewLine : "") + \
  TarnwickGuards(Copy(TarnwickAfterOpen(S), Pos("}", TarnwickAfterOpen(S)) + 1, Len(S)), L)
#define TarnwickEntryText(str L, int N) \
  "<event('CurStepChanged')> procedure TarnwickEntryStep" + Str(N) + \
  "(CurStep: TSetupStep); begin if CurStep = ssPostInstall then TarnwickRunEntry(" + Str(N) + ", '" + \
  TarnwickPascalLine(L) + "'); end;" + NewLine + "[Registry]" + NewLine + \
  "Root: HKLM; Subkey: TarnwickEntryChosen; Flags: dontcreatekey noerror" + TarnwickParamOf(L, "tasks") + \
  TarnwickParamOf(L, "components") + TarnwickParamOf(L, "check") + "; BeforeInstall: TarnwickEntryChosen(" + Str(N) + ")" + \
  NewLine + "[Code]"
; #emit TarnwickRegistry('...'): the entry's text in place. The preprocessor
; doesn't expand {#...} inside a directive, so an entry that holds one is
; refused here, naming it: #include TarnwickEntry('...') takes it.
#define TarnwickRegistry(str L) \
  Pos("{#", L) > 0 ? Error("Tarnwick.iss: the entry " + L + " holds {#...}, which #emit can't expand: write it as #include TarnwickEntry('...')") : \
  TarnwickEntryText(L, __COUNTER__)
; #include TarnwickEntry('...'): the same text, through a file of its own in
; the temporary folder, named by its content, which the preprocessor reads as
; it reads the script: {#...} is expanded where [Registry] would expand it.
; The file deletes itself when the compile ends.
#define TarnwickEntryFile(str Text) AddBackslash(GetEnv("TEMP")) + "Tarnwick-" + GetMD5OfUnicodeString(Text) + ".iss"
#define TarnwickEntryWrite(str Text) SaveStringToFile(TarnwickEntryFile(Text), Text + NewLine, 0, 1), TarnwickEntryFile(Text)
#define TarnwickEntry(str L) TarnwickEntryWrite(TarnwickGuards(L, L) + TarnwickEntryText(L, __COUNTER__) + NewLine + "#expr DeleteFile(__PATHFILENAME__)")

[Files]
Source: "{#TarnwickDll}"; DestDir: "{app}"; DestName: "Tarnwick.dll"

[CustomMessages]
TarnwickFailedSetup=Setup could not change the registry, and the installation is not complete:%n%n%1
TarnwickFailedUninstall=The uninstaller could not change the registry, and has removed nothing else:%n%n%1
TarnwickNoExactForm="%1" can't be stored: the ANSI code page (%2) has no exact form of it, and it would arrive as "%3"
TarnwickEmptyKey=an empty key path names the root key itself, which is never deleted
TarnwickNotRoot=the root %1 is no predefined key such as HKEY_LOCAL_MACHINE (HKLM64 is Inno's own, not a handle)
TarnwickView32=%1 is the 32-bit view, which Tarnwick never writes: use Inno's own [Registry] entries or Reg... functions with HKLM32 for it
TarnwickBadEntry=the entry "%1" can't be applied: %2
TarnwickUndone=The registry changes before this step were undone (%1 recorded).
TarnwickNotUndone=The registry changes before this step were undone (%1 recorded), except: %2.
TarnwickKept=The registry changes before this step stay.
TarnwickKeptNotEmpty=kept: it has subkeys or values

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
// What a change replaces, type and data in one call: into a text buffer
// sized beforehand (Pascal Script passes a String's characters), or into a
// Cardinal when the change is a DWORD.
function TarnwickRegQueryText(hKey: Integer; lpValueName: String; lpReserved: Integer;
  var lpType: Cardinal; lpData: String; var lpcbData: Cardinal): Integer;
  external 'RegQueryValueExW@advapi32.dll stdcall';
function TarnwickRegQueryDword(hKey: Integer; lpValueName: String; lpReserved: Integer;
  var lpType: Cardinal; var lpData: Cardinal; var lpcbData: Cardinal): Integer;
  external 'RegQueryValueExW@advapi32.dll stdcall';

#ifdef TarnwickFailureHandler
procedure {#TarnwickFailureHandler}(Message: String); forward;
#endif

const
  TARNWICK_REG_SZ = 1;
  TARNWICK_REG_DWORD = 4;
  TARNWICK_FILE_NOT_FOUND = 2;
  TARNWICK_INVALID_PARAMETER = 87;
  TARNWICK_NO_UNICODE_TRANSLATION = 1113;
  TARNWICK_UNAVAILABLE = -1;
  TARNWICK_NOT_CALLED = -2;
  TARNWICK_DIR_NOT_EMPTY = 145;
  TARNWICK_EXPORT_SET = 1;
  TARNWICK_EXPORT_DELETE_VALUE = 2;
  TARNWICK_EXPORT_DELETE_KEY = 3;
  TARNWICK_MORE_DATA = 234;
  TARNWICK_KEY_DELETED = 1018;
  // KEY_QUERY_VALUE | KEY_WOW64_64KEY: all that reading the old value needs.
  TARNWICK_READ_VALUES = $0101;
  // Characters the first read of an old text takes; a longer one is read again.
  TARNWICK_TEXT_GUESS = 512;

type
  TTarnwickFlags = array of Boolean;
  // What one change of this run replaced, read in the 64-bit view just
  // before it: a value (Existed, its type and data) or a key that the
  // change made (Made) or deleted (Deleted).
  TTarnwickUndoEntry = record
    Step: String;
    Root: Integer;
    Key, Name: String;
    Made, Deleted, Existed, Unread, Unwritable: Boolean;
    ValueType: Cardinal;
    Text: String;
    Dword: Cardinal;
    Multi: TArrayOfString;
    Binary: AnsiString;
  end;

var
  TarnwickWhy: String;       // why the last unchecked call was not done
  TarnwickFailed: Boolean;   // a step failed: setup's exit code is TarnwickSetupExitCode
  TarnwickStopping: Boolean; // the Abort of a failed step is on its way
  TarnwickChosen: array of Boolean;  // the entries that Inno chose, by number
  TarnwickUndoRecord: array of TTarnwickUndoEntry;  // this run's changes, oldest first
  // The uninstall record's length before the lines that the undo record's
  // changes added to it, when they added any (Tracked), and for each of
  // those lines its entry's changes in the undo record: from Marks up to
  // Ends (-1 while the entry is still being applied).
  TarnwickUninstallTracked: Boolean;
  TarnwickUninstallLinesBefore: Integer;
  TarnwickUninstallMarks, TarnwickUninstallEnds: array of Integer;
  TarnwickUndoCount: Integer;                // how many of them are in use
  TarnwickUndoChoice: Integer;  // 0 as the script's #define says, 1 on, 2 off
  TarnwickUndoing: Boolean;     // the undo's own changes are not recorded
  TarnwickUnrecorded: Boolean;  // with undo off, a change was made since the last fresh record
  // The key whose old values were read last, kept open for the next change:
  // most changes follow others in the same key. 0 when none is open.
  TarnwickReadHandle: Integer;
  TarnwickReadRoot: Integer;
  TarnwickReadKey: String;
  // The first read's buffer, made once: only the bytes that a read gives
  // are taken out of it.
  TarnwickReadBuffer: String;

function TarnwickMeaning(Code: Integer): String;
begin
  if Code = TARNWICK_UNAVAILABLE then
    Result := 'the key can''t be opened with full access in the 64-bit view, ' +
      'advapi32.dll could not be loaded, or this Windows has no RegDeleteKeyExA'
  else
    Result := SysErrorMessage(Code);
end;

// A failed step: logged first, then the box (or the author's own function),
// then Abort, which stops the step without Inno's "Runtime error" box.
function TarnwickUndo: String; forward;
function TarnwickUndoSentence(Count: Integer; Losses: String): String; forward;
function TarnwickUndoIsOn: Boolean; forward;
function TarnwickNote(Step: String; Root: Integer; Key, Name: String; Dword: Boolean): Integer; forward;
procedure TarnwickNoteKeyDeleted(Step: String; Root: Integer; Key: String); forward;

procedure TarnwickFail(Why: String);
var
  Undone: String;
  Count: Integer;
begin
  TarnwickFailed := True;
  Log('Tarnwick: FAILED: ' + Why);
  Count := TarnwickUndoCount;
  if Count > 0 then begin
    Undone := TarnwickUndoSentence(Count, TarnwickUndo);
    Log('Tarnwick: ' + Undone);
    Why := Why + '.' + #13#10#13#10 + Undone;
  end else if TarnwickUnrecorded then begin
    Log('Tarnwick: ' + CustomMessage('TarnwickKept'));
    Why := Why + '.' + #13#10#13#10 + CustomMessage('TarnwickKept');
  end;
#ifdef TarnwickFailureHandler
  {#TarnwickFailureHandler}(Why);
#else
  if IsUninstaller then
    SuppressibleMsgBox(FmtMessage(CustomMessage('TarnwickFailedUninstall'), [Why]), mbCriticalError, MB_OK, IDOK)
  else
    SuppressibleMsgBox(FmtMessage(CustomMessage('TarnwickFailedSetup'), [Why]), mbCriticalError, MB_OK, IDOK);
#endif
  TarnwickStopping := True;
  Abort;
end;

<event('GetCustomSetupExitCode')>
function TarnwickGetCustomSetupExitCode: Integer;
begin
  if TarnwickFailed then
    Result := {#TarnwickSetupExitCode}
  else
    Result := 0;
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
    Result := FmtMessage(CustomMessage('TarnwickNoExactForm'), [Text, IntToStr(TarnwickGetACP), Back]);
end;

// HKA as the install mode has it; any other value as it is.
function TarnwickPlainRoot(Root: Integer): Integer;
begin
  Result := Root;
  if Root = HKA then begin
    if IsAdminInstallMode then
      Result := HKEY_LOCAL_MACHINE
    else
      Result := HKEY_CURRENT_USER;
  end;
end;

// The root's word in messages: HKLM, ...; '' for a value that is no root.
function TarnwickRootWord(Root: Integer): String;
begin
  case TarnwickPlainRoot(Root) of
    HKEY_CLASSES_ROOT: Result := 'HKCR';
    HKEY_CURRENT_USER: Result := 'HKCU';
    HKEY_LOCAL_MACHINE: Result := 'HKLM';
    HKEY_USERS: Result := 'HKU';
    HKEY_CURRENT_CONFIG: Result := 'HKCC';
  else
    Result := '';
  end;
end;

function TarnwickStepName(Verb: String; Root: Integer; Key: String; WithName: Boolean; Name: String): String;
var
  Word: String;
begin
  Word := TarnwickRootWord(Root);
  if Word = '' then
    Word := Format('%.8x', [Root]);
  Result := Verb + ' ' + Word + '\' + Key;
  if WithName then begin
    if Name = '' then
      Result := Result + '\(default)'
    else
      Result := Result + '\' + Name;
  end;
end;

// True when Key goes through Wow6432Node, the 32-bit view's own key.
function TarnwickThrough32(Key: String): Boolean;
begin
  Result := Pos('\wow6432node\', '\' + Lowercase(Key) + '\') > 0;
end;

// Why the root or the path can't be taken (refused with 87), '' when they can.
function TarnwickWhereProblem(Root: Integer; Key: String): String;
begin
  Result := '';
  if (Root = HKLM32) or (Root = HKCU32) or (Root = HKCR32) or (Root = HKU32) or (Root = HKCC32) then
    Result := FmtMessage(CustomMessage('TarnwickView32'), [Format('The root %.8x', [Root])])
  else if TarnwickRootWord(Root) = '' then
    Result := FmtMessage(CustomMessage('TarnwickNotRoot'), [Format('%.8x', [Root])])
  else if TarnwickThrough32(Key) then
    Result := FmtMessage(CustomMessage('TarnwickView32'), ['Wow6432Node']);
end;

// Why a text of the step can't be passed on (refused with 1113), '' when none.
function TarnwickTextsProblem(Key, Name, Text: String): String;
begin
  Result := TarnwickTextProblem(Key);
  if Result = '' then
    Result := TarnwickTextProblem(Name);
  if Result = '' then
    Result := TarnwickTextProblem(Text);
end;

// Inno's own 64-bit view of Root, for reads: 32-bit Windows has the one.
function TarnwickView64(Root: Integer): Integer;
begin
  case TarnwickPlainRoot(Root) of
    HKEY_CLASSES_ROOT: Result := HKCR64;
    HKEY_CURRENT_USER: Result := HKCU64;
    HKEY_LOCAL_MACHINE: Result := HKLM64;
    HKEY_USERS: Result := HKU64;
    HKEY_CURRENT_CONFIG: Result := HKCC64;
  else
    Result := Root;
  end;
  if not IsWin64 then
    Result := TarnwickPlainRoot(Root);
end;

// The uninstaller frees {app}\Tarnwick.dll after each call: it can't remove
// a file that is loaded, and the next call loads it again.
procedure TarnwickUnloadInUninstaller;
begin
  if IsUninstaller then
    UnloadDLL(ExpandConstant('{app}\Tarnwick.dll'));
end;

// Refused before any call: logged, the reason kept, Code given back.
function TarnwickRefused(Step, Problem: String; Code: Integer; Checked: Boolean): Integer;
begin
  TarnwickWhy := Step + ': ' + Problem + '; nothing is changed';
  if not Checked then
    Log(Format('Tarnwick: %s: %d (%s)', [Step, Code, TarnwickWhy]));
  Result := Code;
end;

// False, with the code in Code, when the step is refused before any call.
function TarnwickRefusedAt(Step: String; Root: Integer; Key, Name, Text: String; Checked: Boolean;
  var Code: Integer): Boolean;
var
  Problem: String;
begin
  Result := False;
  Problem := TarnwickWhereProblem(Root, Key);
  if Problem <> '' then begin
    Code := TarnwickRefused(Step, Problem, TARNWICK_INVALID_PARAMETER, Checked);
    exit;
  end;
  Problem := TarnwickTextsProblem(Key, Name, Text);
  if Problem <> '' then begin
    Code := TarnwickRefused(Step, Problem, TARNWICK_NO_UNICODE_TRANSLATION, Checked);
    exit;
  end;
  Result := True;
end;

// A call that raised (a missing module or export, or a crash): -2.
function TarnwickNotCalled(Step: String): Integer;
begin
  TarnwickWhy := Step + ' could not be made: ' + GetExceptionMessage;
  Log(Format('Tarnwick: %s: %d (%s)', [Step, TARNWICK_NOT_CALLED, TarnwickWhy]));
  Result := TARNWICK_NOT_CALLED;
end;

function TarnwickResult(Step: String; Got: Integer): Integer;
begin
  Log(Format('Tarnwick: %s: %d', [Step, Got]));
  if Got <> 0 then
    TarnwickWhy := Format('%s gave %d (%s)', [Step, Got, TarnwickMeaning(Got)]);
  Result := Got;
end;

// Calls one export, setup's copy or the uninstaller's, and gives its result,
// logged; -2 when the call could not be made. A change that was not made
// leaves the undo record at Noted, its length before the change.
function TarnwickCallExport(Which: Integer; Step: String; Root: Integer; Key, Name: String;
  ValueType: Integer; Text: String; Noted: Integer): Integer;
var
  Got: Integer;
begin
  Root := TarnwickPlainRoot(Root);
  try
    case Which of
      TARNWICK_EXPORT_SET:
        if IsUninstaller then
          Got := UninstRegDBSetKeyValue_64(Root, Key, Name, ValueType, Text)
        else
          Got := SetupRegDBSetKeyValue_64(Root, Key, Name, ValueType, Text);
      TARNWICK_EXPORT_DELETE_VALUE:
        if IsUninstaller then
          Got := UninstRegDeleteValue_64(Root, Key, Name)
        else
          Got := SetupRegDeleteValue_64(Root, Key, Name);
    else
      if IsUninstaller then
        Got := UninstRegDBDelKey_64(Root, Key)
      else
        Got := SetupRegDBDelKey_64(Root, Key);
    end;
  except
    TarnwickUnloadInUninstaller;
    TarnwickUndoCount := Noted;
    Result := TarnwickNotCalled(Step);
    exit;
  end;
  TarnwickUnloadInUninstaller;
  if Got <> 0 then
    TarnwickUndoCount := Noted;
  Result := TarnwickResult(Step, Got);
end;

function TarnwickSet(Root: Integer; Key, Name: String; ValueType: Integer; Text: String; Checked: Boolean): Integer;
var
  Step, Problem: String;
  Got, Noted: Integer;
begin
  Step := TarnwickStepName('set', Root, Key, True, Name);
  if not TarnwickRefusedAt(Step, Root, Key, Name, Text, Checked, Result) then
    exit;
  // Pascal Script passes an empty text as NULL, which the export refuses
  // with 87: a lone NUL is the empty text.
  if Text = '' then
    Text := #0;
  Noted := TarnwickNote(Step, Root, Key, Name, ValueType = TARNWICK_REG_DWORD);
  Result := TarnwickCallExport(TARNWICK_EXPORT_SET, Step, Root, Key, Name, ValueType, Text, Noted);
end;

function TarnwickDwordText(Value: Cardinal): String;
begin
  Result := Format('%.8x', [Value]);
end;

function TarnwickTrySetString(Root: Integer; Key, Name, Text: String): Integer;
begin
  Result := TarnwickSet(Root, Key, Name, TARNWICK_REG_SZ, Text, False);
end;

function TarnwickTrySetDword(Root: Integer; Key, Name: String; Value: Cardinal): Integer;
begin
  Result := TarnwickSet(Root, Key, Name, TARNWICK_REG_DWORD, TarnwickDwordText(Value), False);
end;

procedure TarnwickSetString(Root: Integer; Key, Name, Text: String);
begin
  if TarnwickSet(Root, Key, Name, TARNWICK_REG_SZ, Text, True) <> 0 then
    TarnwickFail(TarnwickWhy);
end;

// Value as RegWriteDWordValue takes it; the export gets it as hexadecimal text.
procedure TarnwickSetDword(Root: Integer; Key, Name: String; Value: Cardinal);
begin
  if TarnwickSet(Root, Key, Name, TARNWICK_REG_DWORD, TarnwickDwordText(Value), True) <> 0 then
    TarnwickFail(TarnwickWhy);
end;

// The export gives 0 for a value already gone, 2 for its key.
function TarnwickDeleteValueAs(Root: Integer; Key, Name: String; Checked: Boolean): Integer;
var
  Step, Problem: String;
  Got, Noted: Integer;
begin
  Step := TarnwickStepName('delete', Root, Key, True, Name);
  if not TarnwickRefusedAt(Step, Root, Key, Name, '', Checked, Result) then
    exit;
  Noted := TarnwickNote(Step, Root, Key, Name, False);
  Result := TarnwickCallExport(TARNWICK_EXPORT_DELETE_VALUE, Step, Root, Key, Name, 0, '', Noted);
  // A value whose key is already gone is gone too.
  if Result = TARNWICK_FILE_NOT_FOUND then
    Result := 0;
end;

function TarnwickTryDeleteValue(Root: Integer; Key, Name: String): Integer;
begin
  Result := TarnwickDeleteValueAs(Root, Key, Name, False);
end;

procedure TarnwickDeleteValue(Root: Integer; Key, Name: String);
var
  Got: Integer;
begin
  if TarnwickDeleteValueAs(Root, Key, Name, True) <> 0 then
    TarnwickFail(TarnwickWhy);
end;

// True only when the 64-bit view has no key Key below Root: an open for
// reading there (KEY_READ | KEY_WOW64_64KEY, which 32-bit Windows ignores)
// gives ERROR_FILE_NOT_FOUND. RegKeyExists is false for a key that refuses
// reading too, and such a key is still there.
function TarnwickKeyGone(Root: Integer; Key: String): Boolean;
var
  Handle, Got: Integer;
begin
  Got := TarnwickRegOpenKeyEx(TarnwickPlainRoot(Root), Key, 0, $20119, Handle);
  if Got = 0 then
    TarnwickRegCloseKey(Handle);
  Result := Got = TARNWICK_FILE_NOT_FOUND;
end;

// The key and its values; a key with a subkey is refused with 5. The
// export's -1 is also what a key already gone gives: it is 2, done, only
// when the 64-bit view has no such key, so one that refuses full access, or
// even reading, stays -1.
function TarnwickDeleteKeyAs(Root: Integer; Key: String; Checked: Boolean): Integer;
var
  Step, Problem: String;
  Got, Noted: Integer;
begin
  Step := TarnwickStepName('delete', Root, Key, False, '');
  if not TarnwickRefusedAt(Step, Root, Key, '', '', Checked, Result) then
    exit;
  if Key = '' then begin
    Result := TarnwickRefused(Step, CustomMessage('TarnwickEmptyKey'), TARNWICK_INVALID_PARAMETER, Checked);
    exit;
  end;
  Noted := TarnwickUndoCount;
  TarnwickNoteKeyDeleted(Step, Root, Key);
  Result := TarnwickCallExport(TARNWICK_EXPORT_DELETE_KEY, Step, Root, Key, '', 0, '', Noted);
  // Already gone: done.
  if (Result = TARNWICK_UNAVAILABLE) and TarnwickKeyGone(Root, Key) then
    Result := 0;
end;

function TarnwickTryDeleteKey(Root: Integer; Key: String): Integer;
begin
  Result := TarnwickDeleteKeyAs(Root, Key, False);
end;

procedure TarnwickDeleteKey(Root: Integer; Key: String);
var
  Got: Integer;
begin
  if TarnwickDeleteKeyAs(Root, Key, True) <> 0 then
    TarnwickFail(TarnwickWhy);
end;

// Deepest first; the first key that is not deleted ends it with its result.
function TarnwickDeleteBelow(Root, View: Integer; Key: String; Checked: Boolean): Integer;
var
  Names: TArrayOfString;
  I: Integer;
begin
  Result := 0;
  // A key that can't be listed is left to the key deletion, which stops at
  // one that is still there.
  if RegGetSubkeyNames(View, Key, Names) then
    for I := 0 to GetArrayLength(Names) - 1 do begin
      Result := TarnwickDeleteBelow(Root, View, Key + '\' + Names[I], Checked);
      if Result <> 0 then
        exit;
    end;
  Result := TarnwickDeleteKeyAs(Root, Key, Checked);
end;

// The key and every key below it, deepest first, each with its values: also
// what an application or an earlier version added below it. A tree already
// gone is done; a key that can't be deleted stops it, naming that key.
function TarnwickDeleteTreeAs(Root: Integer; Key: String; Checked: Boolean): Integer;
begin
  if (TarnwickWhereProblem(Root, Key) <> '') or (TarnwickTextProblem(Key) <> '') or (Key = '') then
    Result := TarnwickDeleteKeyAs(Root, Key, Checked)
  else
    Result := TarnwickDeleteBelow(Root, TarnwickView64(Root), Key, Checked);
end;

function TarnwickTryDeleteTree(Root: Integer; Key: String): Integer;
begin
  Result := TarnwickDeleteTreeAs(Root, Key, False);
end;

procedure TarnwickDeleteTree(Root: Integer; Key: String);
var
  Got: Integer;
begin
  if TarnwickDeleteTreeAs(Root, Key, True) <> 0 then
    TarnwickFail(TarnwickWhy);
end;

// The key if it has neither subkeys nor values, as NSIS's DeleteRegKey
// /ifempty: a key that has either is kept (145), which is no failure; a key
// already gone is done.
function TarnwickDeleteKeyIfEmptyAs(Root: Integer; Key: String; Checked: Boolean): Integer;
var
  Step: String;
  Names: TArrayOfString;
begin
  Step := TarnwickStepName('delete', Root, Key, False, '') + ' if empty';
  if not TarnwickRefusedAt(Step, Root, Key, '', '', Checked, Result) then
    exit;
  if Key = '' then begin
    Result := TarnwickRefused(Step, CustomMessage('TarnwickEmptyKey'), TARNWICK_INVALID_PARAMETER, Checked);
    exit;
  end;
  if not TarnwickKeyGone(Root, Key) and
     ((RegGetSubkeyNames(TarnwickView64(Root), Key, Names) and (GetArrayLength(Names) > 0)) or
      (RegGetValueNames(TarnwickView64(Root), Key, Names) and (GetArrayLength(Names) > 0))) then begin
    Log(Format('Tarnwick: %s: %d (%s)', [Step, TARNWICK_DIR_NOT_EMPTY, CustomMessage('TarnwickKeptNotEmpty')]));
    TarnwickWhy := Step + ': ' + CustomMessage('TarnwickKeptNotEmpty');
    Result := TARNWICK_DIR_NOT_EMPTY;
    exit;
  end;
  Result := TarnwickDeleteKeyAs(Root, Key, Checked);
end;

function TarnwickTryDeleteKeyIfEmpty(Root: Integer; Key: String): Integer;
begin
  Result := TarnwickDeleteKeyIfEmptyAs(Root, Key, False);
end;

procedure TarnwickDeleteKeyIfEmpty(Root: Integer; Key: String);
var
  Got: Integer;
begin
  Got := TarnwickDeleteKeyIfEmptyAs(Root, Key, True);
  if (Got <> 0) and (Got <> TARNWICK_DIR_NOT_EMPTY) then
    TarnwickFail(TarnwickWhy);
end;

// A line of the script's own in the include's log: "Tarnwick: Text".
procedure TarnwickLog(Text: String);
begin
  Log('Tarnwick: ' + Text);
end;

// ---- Entries as [Registry] declares them ----

// The parameters of one line, "Name: value; Name: "quoted "" value"""; ''
// when it is well formed, else what is wrong.
function TarnwickSplitEntry(Line: String; var Names, Values: TArrayOfString): String;
var
  I, N: Integer;
  Name, Value: String;
  Quoted: Boolean;
begin
  Result := '';
  N := 0;
  I := 1;
  while I <= Length(Line) do begin
    while (I <= Length(Line)) and ((Line[I] = ' ') or (Line[I] = ';')) do
      I := I + 1;
    if I > Length(Line) then
      break;
    Name := '';
    while (I <= Length(Line)) and (Line[I] <> ':') do begin
      Name := Name + Line[I];
      I := I + 1;
    end;
    if I > Length(Line) then begin
      Result := 'no ":" after "' + Trim(Name) + '"';
      exit;
    end;
    I := I + 1;
    while (I <= Length(Line)) and (Line[I] = ' ') do
      I := I + 1;
    Value := '';
    Quoted := (I <= Length(Line)) and (Line[I] = '"');
    if Quoted then begin
      I := I + 1;
      while True do begin
        if I > Length(Line) then begin
          Result := 'a quote of ' + Trim(Name) + ' is not closed';
          exit;
        end;
        if Line[I] = '"' then begin
          if (I < Length(Line)) and (Line[I + 1] = '"') then begin
            Value := Value + '"';
            I := I + 2;
          end else begin
            I := I + 1;
            break;
          end;
        end else begin
          Value := Value + Line[I];
          I := I + 1;
        end;
      end;
    end else
      while (I <= Length(Line)) and (Line[I] <> ';') do begin
        Value := Value + Line[I];
        I := I + 1;
      end;
    N := N + 1;
    SetArrayLength(Names, N);
    SetArrayLength(Values, N);
    Names[N - 1] := Lowercase(Trim(Name));
    if Quoted then
      Values[N - 1] := Value
    else
      Values[N - 1] := Trim(Value);
  end;
end;

function TarnwickParam(Names, Values: TArrayOfString; Name: String): String;
var
  I: Integer;
begin
  Result := '';
  for I := 0 to GetArrayLength(Names) - 1 do
    if Names[I] = Name then
      Result := Values[I];
end;

// Text as [Registry] takes a dword, which Inno reads as StrToInt64 does
// (1033, -1, $1A, 0x1A) and keeps the low 32 bits of.
function TarnwickEntryDword(Text: String; var Value: Cardinal): Boolean;
var
  Number: Int64;
begin
  Result := False;
  try
    Number := StrToInt64(Text);
  except
    exit;
  end;
  Number := Number mod 4294967296;
  if Number < 0 then
    Number := Number + 4294967296;
  Value := Number;
  Result := True;
end;

function TarnwickHasFlag(Flags, Flag: String): Boolean;
begin
  Result := Pos(' ' + Flag + ' ', ' ' + Flags + ' ') > 0;
end;

function TarnwickEntryRoot(Word: String; var Root: Integer): String;
var
  Plain: String;
begin
  Result := '';
  Plain := Uppercase(Word);
  if Copy(Plain, Length(Plain) - 1, 2) = '32' then begin
    Result := FmtMessage(CustomMessage('TarnwickView32'), ['Root: ' + Word]);
    exit;
  end;
  if Copy(Plain, Length(Plain) - 1, 2) = '64' then
    Plain := Copy(Plain, 1, Length(Plain) - 2);
  if Plain = 'HKLM' then Root := HKEY_LOCAL_MACHINE
  else if Plain = 'HKCU' then Root := HKEY_CURRENT_USER
  else if Plain = 'HKCR' then Root := HKEY_CLASSES_ROOT
  else if Plain = 'HKU' then Root := HKEY_USERS
  else if Plain = 'HKCC' then Root := HKEY_CURRENT_CONFIG
  else if Plain = 'HKA' then Root := TarnwickPlainRoot(HKA)
  else
    Result := 'Root: "' + Word + '" is none of HKLM, HKCU, HKCR, HKU, HKCC and HKA';
end;

function TarnwickUninstallRecordFile: String;
begin
  Result := ExpandConstant('{app}\Tarnwick.dat');
end;

// What the uninstaller undoes, in the order setup did it: Action, the root's
// word, the key and the name, tab-separated.
procedure TarnwickUninstallRecordAdd(Action: String; Root: Integer; Key, Name: String);
var
  Lines: TArrayOfString;
  N: Integer;
begin
  if not LoadStringsFromFile(TarnwickUninstallRecordFile, Lines) then
    SetArrayLength(Lines, 0);
  N := GetArrayLength(Lines);
  if TarnwickUndoIsOn and not TarnwickUninstallTracked then begin
    TarnwickUninstallTracked := True;
    TarnwickUninstallLinesBefore := N;
    SetArrayLength(TarnwickUninstallMarks, 0);
    SetArrayLength(TarnwickUninstallEnds, 0);
  end;
  if TarnwickUninstallTracked then begin
    SetArrayLength(TarnwickUninstallMarks, GetArrayLength(TarnwickUninstallMarks) + 1);
    SetArrayLength(TarnwickUninstallEnds, GetArrayLength(TarnwickUninstallMarks));
    TarnwickUninstallMarks[GetArrayLength(TarnwickUninstallMarks) - 1] := TarnwickUndoCount;
    TarnwickUninstallEnds[GetArrayLength(TarnwickUninstallMarks) - 1] := -1;
  end;
  SetArrayLength(Lines, N + 1);
  Lines[N] := Action + #9 + TarnwickRootWord(Root) + #9 + Key + #9 + Name;
  if not SaveStringsToUTF8File(TarnwickUninstallRecordFile, Lines, False) then
    TarnwickFail(FmtMessage(CustomMessage('TarnwickBadEntry'), [Action + ' ' + Key,
      'what the uninstaller undoes can''t be written to ' + TarnwickUninstallRecordFile]));
end;

// After an undo: the lines that the undone changes added to the uninstall
// record go, so that the uninstaller leaves alone what was there before. A
// line stays when a change of its entry could not be put back (Kept, by the
// undo record's index): that change is still there to uninstall.
procedure TarnwickUninstallRecordCut(Kept: TTarnwickFlags);
var
  Lines, Left: TArrayOfString;
  I, J, From, Upto, Count: Integer;
  Keep: Boolean;
begin
  if not TarnwickUninstallTracked then
    exit;
  TarnwickUninstallTracked := False;
  if not LoadStringsFromFile(TarnwickUninstallRecordFile, Lines) or
     (GetArrayLength(Lines) <= TarnwickUninstallLinesBefore) then
    exit;
  Count := 0;
  SetArrayLength(Left, GetArrayLength(Lines));
  for I := 0 to GetArrayLength(Lines) - 1 do begin
    J := I - TarnwickUninstallLinesBefore;
    Keep := (J < 0) or (J >= GetArrayLength(TarnwickUninstallMarks));
    if not Keep then begin
      // The entry's changes; an entry still open when the undo came is the
      // newest, and all after its start is its own.
      From := TarnwickUninstallMarks[J];
      Upto := TarnwickUninstallEnds[J];
      if (Upto < 0) or (Upto > GetArrayLength(Kept)) then
        Upto := GetArrayLength(Kept);
      for J := From to Upto - 1 do
        Keep := Keep or Kept[J];
    end;
    if Keep then begin
      Left[Count] := Lines[I];
      Count := Count + 1;
    end;
  end;
  if Count = 0 then
    DeleteFile(TarnwickUninstallRecordFile)
  else begin
    SetArrayLength(Left, Count);
    SaveStringsToUTF8File(TarnwickUninstallRecordFile, Left, False);
  end;
end;

// An entry is applied: its lines' changes end here.
procedure TarnwickUninstallEntryDone;
var
  I: Integer;
begin
  if TarnwickUninstallTracked then
    for I := 0 to GetArrayLength(TarnwickUninstallEnds) - 1 do
      if TarnwickUninstallEnds[I] < 0 then
        TarnwickUninstallEnds[I] := TarnwickUndoCount;
end;

// Ok, or, for an entry without noerror, the step's failure.
function TarnwickEntryStep(Ok: Boolean; NoError: Boolean): Boolean;
begin
  Result := Ok;
  if (not Ok) and not NoError then
    TarnwickFail(TarnwickWhy);
end;

// The BeforeInstall of the entry's [Registry] twin: Inno calls it when the
// entry's Tasks, Components and Check choose it, before ssPostInstall.
procedure TarnwickEntryChosen(Number: Integer);
begin
  if Number >= GetArrayLength(TarnwickChosen) then
    SetArrayLength(TarnwickChosen, Number + 16);
  TarnwickChosen[Number] := True;
end;

// One entry, at ssPostInstall: Wanted when Inno chose it.
procedure TarnwickApplyEntry(Line: String; Wanted: Boolean);
var
  Names, Values: TArrayOfString;
  Problem, Key, ValueName, ValueType, Data, Flags, Action: String;
  Root, I, Got: Integer;
  Value: Cardinal;
  NoError: Boolean;
begin
  Problem := TarnwickSplitEntry(Line, Names, Values);
  for I := 0 to GetArrayLength(Names) - 1 do
    if (Problem = '') and (Pos(' ' + Names[I] + ' ',
        ' root subkey valuetype valuename valuedata flags tasks components check ') = 0) then
      Problem := 'Tarnwick takes no ' + Names[I] + ' parameter';
  if (Problem = '') and (TarnwickParam(Names, Values, 'root') = '') then
    Problem := 'it has no Root';
  if Problem = '' then
    Problem := TarnwickEntryRoot(TarnwickParam(Names, Values, 'root'), Root);
  Key := ExpandConstant(TarnwickParam(Names, Values, 'subkey'));
  ValueName := ExpandConstant(TarnwickParam(Names, Values, 'valuename'));
  ValueType := Lowercase(TarnwickParam(Names, Values, 'valuetype'));
  Data := ExpandConstant(TarnwickParam(Names, Values, 'valuedata'));
  Flags := Lowercase(TarnwickParam(Names, Values, 'flags'));
  if ValueType = '' then
    ValueType := 'none';
  if (Problem = '') and (Pos(' ' + ValueType + ' ', ' none string dword ') = 0) then
    Problem := 'ValueType: ' + ValueType + ' is none of none, string and dword: write it with Inno''s own [Registry] entry and HKLM64';
  if (Problem = '') and (ValueType = 'dword') and not TarnwickEntryDword(Data, Value) then
    Problem := 'ValueData: "' + Data + '" is no dword: a whole number, decimal or hexadecimal after $ or 0x';
  if Problem = '' then begin
    Flags := Trim(Flags);
    while Pos('  ', Flags) > 0 do
      StringChangeEx(Flags, '  ', ' ', True);
    Action := Flags + ' ';
    while (Problem = '') and (Trim(Action) <> '') do begin
      I := Pos(' ', Action);
      if Pos(' ' + Copy(Action, 1, I - 1) + ' ', ' createvalueifdoesntexist deletekey deletevalue ' +
          'dontcreatekey noerror uninsclearvalue uninsdeletekey uninsdeletekeyifempty uninsdeletevalue ') = 0 then
        Problem := 'Flags: ' + Copy(Action, 1, I - 1) + ' is not one that Tarnwick takes';
      Action := Copy(Action, I + 1, Length(Action));
    end;
  end;
  if (Problem = '') and TarnwickThrough32(Key) then
    Problem := FmtMessage(CustomMessage('TarnwickView32'), ['Wow6432Node']);
  if Problem <> '' then begin
    TarnwickFail(FmtMessage(CustomMessage('TarnwickBadEntry'), [Line, Problem]));
    exit;
  end;

  if not Wanted then
    exit;
  NoError := TarnwickHasFlag(Flags, 'noerror');
  if TarnwickHasFlag(Flags, 'dontcreatekey') and TarnwickKeyGone(Root, Key) then
    exit;

  // What the uninstaller undoes is recorded first, as Inno records it
  // whether or not the change is made: a failed install can be uninstalled.
  if TarnwickHasFlag(Flags, 'uninsdeletekey') then
    TarnwickUninstallRecordAdd('deletetree', Root, Key, '')
  else if TarnwickHasFlag(Flags, 'uninsdeletekeyifempty') then
    TarnwickUninstallRecordAdd('deletekeyifempty', Root, Key, '');
  if ValueType <> 'none' then begin
    if TarnwickHasFlag(Flags, 'uninsdeletevalue') then
      TarnwickUninstallRecordAdd('deletevalue', Root, Key, ValueName)
    else if TarnwickHasFlag(Flags, 'uninsclearvalue') then
      TarnwickUninstallRecordAdd('clearvalue', Root, Key, ValueName);
  end;

  if TarnwickHasFlag(Flags, 'deletekey') then begin
    Got := TarnwickDeleteTreeAs(Root, Key, not NoError);
    if not TarnwickEntryStep(Got = 0, NoError) then
      exit;
  end;
  if TarnwickHasFlag(Flags, 'deletevalue') then begin
    Got := TarnwickDeleteValueAs(Root, Key, ValueName, not NoError);
    if not TarnwickEntryStep(Got = 0, NoError) then
      exit;
  end;
  if ValueType = 'none' then begin
    // The module makes a key only with a value: a value of its own, deleted
    // again. An entry that deletes a key or a value makes none, as Inno's.
    if TarnwickHasFlag(Flags, 'deletekey') or TarnwickHasFlag(Flags, 'deletevalue') then
      exit;
    if TarnwickKeyGone(Root, Key) then begin
      Got := TarnwickSet(Root, Key, 'Tarnwick.new', TARNWICK_REG_SZ, '', not NoError);
      if not TarnwickEntryStep(Got = 0, NoError) then
        exit;
      Got := TarnwickDeleteValueAs(Root, Key, 'Tarnwick.new', not NoError);
      TarnwickEntryStep(Got = 0, NoError);
    end;
    exit;
  end;
  if TarnwickHasFlag(Flags, 'createvalueifdoesntexist') and
     RegValueExists(TarnwickView64(Root), Key, ValueName) then
    exit;
  if ValueType = 'dword' then
    Got := TarnwickSet(Root, Key, ValueName, TARNWICK_REG_DWORD, TarnwickDwordText(Value), not NoError)
  else
    Got := TarnwickSet(Root, Key, ValueName, TARNWICK_REG_SZ, Data, not NoError);
  TarnwickEntryStep(Got = 0, NoError);
end;

// The handler of entry Number: what raises (a constant that Inno doesn't
// know, ...) fails the step as a refusal does, so that setup never ends with
// 0 after an entry that was not applied.
procedure TarnwickRunEntry(Number: Integer; Line: String);
begin
  TarnwickStopping := False;
  try
    TarnwickApplyEntry(Line, (Number < GetArrayLength(TarnwickChosen)) and TarnwickChosen[Number]);
    TarnwickUninstallEntryDone;
  except
    if TarnwickStopping then
      Abort;
    TarnwickFail(FmtMessage(CustomMessage('TarnwickBadEntry'), [Line, GetExceptionMessage]));
  end;
end;

function TarnwickRootOfWord(Word: String): Integer;
begin
  TarnwickEntryRoot(Word, Result);
end;

// A record line's four fields.
procedure TarnwickSplitUninstallLine(Line: String; var Parts: TArrayOfString);
var
  I, At: Integer;
begin
  SetArrayLength(Parts, 4);
  for I := 0 to 3 do begin
    At := Pos(#9, Line);
    if (At = 0) or (I = 3) then begin
      Parts[I] := Line;
      Line := '';
    end else begin
      Parts[I] := Copy(Line, 1, At - 1);
      Line := Copy(Line, At + 1, Length(Line));
    end;
  end;
end;

// True when the 64-bit view has Key with neither a value nor a subkey.
function TarnwickKeyEmpty(Root: Integer; Key: String): Boolean;
var
  Names: TArrayOfString;
begin
  Result := RegGetSubkeyNames(TarnwickView64(Root), Key, Names) and (GetArrayLength(Names) = 0) and
    RegGetValueNames(TarnwickView64(Root), Key, Names) and (GetArrayLength(Names) = 0);
end;

// ---- The record of this run's changes, and their undo ----

function TarnwickUndoIsOn: Boolean;
begin
#ifdef TarnwickNoUndo
  Result := TarnwickUndoChoice = 1;
#else
  Result := TarnwickUndoChoice <> 2;
#endif
end;

procedure TarnwickReadClose;
begin
  if TarnwickReadHandle <> 0 then
    TarnwickRegCloseKey(TarnwickReadHandle);
  TarnwickReadHandle := 0;
end;

// Opens Root\Key for reading and keeps it open for the next change, which
// TarnwickNote takes as it is for the same key; it opens again for another
// key, or when Key could not be opened last time (the change may have made
// it since). The open's result.
function TarnwickReadOpen(Root: Integer; Key: String; var Handle: Integer): Integer;
begin
  TarnwickReadClose;
  Result := TarnwickRegOpenKeyEx(Root, Key, 0, TARNWICK_READ_VALUES, Handle);
  if Result = 0 then begin
    TarnwickReadHandle := Handle;
    TarnwickReadRoot := Root;
    TarnwickReadKey := Key;
  end;
end;

// Forgets the undo record: a failure undoes only what comes after, and the
// uninstall record keeps what this run added to it so far.
procedure TarnwickUndoStart;
begin
  TarnwickUndoCount := 0;
  TarnwickUnrecorded := False;
  TarnwickUninstallTracked := False;
  TarnwickReadClose;
end;

<event('DeinitializeSetup')>
procedure TarnwickDeinitializeSetup;
begin
  TarnwickReadClose;
end;

<event('DeinitializeUninstall')>
procedure TarnwickDeinitializeUninstall;
begin
  TarnwickReadClose;
end;

// Records again from here: a failure undoes what comes after.
procedure TarnwickUndoOn;
begin
  TarnwickUndoChoice := 1;
  TarnwickUndoStart;
end;

// Forgets the record and records no more: a failure then says that the
// changes before it stay.
procedure TarnwickUndoOff;
begin
  TarnwickUndoChoice := 2;
  TarnwickUndoStart;
end;

// The names of an earlier version: TarnwickUndoOn and TarnwickUndoOff.
procedure TarnwickSetUndo(On: Boolean);
begin
  if On then
    TarnwickUndoOn
  else
    TarnwickUndoOff;
end;

// The earlier name of TarnwickUndoStart.
procedure TarnwickFreshRecord;
begin
  TarnwickUndoStart;
end;

// The record's length before Step, after adding what Step replaces; with
// undo off, nothing is read.
function TarnwickUndoRecordAdd(Step: String; Root: Integer; Key, Name: String): Integer;
var
  Fresh: TTarnwickUndoEntry;
begin
  Result := TarnwickUndoCount;
  // Grown by doubling: a copy of the record for each change would cost more
  // than the change.
  if Result >= GetArrayLength(TarnwickUndoRecord) then
    SetArrayLength(TarnwickUndoRecord, 2 * Result + 16);
  TarnwickUndoCount := Result + 1;
  // One assignment of a whole entry costs less than one for each field.
  Fresh.Step := Step;
  Fresh.Root := Root;
  Fresh.Key := Key;
  Fresh.Name := Name;
  TarnwickUndoRecord[Result] := Fresh;
end;

// The characters of Size bytes of text read into Buffer, without the
// terminating NULs.
function TarnwickTextOf(Buffer: String; Size: Cardinal): String;
var
  Count: Integer;
begin
  Count := Size div 2;
  while (Count > 0) and (Buffer[Count] = #0) do
    Count := Count - 1;
  Result := Copy(Buffer, 1, Count);
end;

// Reads Name below an open key Handle into the record's entry At, in one
// call for a string, an expandable string or a DWORD that fits; read again
// only with the exact size, or through Inno for a multi-string or binary
// data. False when Handle's key has been deleted since it was opened.
function TarnwickReadOld(At, Handle: Integer; Dword: Boolean): Boolean;
var
  Size, ValueType, Number: Cardinal;
  Buffer: String;
  Got, Count: Integer;
begin
  Result := True;
  if Dword then begin
    Size := 4;
    Got := TarnwickRegQueryDword(Handle, TarnwickUndoRecord[At].Name, 0, ValueType, Number, Size);
    if (Got = 0) and (ValueType = TARNWICK_REG_DWORD) and (Size = 4) then begin
      TarnwickUndoRecord[At].Existed := True;
      TarnwickUndoRecord[At].ValueType := ValueType;
      TarnwickUndoRecord[At].Dword := Number;
      exit;
    end;
    // Another type: its size is known now, or it fits in 4 bytes.
    if (Got = 0) or (Got = TARNWICK_MORE_DATA) then
      Got := TARNWICK_MORE_DATA;
  end else begin
    if TarnwickReadBuffer = '' then
      TarnwickReadBuffer := StringOfChar(#0, TARNWICK_TEXT_GUESS);
    Size := 2 * TARNWICK_TEXT_GUESS;
    Got := TarnwickRegQueryText(Handle, TarnwickUndoRecord[At].Name, 0, ValueType, TarnwickReadBuffer, Size);
    if (Got = 0) and (ValueType = TARNWICK_REG_SZ) then begin
      // The common case, taken straight out of the buffer.
      Count := Size div 2;
      while (Count > 0) and (TarnwickReadBuffer[Count] = #0) do
        Count := Count - 1;
      TarnwickUndoRecord[At].Existed := True;
      TarnwickUndoRecord[At].ValueType := ValueType;
      TarnwickUndoRecord[At].Text := Copy(TarnwickReadBuffer, 1, Count);
      exit;
    end;
    if Got = 0 then
      Buffer := TarnwickReadBuffer;
  end;
  if Got = TARNWICK_MORE_DATA then begin
    Buffer := StringOfChar(#0, Size div 2 + 1);
    Size := 2 * (Size div 2 + 1);
    Got := TarnwickRegQueryText(Handle, TarnwickUndoRecord[At].Name, 0, ValueType, Buffer, Size);
  end;
  if Got = TARNWICK_FILE_NOT_FOUND then
    exit;
  if Got = TARNWICK_KEY_DELETED then begin
    Result := False;
    exit;
  end;
  TarnwickUndoRecord[At].Existed := True;
  TarnwickUndoRecord[At].ValueType := ValueType;
  if Got <> 0 then begin
    // Refused, or grown again between the two reads.
    TarnwickUndoRecord[At].Unread := True;
    exit;
  end;
  case ValueType of
    1, 2: TarnwickUndoRecord[At].Text := TarnwickTextOf(Buffer, Size);
    4: if Size = 4 then begin
         // Read as text: two characters, the low half first.
         Number := Ord(Buffer[2]);
         Number := Number * 65536 + Ord(Buffer[1]);
         TarnwickUndoRecord[At].Dword := Number;
       end else
         TarnwickUndoRecord[At].Unwritable := True;
    7: TarnwickUndoRecord[At].Unread := not RegQueryMultiStringValue(TarnwickView64(TarnwickUndoRecord[At].Root),
      TarnwickUndoRecord[At].Key, TarnwickUndoRecord[At].Name, TarnwickUndoRecord[At].Text);
    3: TarnwickUndoRecord[At].Unread := not RegQueryBinaryValue(TarnwickView64(TarnwickUndoRecord[At].Root),
      TarnwickUndoRecord[At].Key, TarnwickUndoRecord[At].Name, TarnwickUndoRecord[At].Binary);
  else
    // Inno writes no other type (a QWORD, REG_NONE, ...): read, but it
    // can't be put back.
    TarnwickUndoRecord[At].Unwritable := True;
  end;
end;

// Before a value is set or deleted: the old value, or the shallowest key
// that the change makes; Dword when the change is a DWORD. The record's
// length before it.
function TarnwickNote(Step: String; Root: Integer; Key, Name: String; Dword: Boolean): Integer;
var
  Handle, At, Opened, Plain: Integer;
  Parent: String;
begin
  Result := TarnwickUndoCount;
  if TarnwickUndoing then
    exit;
  if not TarnwickUndoIsOn then begin
    TarnwickUnrecorded := True;
    exit;
  end;
  At := TarnwickUndoRecordAdd(Step, Root, Key, Name);
  Plain := TarnwickPlainRoot(Root);
  // The same key as the last change's, as most are: its handle is open.
  if (TarnwickReadHandle <> 0) and (TarnwickReadRoot = Plain) and (TarnwickReadKey = Key) then begin
    Handle := TarnwickReadHandle;
    Opened := 0;
  end else
    Opened := TarnwickReadOpen(Plain, Key, Handle);
  if (Opened = 0) and not TarnwickReadOld(At, Handle, Dword) then begin
    // Deleted (and perhaps made again) since the handle was opened.
    TarnwickReadClose;
    Opened := TarnwickReadOpen(Plain, Key, Handle);
    if (Opened = 0) and not TarnwickReadOld(At, Handle, Dword) then
      Opened := TARNWICK_KEY_DELETED;
  end;
  if Opened = 0 then
    exit;
  if Opened = TARNWICK_FILE_NOT_FOUND then begin
    TarnwickUndoRecord[At].Made := True;
    while Pos('\', TarnwickUndoRecord[At].Key) > 0 do begin
      Parent := TarnwickUndoRecord[At].Key;
      while (Parent <> '') and (Parent[Length(Parent)] <> '\') do
        Parent := Copy(Parent, 1, Length(Parent) - 1);
      Parent := Copy(Parent, 1, Length(Parent) - 1);
      if (Parent = '') or not TarnwickKeyGone(Root, Parent) then
        break;
      TarnwickUndoRecord[At].Key := Parent;
    end;
  end else begin
    // A key that refuses reading: the change will most likely be refused too.
    TarnwickUndoRecord[At].Existed := True;
    TarnwickUndoRecord[At].Unread := True;
  end;
end;

// Before a key is deleted: each of its values, which make it again when
// they are put back, or the key itself when it has none.
procedure TarnwickNoteKeyDeleted(Step: String; Root: Integer; Key: String);
var
  Names: TArrayOfString;
  I, At: Integer;
begin
  if TarnwickUndoing then
    exit;
  if not TarnwickUndoIsOn then begin
    TarnwickUnrecorded := True;
    exit;
  end;
  if TarnwickKeyGone(Root, Key) then
    exit;
  if RegGetValueNames(TarnwickView64(Root), Key, Names) and (GetArrayLength(Names) > 0) then
    for I := 0 to GetArrayLength(Names) - 1 do
      TarnwickNote(Step, Root, Key, Names[I], False)
  else begin
    // A key with no value: putting back a value would not make it again.
    At := TarnwickUndoRecordAdd(Step, Root, Key, '');
    TarnwickUndoRecord[At].Deleted := True;
  end;
end;

// A value type's name in messages.
function TarnwickTypeName(ValueType: Cardinal): String;
begin
  case ValueType of
    0: Result := 'REG_NONE';
    4: Result := 'REG_DWORD of another size';
    5: Result := 'REG_DWORD_BIG_ENDIAN';
    6: Result := 'REG_LINK';
    8: Result := 'REG_RESOURCE_LIST';
    11: Result := 'REG_QWORD';
  else
    Result := 'type ' + IntToStr(ValueType);
  end;
end;

// Why Windows refused to put a change back.
function TarnwickRefusedWith(Code: Integer): String;
begin
  Result := 'refused with code ' + IntToStr(Code) + ' (' + TarnwickMeaning(Code) + ')';
end;

// Puts back one change; '' when done, else why not: not written (a type
// that the include can't write), not read, or refused with its code.
function TarnwickPutBack(C: TTarnwickUndoEntry): String;
var
  Got: Integer;
  View: Integer;
begin
  Result := '';
  View := TarnwickView64(C.Root);
  if C.Made then begin
    Got := TarnwickDeleteTreeAs(C.Root, C.Key, False);
    if Got <> 0 then
      Result := TarnwickRefusedWith(Got);
  end else if C.Deleted then begin
    if TarnwickKeyGone(C.Root, C.Key) then begin
      Got := TarnwickSet(C.Root, C.Key, 'Tarnwick.new', TARNWICK_REG_SZ, '', False);
      if Got = 0 then
        Got := TarnwickDeleteValueAs(C.Root, C.Key, 'Tarnwick.new', False);
      if Got <> 0 then
        Result := TarnwickRefusedWith(Got);
    end;
  end else if C.Unread then
    Result := 'not read before the change'
  else if C.Unwritable then
    Result := 'not written: ' + TarnwickTypeName(C.ValueType) + ' is a type that the include can''t write'
  else if not C.Existed then begin
    Got := TarnwickDeleteValueAs(C.Root, C.Key, C.Name, False);
    if Got <> 0 then
      Result := TarnwickRefusedWith(Got);
  end else begin
    Got := 0;
    case C.ValueType of
      1: if TarnwickTextsProblem(C.Key, C.Name, C.Text) = '' then
           Got := TarnwickSet(C.Root, C.Key, C.Name, TARNWICK_REG_SZ, C.Text, False)
         else if not RegWriteStringValue(View, C.Key, C.Name, C.Text) then
           Result := 'refused (RegWriteStringValue failed)';
      4: Got := TarnwickSet(C.Root, C.Key, C.Name, TARNWICK_REG_DWORD, TarnwickDwordText(C.Dword), False);
      2: if not RegWriteExpandStringValue(View, C.Key, C.Name, C.Text) then
           Result := 'refused (RegWriteExpandStringValue failed)';
      7: if not RegWriteMultiStringValue(View, C.Key, C.Name, C.Text) then
           Result := 'refused (RegWriteMultiStringValue failed)';
      3: if not RegWriteBinaryValue(View, C.Key, C.Name, C.Binary) then
           Result := 'refused (RegWriteBinaryValue failed)';
    end;
    if Got <> 0 then
      Result := TarnwickRefusedWith(Got);
  end;
end;

// What a failure says of the undo of Count changes: all undone, or all but
// the Losses.
function TarnwickUndoSentence(Count: Integer; Losses: String): String;
begin
  if Losses = '' then
    Result := FmtMessage(CustomMessage('TarnwickUndone'), [IntToStr(Count)])
  else
    Result := FmtMessage(CustomMessage('TarnwickNotUndone'), [IntToStr(Count), Losses]);
end;

// Puts back this run's recorded changes, newest first, and starts a fresh
// record; the lines that they added to the uninstall record go too, as
// nothing of them is left to uninstall. '' when all went back, else each
// change that didn't, with why: "step (why); step (why)".
function TarnwickUndo: String;
var
  I, Count: Integer;
  Problem: String;
  Kept: TTarnwickFlags;
begin
  Result := '';
  Count := TarnwickUndoCount;
  if Count = 0 then
    exit;
  SetArrayLength(Kept, Count);
  TarnwickReadClose;
  TarnwickUndoing := True;
  try
    for I := Count - 1 downto 0 do begin
      Problem := TarnwickPutBack(TarnwickUndoRecord[I]);
      Kept[I] := Problem <> '';
      if Problem <> '' then begin
        Log(Format('Tarnwick: undo %s: %s', [TarnwickUndoRecord[I].Step, Problem]));
        if Result <> '' then
          Result := Result + '; ';
        Result := Result + TarnwickUndoRecord[I].Step + ' (' + Problem + ')';
      end;
    end;
  finally
    TarnwickUndoing := False;
  end;
  TarnwickUndoCount := 0;
  TarnwickUninstallRecordCut(Kept);
end;

// The uninstaller undoes what setup recorded, last first, before it removes
// any file; the record goes when all is undone. A line seen before is
// skipped (an upgrade records again), except a key to delete if empty: as in
// Inno's own uninstaller, each entry of the key tries it after its value
// went, so the first entry's try, made last, finds the key empty.
<event('CurUninstallStepChanged')>
procedure TarnwickCurUninstallStepChanged(CurUninstallStep: TUninstallStep);
var
  Lines, Done, Parts: TArrayOfString;
  I, J, Root: Integer;
  Seen: Boolean;
begin
  if (CurUninstallStep <> usUninstall) or not LoadStringsFromFile(TarnwickUninstallRecordFile, Lines) then
    exit;
  for I := GetArrayLength(Lines) - 1 downto 0 do begin
    Seen := False;
    for J := 0 to GetArrayLength(Done) - 1 do
      Seen := Seen or (Done[J] = Lines[I]);
    if Seen or (Trim(Lines[I]) = '') then
      continue;
    TarnwickSplitUninstallLine(Lines[I], Parts);
    Root := TarnwickRootOfWord(Parts[1]);
    if Parts[0] <> 'deletekeyifempty' then begin
      SetArrayLength(Done, GetArrayLength(Done) + 1);
      Done[GetArrayLength(Done) - 1] := Lines[I];
    end;
    if Parts[0] = 'deletetree' then
      TarnwickDeleteTree(Root, Parts[2])
    else if Parts[0] = 'deletekeyifempty' then begin
      if TarnwickKeyEmpty(Root, Parts[2]) then
        TarnwickDeleteKey(Root, Parts[2]);
    end else if Parts[0] = 'deletevalue' then
      TarnwickDeleteValue(Root, Parts[2], Parts[3])
    else if Parts[0] = 'clearvalue' then begin
      if not TarnwickKeyGone(Root, Parts[2]) then
        TarnwickSetString(Root, Parts[2], Parts[3], '');
    end;
  end;
  DeleteFile(TarnwickUninstallRecordFile);
end;

#endif
