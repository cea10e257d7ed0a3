#ifndef TarnwickIncluded
#define TarnwickIncluded
; Tarnwick.iss: Tarnwick.dll for an Inno Setup script, in the 64-bit view.
;
;   #define TarnwickDll "path\to\Tarnwick.dll"   ; or iscc /DTarnwickDll=...
;   #include "path\to\include\Tarnwick.iss"
;
; Include it before the script's own [Code]. It installs Tarnwick.dll and
; TarnwickInno.dll, the engine core's face for Inno Setup, into {app}, where
; the uninstaller finds them: setup calls the copies that it extracts to its
; temporary folder ("files:"), the uninstaller those in {app}
; ("uninstallonly delayload", loaded for each call and freed after it, so
; that the uninstaller can remove them). The guard, the record, the undo,
; the tree deletion and the probe are the core's, and every change goes
; through Tarnwick.dll's exports. #define TarnwickInnoDll names the
; TarnwickInno.dll to pack; else the include takes the one beside
; TarnwickDll, in ..\bin beside itself, or in ..\build\windows. Every
; declaration is cdecl, as the exports are.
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
; include, newest first: before each change, checked or Try, the core
; records in memory what it replaces (the old value with its type and
; bytes, whatever the type, no value, or a key that the change makes; a
; deleted key and its values), and the log and the message then say "The
; registry changes before this step were undone", or name each one that
; could not be, with why (not read before the change; refused with its
; code). The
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
;
; These names, TarnwickRegistry and TarnwickEntry, the defines and the
; custom messages above are the include's public names; every other
; Tarnwick... name in it is its own and may change.

#ifndef TarnwickDll
  #define TarnwickDll "Tarnwick.dll"
#endif
; TarnwickInno.dll: beside TarnwickDll, else in ..\bin beside this file (the
; package), else in ..\build\windows (a clone).
#define TarnwickFull(str F) Pos(":", F) == 2 || Copy(F, 1, 1) == "\" ? F : AddBackslash(SourcePath) + F
#ifndef TarnwickInnoDll
  #if FileExists(AddBackslash(ExtractFilePath(TarnwickFull(TarnwickDll))) + "TarnwickInno.dll")
    #define TarnwickInnoDll AddBackslash(ExtractFilePath(TarnwickFull(TarnwickDll))) + "TarnwickInno.dll"
  #elif FileExists(AddBackslash(ExtractFilePath(__PATHFILENAME__)) + "..\bin\TarnwickInno.dll")
    #define TarnwickInnoDll AddBackslash(ExtractFilePath(__PATHFILENAME__)) + "..\bin\TarnwickInno.dll"
  #elif FileExists(AddBackslash(ExtractFilePath(__PATHFILENAME__)) + "..\build\windows\TarnwickInno.dll")
    #define TarnwickInnoDll AddBackslash(ExtractFilePath(__PATHFILENAME__)) + "..\build\windows\TarnwickInno.dll"
  #else
    #error Tarnwick.iss: TarnwickInno.dll is neither beside TarnwickDll nor in ..\bin or ..\build\windows beside the include: #define TarnwickInnoDll "path\to\TarnwickInno.dll"
  #endif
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
Source: "{#TarnwickInnoDll}"; DestDir: "{app}"; DestName: "TarnwickInno.dll"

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

// The engine core's one entry in TarnwickInno.dll (inno/inno_face.cpp says
// what each operation takes and gives): setup's copy, extracted with
// Tarnwick.dll beside it, where it loads it from; the uninstaller's in {app}.
function TarnwickSetupCall(Operation, Run, Root: Integer; RootWord, Key, Name, Text: String;
  Number: Cardinal; var Second: Integer; Buffer: String; BufferChars: Integer): Integer;
  external 'TarnwickInnoCall@files:TarnwickInno.dll,Tarnwick.dll cdecl setuponly';
