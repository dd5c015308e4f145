; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: the window and the command line, and whatever was
; deployed beside them. make-installer.py writes the two file lists this
; script includes, so the uninstaller removes exactly what the installer put
; there and nothing a user saved into the same folder.
;
;   makensis -DVERSION=1.0 -DFILES=files.nsh -DUNFILES=unfiles.nsh -DOUTFILE=out.exe beatstamp.nsi

; A 64-bit installer for a 64-bit program, in Unicode so any name installs.
Target amd64-unicode
!include "MUI2.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef FILES
  !error "FILES is not defined"
!endif
!ifndef UNFILES
  !error "UNFILES is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "beatstamp-${VERSION}-setup.exe"
!endif

!define PRODUCT "Beatstamp"
!define MAKER "Beatstamp Team"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Beatstamp"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "Software\${PRODUCT}" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Beatstamp" SecMain
  SectionIn RO
  SetShellVarContext all
  ; An earlier version goes first, by its own uninstaller and so by its own
  ; list: a file it shipped that this version does not ship would otherwise
  ; stay after this version is uninstalled. Run in place (_?=), so that the
  ; wait lasts until it is done.
  IfFileExists "$INSTDIR\uninstall.exe" 0 fresh
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    Delete "$INSTDIR\uninstall.exe"
  fresh:
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\beatstamp.exe"
  WriteRegStr HKLM "Software\${PRODUCT}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\beatstamp.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The journals of past runs in %LOCALAPPDATA%\Beatstamp\runs belong to the
; user, not to the installation, and stay.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder goes: never /r on a folder the user chose.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\${PRODUCT}"
SectionEnd
