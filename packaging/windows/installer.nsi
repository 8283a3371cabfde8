; The Windows installer: the folder the zip holds, installed for the current user alone (no
; administrator rights), with a Start menu shortcut and an entry in "Apps & features".
; tools/windows/make-installer.sh builds it; it defines STAGE (the folder), OUTFILE, LICENSE
; (the licence text with a byte order mark), FILES/UNFILES (the lists of the folder's files to
; install and to delete) and VALUES (the build's installer-values.nsh).
; A 64-bit installer for the 64-bit program (and for a Wine without its 32-bit half).
Target amd64-unicode
!include "${VALUES}"
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvilon"
!define SHORTCUT "Тарвилон.lnk"

Name "Тарвилон"
Caption "Установка Тарвилона ${VERSION}"
UninstallCaption "Удаление Тарвилона"
BrandingText "Тарвилон ${VERSION}"
OutFile "${OUTFILE}"
; The user's own programs folder (FOLDERID_UserProgramFiles); an earlier installation's folder
; when there is one, so that a new version replaces it.
InstallDir "$LOCALAPPDATA\Programs\Тарвилон"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "Тарвилон"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка Тарвилона"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${COPYRIGHT}, лицензия MIT"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarvilon.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить Тарвилон"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section "Тарвилон" section_program
  SectionIn RO
  ; An earlier installation goes first, by its own uninstaller, which knows its files: what the
  ; new version no longer has does not stay behind. _?= runs it in place and waits for it.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Удаление прежней версии из $0"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\tarvilon.exe" "" "$INSTDIR\tarvilon.exe" 0 \
    SW_SHOWNORMAL "" "Проверка ссылок сайта"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Тарвилон"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarvilon.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://tarvilon.ru/"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Ярлык на рабочем столе" section_desktop
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\tarvilon.exe" "" "$INSTDIR\tarvilon.exe" 0 \
    SW_SHOWNORMAL "" "Проверка ссылок сайта"
SectionEnd

; Only the files this version installed: a folder the user chose may hold others.
Section "Uninstall"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
