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
; The exit status of an installer or uninstaller that changed nothing because Тарвилон runs.
!define STATUS_RUNNING 3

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
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "Прервать установку Тарвилона?"
!define MUI_COMPONENTSPAGE_NODESC

; NSIS's own Russian texts put the name in the nominative case («мастер установки Тарвилон»):
; each page used here has its own texts.
!define MUI_WELCOMEPAGE_TITLE "Вас приветствует мастер установки Тарвилона"
!define MUI_WELCOMEPAGE_TEXT "Мастер установит Тарвилон ${VERSION}, программу проверки ссылок сайта, \
  для текущего пользователя: права администратора не нужны.$\r$\n$\r$\n\
  Прежняя версия, если она установлена, будет заменена. Если Тарвилон запущен, закройте его.$\r$\n$\r$\n\
  Нажмите «Далее», чтобы продолжить."
!insertmacro MUI_PAGE_WELCOME

!define MUI_PAGE_HEADER_SUBTEXT "Перед установкой Тарвилона прочитайте условия лицензии."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Если вы принимаете условия лицензии, нажмите «Принимаю»: \
  без этого Тарвилон не будет установлен."
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"

!define MUI_PAGE_HEADER_SUBTEXT "Выберите, что установить вместе с Тарвилоном."
!define MUI_COMPONENTSPAGE_TEXT_TOP "Ярлык в меню «Пуск» создаётся всегда, ярлык на рабочем столе — \
  если он отмечен. Нажмите «Далее», чтобы продолжить."
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST "Установить:"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_SUBTEXT "Выберите папку для установки Тарвилона."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Тарвилон будет установлен в эту папку. Чтобы выбрать другую, \
  нажмите «Обзор...». Нажмите «Установить», чтобы начать установку."
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE directory_leave
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_SUBTEXT "Подождите, идёт копирование файлов Тарвилона..."
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Тарвилон установлен."
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "Тарвилон не установлен."
!insertmacro MUI_PAGE_INSTFILES
; Unlike the others, this one stays defined after its page.
!undef MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT

!define MUI_FINISHPAGE_TITLE "Установка Тарвилона завершена"
!define MUI_FINISHPAGE_TEXT "Тарвилон ${VERSION} установлен, его ярлык — в меню «Пуск».$\r$\n$\r$\n\
  Нажмите «Готово», чтобы закрыть мастер."
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarvilon.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить Тарвилон"
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_TEXT "Удаление Тарвилона"
!define MUI_PAGE_HEADER_SUBTEXT "Тарвилон будет удалён с компьютера."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Тарвилон будет удалён из этой папки вместе с ярлыками. \
  Нажмите «Удалить», чтобы продолжить."
!insertmacro MUI_UNPAGE_CONFIRM

!define MUI_PAGE_HEADER_SUBTEXT "Подождите, идёт удаление файлов Тарвилона..."
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Удаление программы успешно завершено."
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "Тарвилон не удалён."
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"

; Windows keeps the file of a running program open: it can neither be replaced nor deleted. So
; before anything changes, each program of the folder on the stack is opened for writing, which
; fails while it runs. The user is asked to close it and try again; silent, the installer or
; uninstaller ends with status STATUS_RUNNING at once. On the stack afterwards: "ok", or
; "cancel" when the user gave up.
!macro PROGRAM_RUNS FILE
  ${If} ${FileExists} "${FILE}"
    ClearErrors
    FileOpen $1 "${FILE}" a
    ${If} ${Errors}
      StrCpy $2 "${FILE}"
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
!macroend
!macro PROGRAMS_CLOSED_FUNCTION PREFIX
Function ${PREFIX}programs_closed
  Exch $0
  Push $1
  Push $2
  ${Do}
    StrCpy $2 ""
    !insertmacro PROGRAM_RUNS "$0\tarvilon.exe"
    !insertmacro PROGRAM_RUNS "$0\tarvilon-cli.exe"
    ${If} $2 == ""
      StrCpy $0 "ok"
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${STATUS_RUNNING}
      Quit
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Тарвилон запущен:$\r$\n$2$\r$\n$\r$\nПока он открыт, его файлы нельзя заменить или удалить. Закройте Тарвилон и повторите попытку." IDCANCEL`
      StrCpy $0 "cancel"
      ${Break}
    ${EndIf}
  ${Loop}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro PROGRAMS_CLOSED_FUNCTION ""
!insertmacro PROGRAMS_CLOSED_FUNCTION "un."

; The folders an installation replaces: the earlier installation's, and the one chosen. On the
; stack afterwards: "ok" or "cancel", as from programs_closed.
Function installed_programs_closed
  Push $0
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    Push $0
    Call programs_closed
    Pop $0
    ${If} $0 != "ok"
      Exch $0
      Return
    ${EndIf}
  ${EndIf}
  Push $INSTDIR
  Call programs_closed
  Exch
  Pop $0
FunctionEnd

; Asked on leaving the folder page, the user stays on it after "Cancel".
Function directory_leave
  Call installed_programs_closed
  Pop $0
  ${If} $0 != "ok"
    Abort
  ${EndIf}
FunctionEnd

; NSIS writes its shortcuts with the system's shell. Wine's stores the target in the link info as
; a path in the ANSI code page (`????????` for Cyrillic under any other), besides the ID list
; with the folders' Unicode names, and reads that path first: the shortcut leads nowhere. Without
; the link info the shell takes the ID list, which Windows and Wine write with Unicode names; so
; each shortcut is rewritten without it, with the ForceNoLinkInfo flag. The .lnk path is on the
; stack.
!define LNK_HAS_ID_LIST 0x01
!define LNK_HAS_LINK_INFO 0x02
!define LNK_FORCE_NO_LINK_INFO 0x100
!macro COPY_BYTES FROM TO COUNT
  ${For} $5 1 ${COUNT}
    FileReadByte ${FROM} $6
    FileWriteByte ${TO} $6
  ${Next}
