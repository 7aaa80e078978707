; Quillark's Windows installer (scripts/package-windows passes VERSION, OUTFILE, ICON,
; LICENSE_FILE and the generated INSTALL_LIST and UNINSTALL_LIST).
;
; A per-user install into %LOCALAPPDATA%\Programs\Quillark, or Program Files for every user when
; the installer runs as administrator. /CurrentUser forces the per-user install; /D=<folder> (last
; on the command line, as NSIS has it) picks the folder; /S installs silently.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define PRODUCT "Quillark"
!define PUBLISHER "Quillark"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillark"
; Beside the installed program: tells the program it is installed (the user's files go to the
; user's folders) and tells the uninstaller which kind of install it removes.
!define MARKER "quillark.installed"
; The second Start-menu shortcut: the program in practice mode.
!define PRACTICE_SHORTCUT "Quillark 离线练习"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_NUMERIC}"
VIFileVersion "${VERSION_NUMERIC}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quillark.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Var AllUsers

; A program of the folder that is running cannot be replaced or removed (its file is open): the
; user is asked to end it first, and a silent run stops with exit code 5 before changing anything.
!macro RefuseWhileRunning exe
  ${If} ${FileExists} "$INSTDIR\${exe}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${exe}" a
    ${If} ${Errors}
      Goto running
    ${EndIf}
    FileClose $0
  ${EndIf}
!macroend
!macro DefineEnsureNotRunning prefix
  Function ${prefix}EnsureNotRunning
    retry:
    !insertmacro RefuseWhileRunning "quillark.exe"
    !insertmacro RefuseWhileRunning "quillark-cli.exe"
    !insertmacro RefuseWhileRunning "quillark-sandbox.exe"
    Return
    running:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Quillark 正在运行。请先退出 Quillark（点「退出系统」，或在托盘图标的菜单里点「退出程序」），然后点「重试」。" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 5
    Quit
  FunctionEnd
!macroend
!insertmacro DefineEnsureNotRunning ""
!insertmacro DefineEnsureNotRunning "un."

Function .onInit
  SetRegView 64
  StrCpy $AllUsers 0
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $AllUsers 1
  ${EndIf}
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/CurrentUser" $2
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ; /D= has set the folder already.
  ${If} $INSTDIR == ""
    ${If} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Quillark"
  Call EnsureNotRunning
  !include "${INSTALL_LIST}"
  SetOutPath "$INSTDIR"
  WriteINIStr "$INSTDIR\${MARKER}" "Install" "AllUsers" "$AllUsers"
  WriteINIStr "$INSTDIR\${MARKER}" "Install" "Version" "${VERSION}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quillark.exe" "" "$INSTDIR\quillark.exe" 0
  ; Practice on the bundled offline market, without keys or the internet.
  CreateShortcut "$SMPROGRAMS\${PRACTICE_SHORTCUT}.lnk" "$INSTDIR\quillark.exe" "--practice" \
    "$INSTDIR\quillark.exe" 0 "" "" "在本机的练习市场上试用 Quillark（只有样例数据）"

  ; Apps & features lists it under the registry root of the install's kind: SHCTX is HKLM for an
  ; install for every user and HKCU for one user's (SetShellVarContext in .onInit).
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillark.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
  ReadINIStr $AllUsers "$INSTDIR\${MARKER}" "Install" "AllUsers"
  ${If} $AllUsers == 1
    ; An install for every user is removed by an administrator only: without the rights, the
    ; files and the entry would be left half removed.
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "Quillark 是为这台电脑的所有用户安装的，请在卸载程序上点右键，选「以管理员身份运行」。" /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; Removes what the installer put there and nothing else: the user's options
; (%APPDATA%\Quillark, or options\ beside the program) and packages stay, and so does the folder
; while it holds anything of the user's.
Section "Uninstall"
  Call un.EnsureNotRunning
  !include "${UNINSTALL_LIST}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRACTICE_SHORTCUT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${MARKER}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
