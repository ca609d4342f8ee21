; The installer of Zarnak for Windows, built by scripts/package-windows with Debian's makensis:
;   makensis -DVERSION=1.0 -DSTAGE=<folder of the files> -DICON=<zarnak.ico> -DOUTFILE=<setup.exe>
;            zarnak.nsi
; It installs the three programs, the README and the licences into Program Files\Zarnak, a Start
; menu entry with the program's icon (from zarnak.exe, which carries it), and an uninstaller
; that removes all of it again.
; A 64-bit installer, for the 64-bit programs it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

Name "Zarnak ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Zarnak"
Icon "${ICON}"
UninstallIcon "${ICON}"
LicenseData "${STAGE}\LICENSE.txt"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zarnak"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Zarnak"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\zarnak.exe"
  File "${STAGE}\zarnak-query.exe"
  File "${STAGE}\zarnak-server.exe"
  File "${STAGE}\zarnak-sample.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\LICENSE.Qt.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Zarnak.lnk" "$INSTDIR\zarnak.exe" "" "$INSTDIR\zarnak.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Zarnak"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zarnak.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Zarnak.lnk"
  Delete "$INSTDIR\zarnak.exe"
  Delete "$INSTDIR\zarnak-query.exe"
  Delete "$INSTDIR\zarnak-server.exe"
  Delete "$INSTDIR\zarnak-sample.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\LICENSE.Qt.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