!macroend
Function unicode_shortcut
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  ${IfNot} ${FileExists} "$0"
    Goto done
  ${EndIf}
  FileOpen $1 "$0" r
  FileOpen $2 "$0.new" w
  ; The header is 76 bytes, its flags the 4 bytes at 20 (the two low ones are all this changes).
  !insertmacro COPY_BYTES $1 $2 20
  FileReadByte $1 $3
  FileReadByte $1 $4
  IntOp $4 $4 << 8
  IntOp $3 $3 | $4
  IntOp $4 $3 & ${LNK_HAS_LINK_INFO}
  ${If} $4 != 0
    IntOp $4 $3 & 0xfffd
    IntOp $4 $4 | ${LNK_FORCE_NO_LINK_INFO}
  ${Else}
    StrCpy $4 $3
  ${EndIf}
  IntOp $5 $4 & 0xff
  FileWriteByte $2 $5
  IntOp $5 $4 >> 8
  FileWriteByte $2 $5
  !insertmacro COPY_BYTES $1 $2 54
  ; The ID list: its size in 2 bytes, then the list.
  IntOp $4 $3 & ${LNK_HAS_ID_LIST}
  ${If} $4 != 0
    FileReadByte $1 $4
    FileReadByte $1 $5
    FileWriteByte $2 $4
    FileWriteByte $2 $5
    IntOp $5 $5 << 8
    IntOp $4 $4 | $5
    !insertmacro COPY_BYTES $1 $2 $4
  ${EndIf}
  ; The link info, left out: its size in 4 bytes counts them.
  IntOp $4 $3 & ${LNK_HAS_LINK_INFO}
  ${If} $4 != 0
    FileReadByte $1 $4
    FileReadByte $1 $5
    IntOp $5 $5 << 8
    IntOp $4 $4 | $5
    FileReadByte $1 $5
    IntOp $5 $5 << 16
    IntOp $4 $4 | $5
    FileReadByte $1 $5
    IntOp $5 $5 << 24
    IntOp $4 $4 | $5
    IntOp $4 $4 - 4
    FileSeek $1 $4 CUR
  ${EndIf}
  ; The strings and extra data, to the end.
  ${Do}
    ClearErrors
    FileReadByte $1 $6
    ${IfThen} ${Errors} ${|} ${Break} ${|}
    FileWriteByte $2 $6
  ${Loop}
  FileClose $1
  FileClose $2
  Delete "$0"
  Rename "$0.new" "$0"
  done:
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "Тарвилон" section_program
  SectionIn RO
  ; Again here: the silent installer has no pages, and a program may have started since.
  Call installed_programs_closed
  Pop $0
  ${If} $0 != "ok"
    SetErrorLevel ${STATUS_RUNNING}
    Quit
  ${EndIf}
  ; An earlier installation goes first, by its own uninstaller, which knows its files: what the
  ; new version no longer has does not stay behind. _?= runs it in place and waits for it.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Удаление прежней версии из $0"
    ClearErrors
    ExecWait '"$0\uninstall.exe" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
      MessageBox MB_OK|MB_ICONSTOP "Прежняя версия Тарвилона из $0 не удалена (код $1)." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\tarvilon.exe" "" "$INSTDIR\tarvilon.exe" 0 \
    SW_SHOWNORMAL "" "Проверка ссылок сайта"
  Push "$SMPROGRAMS\${SHORTCUT}"
  Call unicode_shortcut

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Тарвилон"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarvilon.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME_URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${HOME_URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Contact" "${EMAIL}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Ярлык на рабочем столе" section_desktop
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\tarvilon.exe" "" "$INSTDIR\tarvilon.exe" 0 \
    SW_SHOWNORMAL "" "Проверка ссылок сайта"
  Push "$DESKTOP\${SHORTCUT}"
  Call unicode_shortcut
SectionEnd

; An upgrade keeps the user's choice of a desktop shortcut: the earlier installation's is there
; (its uninstaller removes it, this installer makes it again).
Function .onInit
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$DESKTOP\${SHORTCUT}"
    SectionGetFlags ${section_desktop} $1
    IntOp $1 $1 | ${SF_SELECTED}
    SectionSetFlags ${section_desktop} $1
  ${EndIf}
FunctionEnd

Function un.onInit
  Push $INSTDIR
  Call un.programs_closed
  Pop $0
  ${If} $0 != "ok"
    SetErrorLevel ${STATUS_RUNNING}
    Quit
  ${EndIf}
FunctionEnd

; Only the files this version installed: a folder the user chose may hold others.
Section "Uninstall"
  ; Again here: a program may have started while the confirmation page was shown.
  Push $INSTDIR
  Call un.programs_closed
  Pop $0
  ${If} $0 != "ok"
    SetErrorLevel ${STATUS_RUNNING}
    Quit
  ${EndIf}
  !include "${UNFILES}"
  ; A program started since the check keeps its file: the uninstaller and the entry stay, for
  ; the next attempt, and the uninstall is not reported as done.
  ${If} ${FileExists} "$INSTDIR\tarvilon.exe"
  ${OrIf} ${FileExists} "$INSTDIR\tarvilon-cli.exe"
    MessageBox MB_OK|MB_ICONSTOP "Тарвилон удалён не полностью: его программа была запущена. \
      Закройте Тарвилон и удалите его ещё раз." /SD IDOK
    SetErrorLevel ${STATUS_RUNNING}
    Abort
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
