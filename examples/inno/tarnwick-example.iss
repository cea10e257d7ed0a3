; An Inno Setup installer that writes its application's keys in the 64-bit
; registry view through Tarnwick.dll, and the uninstaller that removes them.
; include\Tarnwick.iss declares the exports and checks every result: a
; change that is refused, or a call that can't be made, is logged (/LOG=file)
; with the step, the code and its meaning, and shown in a message box; the
; registry changes made before it are put back; setup then installs nothing
; more of the registry and exits with code 100, and the uninstaller stops
; before it removes a file, with exit code 1.
;
;   iscc /DTarnwickDll=path\to\Tarnwick.dll /DOutputDir=out tarnwick-example.iss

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
Source: "readme.txt"; DestDir: "{app}"

; Tarnwick.dll into {app}, and the checked calls.
#include "..\..\include\Tarnwick.iss"

[Code]
// The application's keys in HKLM's 64-bit view, as [Registry] lines: setup
// writes them after the files, in this order. uninsdeletekey makes the
// uninstaller delete the application's whole tree, with whatever an earlier
// version or the application itself wrote below it, before it removes a file.
#emit TarnwickRegistry('Root: HKLM; Subkey: "Software\TarnwickInnoExample"; ValueType: string; ValueName: "InstallDir"; ValueData: "{app}"; Flags: uninsdeletekey')
#emit TarnwickRegistry('Root: HKLM; Subkey: "Software\TarnwickInnoExample"; ValueType: dword; ValueName: "Build"; ValueData: "$1A"')
#emit TarnwickRegistry('Root: HKLM; Subkey: "Software\TarnwickInnoExample\Settings\Window"; ValueType: dword; ValueName: "Width"; ValueData: "800"')

// The install folder goes into InstallDir: one that the ANSI code page can't
// hold is refused on the folder page ...
function NextButtonClick(CurPageID: Integer): Boolean;
var
  Problem: String;
begin
  Result := True;
  if (CurPageID = wpSelectDir) and not WizardSilent then begin
    Problem := TarnwickTextProblem(WizardDirValue);
    if Problem <> '' then begin
      Log('Tarnwick: REFUSED: the install folder ' + Problem);
      MsgBox('The install folder ' + Problem + '. Please choose another folder.', mbError, MB_OK);
      Result := False;
    end;
  end;
end;

// ... and one that no page chose (/DIR= in a silent install, or a folder kept
// from an earlier install) stops setup before anything is installed, with
// exit code 7.
function PrepareToInstall(var NeedsRestart: Boolean): String;
begin
  Result := TarnwickTextProblem(ExpandConstant('{app}'));
  if Result <> '' then
    Result := 'The install folder ' + Result + '.';
end;