function TarnwickUninstCall(Operation, Run, Root: Integer; RootWord, Key, Name, Text: String;
  Number: Cardinal; var Second: Integer; Buffer: String; BufferChars: Integer): Integer;
  external 'TarnwickInnoCall@{app}\TarnwickInno.dll cdecl uninstallonly delayload';

function TarnwickGetACP: Cardinal;
  external 'GetACP@kernel32.dll stdcall';

#ifdef TarnwickFailureHandler
procedure {#TarnwickFailureHandler}(Message: String); forward;
#endif

const
  TARNWICK_FILE_NOT_FOUND = 2;
  TARNWICK_INVALID_PARAMETER = 87;
  TARNWICK_NO_UNICODE_TRANSLATION = 1113;
  TARNWICK_UNAVAILABLE = -1;
  TARNWICK_NOT_CALLED = -2;
  TARNWICK_DIR_NOT_EMPTY = 145;
  // TarnwickInnoCall's operations.
  TARNWICK_OP_START = 1;
  TARNWICK_OP_SET_STRING = 2;
  TARNWICK_OP_SET_DWORD = 3;
  TARNWICK_OP_DELETE_VALUE = 4;
  TARNWICK_OP_DELETE_KEY = 5;
  TARNWICK_OP_DELETE_KEY_IF_EMPTY = 6;
  TARNWICK_OP_DELETE_TREE = 7;
  TARNWICK_OP_UNDO = 8;
  TARNWICK_OP_UNDO_START = 9;
  TARNWICK_OP_RECORDING = 10;
  TARNWICK_OP_COUNT = 11;
  TARNWICK_OP_PROBE = 12;
  TARNWICK_OP_CODE_PAGE = 13;
  TARNWICK_OP_TEXT = 14;
  TARNWICK_OP_RELEASE = 15;
  TARNWICK_OP_END = 16;

type
  TTarnwickFlags = array of Boolean;

var
  TarnwickWhy: String;       // why the last unchecked call was not done
  TarnwickFailed: Boolean;   // a step failed: setup's exit code is TarnwickSetupExitCode
  TarnwickStopping: Boolean; // the Abort of a failed step is on its way
  TarnwickChosen: array of Boolean;  // the entries that Inno chose, by number
  // The core's run in TarnwickInno.dll, on the process heap: the undo record
  // of this run's changes. 0 before the first change.
  TarnwickRun: Integer;
  // The uninstall record's length before the lines that the undo record's
  // changes added to it, when they added any (Tracked), and for each of
  // those lines its entry's changes in the undo record: from Marks up to
  // Ends (-1 while the entry is still being applied).
  TarnwickUninstallTracked: Boolean;
  TarnwickUninstallLinesBefore: Integer;
  TarnwickUninstallMarks, TarnwickUninstallEnds: array of Integer;
  TarnwickUndoChoice: Integer;  // 0 as the script's #define says, 1 on, 2 off
  TarnwickUnrecorded: Boolean;  // with undo off, a change was made since the last fresh record

function TarnwickUndoIsOn: Boolean;
begin
#ifdef TarnwickNoUndo
  Result := TarnwickUndoChoice = 1;
#else
  Result := TarnwickUndoChoice <> 2;
#endif
end;

// The one call of TarnwickInno.dll: setup's copy or the uninstaller's, the
// run made first when the operation needs one. The uninstaller frees
// Tarnwick.dll and its own copy after each call, so that it can remove both
// files; the run stays on the heap. Raises when the call can't be made.
function TarnwickCall(Operation, Root: Integer; RootWord, Key, Name, Text: String; Number: Cardinal;
  var Second: Integer; var Buffer: String): Integer;
var
  Ignored: Integer;
begin
  try
    if (TarnwickRun = 0) and (Operation <> TARNWICK_OP_PROBE) and (Operation <> TARNWICK_OP_CODE_PAGE) then begin
      if IsUninstaller then
        TarnwickRun := TarnwickUninstCall(TARNWICK_OP_START, 0, 0, '', '', '', '', Ord(TarnwickUndoIsOn), Ignored, '', 0)
      else
        TarnwickRun := TarnwickSetupCall(TARNWICK_OP_START, 0, 0, '', '', '', '', Ord(TarnwickUndoIsOn), Ignored, '', 0);
    end;
    if IsUninstaller then
      Result := TarnwickUninstCall(Operation, TarnwickRun, Root, RootWord, Key, Name, Text, Number, Second,
        Buffer, Length(Buffer))
    else
      Result := TarnwickSetupCall(Operation, TarnwickRun, Root, RootWord, Key, Name, Text, Number, Second,
        Buffer, Length(Buffer));
  finally
    if IsUninstaller then begin
      try
        if TarnwickRun <> 0 then
          TarnwickUninstCall(TARNWICK_OP_RELEASE, TarnwickRun, 0, '', '', '', '', 0, Ignored, '', 0);
      except
      end;
      UnloadDLL(ExpandConstant('{app}\TarnwickInno.dll'));
    end;
  end;
end;

// An operation of the run that takes no arguments.
function TarnwickRunCall(Operation: Integer; Number: Cardinal): Integer;
var
  Ignored: Integer;
  Buffer: String;
begin
  Result := TarnwickCall(Operation, 0, '', '', '', '', Number, Ignored, Buffer);
end;

// The text that the last step or undo handed back.
function TarnwickHandedBack: String;
var
  Chars, Ignored: Integer;
begin
  Result := '';
  Chars := TarnwickCall(TARNWICK_OP_TEXT, 0, '', '', '', '', 0, Ignored, Result);
  Result := StringOfChar(' ', Chars);
  TarnwickCall(TARNWICK_OP_TEXT, 0, '', '', '', '', 0, Ignored, Result);
  Result := Copy(Result, 1, Chars - 1);
end;

function TarnwickRecordCount: Integer;
begin
  Result := 0;
  if TarnwickRun <> 0 then
    Result := TarnwickRunCall(TARNWICK_OP_COUNT, 0);
end;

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

procedure TarnwickFail(Why: String);
var
  Undone: String;
  Count: Integer;
begin
  TarnwickFailed := True;
  Log('Tarnwick: FAILED: ' + Why);
  Count := TarnwickRecordCount;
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

// '' when the ANSI code page holds Text exactly (the core's guard), else why
// it can't be passed on: the exports get Text in that code page, and a
// character that it lacks arrives as a look-alike or a "?".
function TarnwickTextProblem(Text: String): String;
var
  Ignored: Integer;
  Arrives: String;
begin
  Result := '';
  Arrives := StringOfChar(' ', 2 * Length(Text) + 1);
  if TarnwickCall(TARNWICK_OP_CODE_PAGE, 0, '', '', '', Text, 0, Ignored, Arrives) < 0 then
    exit;
  if Pos(#0, Arrives) > 0 then
    Arrives := Copy(Arrives, 1, Pos(#0, Arrives) - 1);
  Result := FmtMessage(CustomMessage('TarnwickNoExactForm'), [Text, IntToStr(TarnwickGetACP), Arrives]);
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
  // Its digits first, which have no case: most paths need no lower case.
  Result := (Pos('6432', Key) > 0) and (Pos('\wow6432node\', '\' + Lowercase(Key) + '\') > 0);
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

// Refused before any change: logged, the reason kept, Code given back.
function TarnwickRefused(Step, Problem: String; Code: Integer; Checked: Boolean): Integer;
begin
  TarnwickWhy := Step + ': ' + Problem + '; nothing is changed';
  if not Checked then
    Log(Format('Tarnwick: %s: %d (%s)', [Step, Code, TarnwickWhy]));
  Result := Code;
end;

// A call that could not be made: -2.
function TarnwickNotCalled(Step, Why: String): Integer;
begin
  TarnwickWhy := Step + ' could not be made: ' + Why;
  Log(Format('Tarnwick: %s: %d (%s)', [Step, TARNWICK_NOT_CALLED, TarnwickWhy]));
  Result := TARNWICK_NOT_CALLED;
end;

// One change through the core: the guard, the record and the change through
// Tarnwick.dll's export are the core's; the log line, the refusals' words and
// TarnwickWhy the include's. 0 when done (a value or key already gone
// included), else the result that the unchecked forms give.
function TarnwickChange(Operation: Integer; Root: Integer; Key, Name, Text: String; Number: Cardinal;
  Checked: Boolean): Integer;
var
  Step, Problem, Lines, Line, Word: String;
  Got, Done, At, Plain: Integer;
begin
  // Each call of Pascal Script's costs microseconds: the common case, a
  // predefined root and a path without Wow6432Node, takes the fewest.
  Problem := '';
  Plain := TarnwickPlainRoot(Root);
  Word := TarnwickRootWord(Plain);
  if Word = '' then
    Word := Format('%.8x', [Root]);
  if Operation <= TARNWICK_OP_DELETE_VALUE then begin
    if Name = '' then
      Step := '\(default)'
    else
      Step := '\' + Name;
  end else
    Step := '';
  if Operation <= TARNWICK_OP_SET_DWORD then
    Step := 'set ' + Word + '\' + Key + Step
  else
    Step := 'delete ' + Word + '\' + Key + Step;
  if Operation = TARNWICK_OP_DELETE_KEY_IF_EMPTY then
    Step := Step + ' if empty';
  if (Plain <> Root) or (Pos('6432', Key) > 0) or (Length(Word) > 4) then begin
    Problem := TarnwickWhereProblem(Root, Key);
    if Problem <> '' then begin
      Result := TarnwickRefused(Step, Problem, TARNWICK_INVALID_PARAMETER, Checked);
      exit;
    end;
  end;
  Done := 0;
  Lines := '';
  try
    Got := TarnwickCall(Operation, Plain, Word, Key, Name, Text, Number, Done, Lines);
    // A tree: the key that stopped it, then a line for each key below the
    // top that it deleted.
    if Operation = TARNWICK_OP_DELETE_TREE then
      Lines := TarnwickHandedBack;
  except
    Result := TarnwickNotCalled(Step, GetExceptionMessage);
    exit;
  end;
  if Operation = TARNWICK_OP_DELETE_TREE then begin
    At := Pos(#10, Lines);
    if At > 1 then begin
      Key := Copy(Lines, 1, At - 1);
      Step := TarnwickStepName('delete', Root, Key, False, '');
    end;
    Lines := Copy(Lines, At + 1, Length(Lines));
    while Lines <> '' do begin
      At := Pos(#10, Lines);
      Line := Copy(Lines, 1, At - 1);
      Lines := Copy(Lines, At + 1, Length(Lines));
      Log('Tarnwick: ' + Line);
    end;
  end;
  Result := Got;
  if (Got = TARNWICK_NO_UNICODE_TRANSLATION) and (Done = 0) then
    Problem := TarnwickTextsProblem(Key, Name, Text)
  else if (Got = TARNWICK_INVALID_PARAMETER) and (Done = 0) and (Key = '') and
          (Operation >= TARNWICK_OP_DELETE_KEY) then
    Problem := CustomMessage('TarnwickEmptyKey');
  if Problem <> '' then begin
    Result := TarnwickRefused(Step, Problem, Got, Checked);
    exit;
  end;
  if (Got = TARNWICK_DIR_NOT_EMPTY) and (Done = 0) and (Operation = TARNWICK_OP_DELETE_KEY_IF_EMPTY) then begin
    TarnwickWhy := Step + ': ' + CustomMessage('TarnwickKeptNotEmpty');
    Log(Format('Tarnwick: %s: %d (%s)', [Step, Got, CustomMessage('TarnwickKeptNotEmpty')]));
    exit;
  end;
  if (Got = TARNWICK_NOT_CALLED) and (Done = 0) then begin
    Result := TarnwickNotCalled(Step, 'Tarnwick.dll or its export could not be loaded');
    exit;
  end;
  if not TarnwickUndoIsOn then
    TarnwickUnrecorded := True;
  // An empty key that goes is a key deletion as any.
  if Operation = TARNWICK_OP_DELETE_KEY_IF_EMPTY then
    Step := 'delete ' + Word + '\' + Key;
  Log('Tarnwick: ' + Step + ': ' + IntToStr(Got));
  if Done = 1 then
    Result := 0
  else
    TarnwickWhy := Format('%s gave %d (%s)', [Step, Got, TarnwickMeaning(Got)]);
end;

// A checked change: one that isn't done fails the step, but for a key that
// DeleteKeyIfEmpty keeps.
procedure TarnwickChecked(Operation: Integer; Root: Integer; Key, Name, Text: String; Number: Cardinal);
var
  Got: Integer;
begin
  Got := TarnwickChange(Operation, Root, Key, Name, Text, Number, True);
  if (Got <> 0) and not ((Got = TARNWICK_DIR_NOT_EMPTY) and (Operation = TARNWICK_OP_DELETE_KEY_IF_EMPTY)) then
    TarnwickFail(TarnwickWhy);
end;

function TarnwickTrySetString(Root: Integer; Key, Name, Text: String): Integer;
begin
  Result := TarnwickChange(TARNWICK_OP_SET_STRING, Root, Key, Name, Text, 0, False);
end;

// Value as RegWriteDWordValue takes it.
function TarnwickTrySetDword(Root: Integer; Key, Name: String; Value: Cardinal): Integer;
begin
  Result := TarnwickChange(TARNWICK_OP_SET_DWORD, Root, Key, Name, '', Value, False);
end;

procedure TarnwickSetString(Root: Integer; Key, Name, Text: String);
begin
  TarnwickChecked(TARNWICK_OP_SET_STRING, Root, Key, Name, Text, 0);
end;

procedure TarnwickSetDword(Root: Integer; Key, Name: String; Value: Cardinal);
begin
  TarnwickChecked(TARNWICK_OP_SET_DWORD, Root, Key, Name, '', Value);
end;

function TarnwickTryDeleteValue(Root: Integer; Key, Name: String): Integer;
begin
  Result := TarnwickChange(TARNWICK_OP_DELETE_VALUE, Root, Key, Name, '', 0, False);
end;

procedure TarnwickDeleteValue(Root: Integer; Key, Name: String);
begin
  TarnwickChecked(TARNWICK_OP_DELETE_VALUE, Root, Key, Name, '', 0);
end;

// The key and its values; a key with a subkey is refused with 5. The
// export's -1 is also what a key already gone gives: done only when the
// 64-bit view has no such key.
function TarnwickTryDeleteKey(Root: Integer; Key: String): Integer;
begin
  Result := TarnwickChange(TARNWICK_OP_DELETE_KEY, Root, Key, '', '', 0, False);
end;

procedure TarnwickDeleteKey(Root: Integer; Key: String);
begin
  TarnwickChecked(TARNWICK_OP_DELETE_KEY, Root, Key, '', '', 0);
end;

// The key and every key below it, deepest first, each with its values: also
// what an application or an earlier version added below it. A tree already
// gone is done; a key that can't be deleted stops it, naming that key.
function TarnwickTryDeleteTree(Root: Integer; Key: String): Integer;
begin
  Result := TarnwickChange(TARNWICK_OP_DELETE_TREE, Root, Key, '', '', 0, False);
end;

procedure TarnwickDeleteTree(Root: Integer; Key: String);
begin
  TarnwickChecked(TARNWICK_OP_DELETE_TREE, Root, Key, '', '', 0);
end;

// The key if it has neither subkeys nor values, as NSIS's DeleteRegKey
// /ifempty: a key that has either is kept (145), which is no failure; a key
// already gone is done.
function TarnwickTryDeleteKeyIfEmpty(Root: Integer; Key: String): Integer;
begin
  Result := TarnwickChange(TARNWICK_OP_DELETE_KEY_IF_EMPTY, Root, Key, '', '', 0, False);
end;

procedure TarnwickDeleteKeyIfEmpty(Root: Integer; Key: String);
begin
  TarnwickChecked(TARNWICK_OP_DELETE_KEY_IF_EMPTY, Root, Key, '', '', 0);
end;

// A line of the script's own in the include's log: "Tarnwick: Text".
procedure TarnwickLog(Text: String);
begin
  Log('Tarnwick: ' + Text);
end;

// The core's probe of Root\Key in the 64-bit view: 0 when it is there, 2
// when it is gone, else the code that refused the look; Entries its subkeys
// and values.
function TarnwickProbe(Root: Integer; Key: String; var Entries: Integer): Integer;
var
  Buffer: String;
begin
  Entries := 0;
  Result := TarnwickCall(TARNWICK_OP_PROBE, TarnwickPlainRoot(Root), '', Key, '', '', 0, Entries, Buffer);
end;

// True only when the 64-bit view has no key Key below Root: a key that
// refuses reading is still there.
function TarnwickKeyGone(Root: Integer; Key: String): Boolean;
var
  Entries: Integer;
begin
  Result := TarnwickProbe(Root, Key, Entries) = TARNWICK_FILE_NOT_FOUND;
end;

// True when the 64-bit view has Key with neither a value nor a subkey.
function TarnwickKeyEmpty(Root: Integer; Key: String): Boolean;
var
  Entries: Integer;
begin
  Result := (TarnwickProbe(Root, Key, Entries) = 0) and (Entries = 0);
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
  // A tab or a line break would split the line elsewhere, and the
  // uninstaller would act on a shorter key: such an entry fails.
  if (Pos(#9, Key + Name) > 0) or (Pos(#10, Key + Name) > 0) or (Pos(#13, Key + Name) > 0) then begin
    TarnwickFail(FmtMessage(CustomMessage('TarnwickBadEntry'), [Action + ' ' + Key,
      'its key or name holds a tab or a line break, which ' + TarnwickUninstallRecordFile +
      ' can''t hold']));
    exit;
  end;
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
    TarnwickUninstallMarks[GetArrayLength(TarnwickUninstallMarks) - 1] := TarnwickRecordCount;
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
        TarnwickUninstallEnds[I] := TarnwickRecordCount;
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
    Got := TarnwickChange(TARNWICK_OP_DELETE_TREE, Root, Key, '', '', 0, not NoError);
    if not TarnwickEntryStep(Got = 0, NoError) then
      exit;
  end;
  if TarnwickHasFlag(Flags, 'deletevalue') then begin
    Got := TarnwickChange(TARNWICK_OP_DELETE_VALUE, Root, Key, ValueName, '', 0, not NoError);
    if not TarnwickEntryStep(Got = 0, NoError) then
      exit;
  end;
  if ValueType = 'none' then begin
    // The module makes a key only with a value: a value of its own, deleted
    // again. An entry that deletes a key or a value makes none, as Inno's.
    if TarnwickHasFlag(Flags, 'deletekey') or TarnwickHasFlag(Flags, 'deletevalue') then
      exit;
    if TarnwickKeyGone(Root, Key) then begin
      Got := TarnwickChange(TARNWICK_OP_SET_STRING, Root, Key, 'Tarnwick.new', '', 0, not NoError);
      if not TarnwickEntryStep(Got = 0, NoError) then
        exit;
      Got := TarnwickChange(TARNWICK_OP_DELETE_VALUE, Root, Key, 'Tarnwick.new', '', 0, not NoError);
      TarnwickEntryStep(Got = 0, NoError);
    end;
    exit;
  end;
  if TarnwickHasFlag(Flags, 'createvalueifdoesntexist') and
     RegValueExists(TarnwickView64(Root), Key, ValueName) then
    exit;
  if ValueType = 'dword' then
    Got := TarnwickChange(TARNWICK_OP_SET_DWORD, Root, Key, ValueName, '', Value, not NoError)
  else
    Got := TarnwickChange(TARNWICK_OP_SET_STRING, Root, Key, ValueName, Data, 0, not NoError);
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

// ---- The undo record of this run's changes, and their undo ----
// The record itself is the core's, in the run: before each change, what it
// replaces, read in the 64-bit view (an old value of any type, no value, the
// keys that a set makes, a deleted key with its values).

// Forgets the undo record: a failure undoes only what comes after, and the
// uninstall record keeps what this run added to it so far.
procedure TarnwickUndoStart;
begin
  if TarnwickRun <> 0 then
    TarnwickRunCall(TARNWICK_OP_UNDO_START, 0);
  TarnwickUnrecorded := False;
  TarnwickUninstallTracked := False;
end;

// Setup's run goes with setup, and Tarnwick.dll with it, so that the
// temporary folder can go. The uninstaller frees both after each call.
<event('DeinitializeSetup')>
procedure TarnwickDeinitializeSetup;
begin
  if TarnwickRun <> 0 then
    try
      TarnwickRunCall(TARNWICK_OP_END, 0);
    except
    end;
  TarnwickRun := 0;
end;

// Records again from here, or no more: a failure then says that the changes
// before it stay.
procedure TarnwickSetRecording(On: Boolean);
begin
  if On then
    TarnwickUndoChoice := 1
  else
    TarnwickUndoChoice := 2;
  TarnwickUndoStart;
  if TarnwickRun <> 0 then
    TarnwickRunCall(TARNWICK_OP_RECORDING, Ord(On));
end;

procedure TarnwickUndoOn;
begin
  TarnwickSetRecording(True);
end;

procedure TarnwickUndoOff;
begin
  TarnwickSetRecording(False);
end;

// The names of an earlier version: TarnwickUndoOn and TarnwickUndoOff.
procedure TarnwickSetUndo(On: Boolean);
begin
  TarnwickSetRecording(On);
end;

// The earlier name of TarnwickUndoStart.
procedure TarnwickFreshRecord;
begin
  TarnwickUndoStart;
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

// The next tab-separated field of Line, taken off it.
function TarnwickField(var Line: String): String;
var
  At: Integer;
begin
  At := Pos(#9, Line);
  if At = 0 then
    At := Length(Line) + 1;
  Result := Copy(Line, 1, At - 1);
  Line := Copy(Line, At + 1, Length(Line));
end;

// Puts back this run's recorded changes, newest first (the core writes each
// old value back with its type and bytes), and starts a fresh record; the
// lines that they added to the uninstall record go too, as nothing of them
// is left to uninstall. '' when all went back, else each change that
// didn't, with why: "step (not read before the change); step (refused with
// code 5 (Access denied))".
function TarnwickUndo: String;
var
  Count, At: Integer;
  Losses, Line, Step, Problem, Code: String;
  NotRead: Boolean;
  Kept: TTarnwickFlags;
begin
  Result := '';
  Count := TarnwickRecordCount;
  if Count = 0 then
    exit;
  SetArrayLength(Kept, Count);
  Losses := '';
  if TarnwickRunCall(TARNWICK_OP_UNDO, 0) > 0 then
    Losses := TarnwickHandedBack;
  // A line a loss: its place in the record, not read (1) or not, the code,
  // the step.
  while Losses <> '' do begin
    At := Pos(#10, Losses);
    // The last line may come without its line feed.
    if At = 0 then
      At := Length(Losses) + 1;
    Line := Copy(Losses, 1, At - 1);
    Losses := Copy(Losses, At + 1, Length(Losses));
    At := StrToIntDef(TarnwickField(Line), -1);
    if (At >= 0) and (At < Count) then
      Kept[At] := True;
    NotRead := TarnwickField(Line) = '1';
    Code := TarnwickField(Line);
    if NotRead then
      Problem := 'not read before the change'
    else
      Problem := 'refused with code ' + Code + ' (' + TarnwickMeaning(StrToIntDef(Code, 0)) + ')';
    Step := Line;
    Log(Format('Tarnwick: undo %s: %s', [Step, Problem]));
    if Result <> '' then
      Result := Result + '; ';
    Result := Result + Step + ' (' + Problem + ')';
  end;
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
