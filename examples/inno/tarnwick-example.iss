; An Inno Setup installer that writes its application's keys in the 64-bit
; registry view through Tarnwick.dll, and the uninstaller that removes them.
; include\Tarnwick.iss declares the exports and checks every result: a
; change that is refused, or a call that can't be made, stops setup or the
; uninstaller with the step, the code and its meaning in the log (/LOG=file),
; and exit code 1.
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
const
  // What the application writes, in HKLM's 64-bit view.
  AppKey = 'Software\TarnwickInnoExample';
  WindowKey = 'Software\TarnwickInnoExample\Settings\Window';
  Build = '1A';        // a DWORD, given as hexadecimal text
  WindowWidth = '320'; // a DWORD, given as hexadecimal text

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

// After the files: a failed step leaves an installation that the uninstaller
// can remove.
procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    try
      TarnwickSetString(HKEY_LOCAL_MACHINE, AppKey, 'InstallDir', ExpandConstant('{app}'));
      TarnwickSetDword(HKEY_LOCAL_MACHINE, AppKey, 'Build', Build);
      TarnwickSetDword(HKEY_LOCAL_MACHINE, WindowKey, 'Width', WindowWidth);
    except
      // Setup logs and shows an exception from this step, then carries on.
      RaiseException(TarnwickFailure);
    end;
end;

function GetCustomSetupExitCode: Integer;
begin
  Result := TarnwickExitCode;
end;

// The application's whole tree, with whatever an earlier version or the
// application itself wrote below it. usUninstall comes before the uninstaller
// removes any file, and an exception there stops it with exit code 1, the
// files and the uninstaller still in place for another run.
procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then begin
    try
      TarnwickDeleteTree(HKEY_LOCAL_MACHINE, AppKey);
    except
      RaiseException(TarnwickFailure);
    end;
    TarnwickUnload;
  end;
end;
