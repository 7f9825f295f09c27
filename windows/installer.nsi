; The Windows installer of Kestrava Subtitles Generator. scripts/windows/installer builds it
; with makensis from the deployed folder, with these defines:
;   VERSION, NUMERIC_VERSION (four numbers), OUTFILE, ICON, and PAYLOAD: the generated
;   lists of the folder's files (PAYLOAD_INSTALL, PAYLOAD_DELETE, PAYLOAD_PROGRAMS).
;
; Per user by default, without administrator rights; for all users, into Program Files, when
; started as administrator. Command line, besides NSIS's /S and /D=FOLDER:
;   /CURRENTUSER, /ALLUSERS    the kind of install
;   /CONTEXTMENU               add the Explorer context-menu entry
; and of the uninstaller: /REMOVESETTINGS also deletes the user's settings.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
!ifndef COMPRESSION
  !define COMPRESSION "/SOLID lzma"
!endif
SetCompressor ${COMPRESSION}

!define PRODUCT "Kestrava Subtitles Generator"
!define PUBLISHER "Kestrava"
!define EXE "kestrava-subtitles.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KestravaSubtitlesGenerator"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; The context-menu entry of the first media type it is made for (shell/shellentries.cpp):
; its command names the program the entry starts.
!define SHELL_COMMAND_KEY "Software\Classes\SystemFileAssociations\.mp4\shell\KestravaSubGenerator\command"
; QStandardPaths' configuration folder of the program (organisation, then application).
!define USER_CONFIG_DIR "$LOCALAPPDATA\${PUBLISHER}\${PRODUCT}"
; GetKnownFolderPath's FOLDERID_UserProgramFiles.
!define FOLDERID_UserProgramFiles {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}
; Windows' ERROR_ELEVATION_REQUIRED, the exit code when administrator rights are missing.
!define EXIT_NEEDS_ADMIN 740

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include Sections.nsh
!include "${PAYLOAD}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

Var IsAdmin
Var AllUsers
Var FolderGiven
Var Params
Var ContextMenuGiven
Var ModeAllUsersButton

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION LaunchProgram

Page custom ModePageShow ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "$(UnSettingsTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(UnSettingsSubtitle)"
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(UnSettingsTop)"
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST " "
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.SettingsPageShow
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

LangString ModeTitle ${LANG_ENGLISH} "Choose Users"
LangString ModeSubtitle ${LANG_ENGLISH} "Choose for whom to install $(^NameDA)."
LangString ModeText ${LANG_ENGLISH} "$(^NameDA) can be installed for you alone, without administrator rights, or for everyone who uses this computer."
LangString ModeCurrentUser ${LANG_ENGLISH} "Only for me"
LangString ModeAllUsers ${LANG_ENGLISH} "For all users of this computer (into Program Files)"
LangString SecProgram ${LANG_ENGLISH} "${PRODUCT}"
LangString SecContextMenu ${LANG_ENGLISH} "Explorer context-menu entry"
LangString DescProgram ${LANG_ENGLISH} "The program, its translations, the folder for the speech engine and a Start-menu entry."
LangString DescContextMenu ${LANG_ENGLISH} "Adds $\"${PRODUCT}$\" to the right-click menu of video and audio files in File Explorer, for your account."
LangString InUse ${LANG_ENGLISH} "$(^NameDA) is running ($INSTDIR\$0). Close it, and any batch of it in a command prompt, then click Retry."
LangString NeedsAdmin ${LANG_ENGLISH} "Installing for all users needs administrator rights: start the installer with $\"Run as administrator$\"."
LangString UnNeedsAdmin ${LANG_ENGLISH} "$(^NameDA) was installed for all users: removing it needs administrator rights."
LangString RemovingOld ${LANG_ENGLISH} "Removing the earlier version, keeping your settings"
LangString OldUninstallFailed ${LANG_ENGLISH} "The earlier version in $INSTDIR could not be removed (exit code $0). Nothing was changed."
LangString ContextMenuFailed ${LANG_ENGLISH} "The context-menu entry could not be added (exit code $0)."
LangString UnSecSettings ${LANG_ENGLISH} "Also remove my settings"
LangString UnSettingsTitle ${LANG_ENGLISH} "Your Settings"
LangString UnSettingsSubtitle ${LANG_ENGLISH} "Choose whether to keep your settings."
LangString UnSettingsTop ${LANG_ENGLISH} "$(^NameDA) will be removed from your computer. Your settings stay for a later install unless you check the box below. Click Uninstall to start."
LangString UnDescSettings ${LANG_ENGLISH} "Deletes your settings (config.txt). Without this, they stay for a later install."

VIProductVersion "${NUMERIC_VERSION}"
VIFileVersion "${NUMERIC_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Provided as is, without warranty of any kind"

; Shared by the installer and the uninstaller (UN is "" or "un.").
!macro SHARED_FUNCTIONS UN
  ; Pushes 1 when the context-menu entry names a program of this folder, 0 otherwise (no
  ; entry, or one of another copy, which is left alone).
  Function ${UN}ContextMenuHere
    Push $0
    Push $1
    ReadRegStr $0 HKCU "${SHELL_COMMAND_KEY}" ""
    StrLen $1 '"$INSTDIR\'
    StrCpy $0 $0 $1
    ${If} $0 == '"$INSTDIR\'
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
    Pop $1
    Exch $0
  FunctionEnd

  ; A running program cannot be replaced or deleted: its executables do not open for
  ; writing while it runs. Asks to close it; in silent mode, and on Cancel, gives up
  ; before anything is changed.
  Function ${UN}CheckNotRunning
    Push $0
    Push $1
    !insertmacro PAYLOAD_PROGRAMS CHECK_NOT_RUNNING
    Pop $1
    Pop $0
  FunctionEnd
!macroend

!macro CHECK_NOT_RUNNING FILE
  StrCpy $0 "${FILE}"
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\$0"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $1 "$INSTDIR\$0" a
    ${IfNot} ${Errors}
      FileClose $1
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(InUse)" /SD IDCANCEL IDRETRY +2
    Abort
  ${Loop}
!macroend

; Both hand the kind of install over in SHCTX, $SMPROGRAMS and $LOCALAPPDATA.
!macro USE_MODE
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

;--------------------------------------------------------------------------------------------
; Installer

Section "!$(SecProgram)" SEC_PROGRAM
  SectionIn RO
  Call CheckNotRunning
  ; An earlier install in this folder goes first, by its own uninstaller, so that no file it
  ; had and this version has not stays behind. It keeps the user's settings.
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    DetailPrint "$(RemovingOld)"
    ClearErrors
    ExecWait '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      MessageBox MB_ICONSTOP "$(OldUninstallFailed)" /SD IDOK
      Abort
    ${EndIf}
    ; Run in place, it could not delete itself.
    Delete "$INSTDIR\${UNINSTALLER}"
  ${EndIf}

  !insertmacro PAYLOAD_INSTALL
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  ${If} $AllUsers == 1
    StrCpy $0 "/ALLUSERS"
  ${Else}
    StrCpy $0 "/CURRENTUSER"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" $0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" $0 /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${PAYLOAD_SIZE_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "$(SecContextMenu)" SEC_CONTEXTMENU
  ; The program writes the entry itself, for the user who runs it. The window program names
  ; itself in it, so that the entry opens no console.
  ClearErrors
  ExecWait '"$INSTDIR\${EXE}" --context-menu add' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    MessageBox MB_ICONEXCLAMATION "$(ContextMenuFailed)" /SD IDOK
  ${EndIf}
SectionEnd

!insertmacro SHARED_FUNCTIONS ""

; The default folder of the kind of install (or that of an earlier install of that kind),
; unless /D= named one; and the context-menu choice an earlier install made.
Function ApplyMode
  !insertmacro USE_MODE
  ${If} $AllUsers == 1
    StrCpy $0 "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    GetKnownFolderPath $0 ${FOLDERID_UserProgramFiles}
    ${If} $0 == ""
      StrCpy $0 "$LOCALAPPDATA\Programs"
    ${EndIf}
    StrCpy $0 "$0\${PRODUCT}"
  ${EndIf}
  ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 != ""
    StrCpy $0 $1
  ${EndIf}
  ${If} $FolderGiven == ""
    StrCpy $INSTDIR $0
  ${EndIf}
  ${If} $ContextMenuGiven != 1
    Call ContextMenuHere
    Pop $0
    ${If} $0 == 1
      !insertmacro SelectSection ${SEC_CONTEXTMENU}
    ${Else}
      !insertmacro UnselectSection ${SEC_CONTEXTMENU}
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $FolderGiven $INSTDIR
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $IsAdmin 1
  ${Else}
    StrCpy $IsAdmin 0
  ${EndIf}
  ${GetParameters} $Params

  ; Per user, unless asked otherwise, or an administrator upgrades an install for all users.
  StrCpy $AllUsers 0
  ${If} $IsAdmin == 1
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} $1 == ""
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $Params "/ALLUSERS" $0
  ${IfNot} ${Errors}
    ${If} $IsAdmin != 1
      MessageBox MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
      SetErrorLevel ${EXIT_NEEDS_ADMIN}
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $Params "/CURRENTUSER" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}

  ClearErrors
  ${GetOptions} $Params "/CONTEXTMENU" $0
  ${IfNot} ${Errors}
    StrCpy $ContextMenuGiven 1
    !insertmacro SelectSection ${SEC_CONTEXTMENU}
  ${EndIf}
  Call ApplyMode
FunctionEnd

; Only an administrator has the choice.
Function ModePageShow
  ${If} $IsAdmin != 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "$(ModeText)"
  Pop $0
  ${NSD_CreateRadioButton} 10u 32u -10u 12u "$(ModeCurrentUser)"
  Pop $1
  ${NSD_CreateRadioButton} 10u 48u -10u 12u "$(ModeAllUsers)"
  Pop $ModeAllUsersButton
  ${If} $AllUsers == 1
    ${NSD_Check} $ModeAllUsersButton
  ${Else}
    ${NSD_Check} $1
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModeAllUsersButton $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call ApplyMode
FunctionEnd

; Through Explorer, so that the program gets the user's ordinary rights even when the
; installer was started as administrator.
Function LaunchProgram
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE}"'
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SEC_PROGRAM} "$(DescProgram)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SEC_CONTEXTMENU} "$(DescContextMenu)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

;--------------------------------------------------------------------------------------------
; Uninstaller

Section "-un.Program"
  Call un.CheckNotRunning
  Call un.ContextMenuHere
  Pop $0
  ${If} $0 == 1
    ExecWait '"$INSTDIR\${EXE}" --context-menu remove'
  ${EndIf}
  !insertmacro PAYLOAD_DELETE
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "${SHORTCUT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

; The program keeps its settings beside itself where it may write (a per-user install), in
; the user's configuration folder otherwise.
Section /o "un.$(UnSecSettings)" SEC_UN_SETTINGS
  Delete "$INSTDIR\config.txt"
  ${If} $AllUsers == 1
    SetShellVarContext current
    Delete "${USER_CONFIG_DIR}\config.txt"
    RMDir "${USER_CONFIG_DIR}"
    RMDir "$LOCALAPPDATA\${PUBLISHER}"
    SetShellVarContext all
  ${EndIf}
SectionEnd

Section "-un.Folder"
  RMDir "$INSTDIR"
SectionEnd

!insertmacro SHARED_FUNCTIONS "un."

; Nothing is installed by this page: the space needed says nothing.
Function un.SettingsPageShow
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $0 $0 1023 ; the components page's space-required text
  ShowWindow $0 ${SW_HIDE}
FunctionEnd

Function un.onInit
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $IsAdmin 1
  ${Else}
    StrCpy $IsAdmin 0
  ${EndIf}
  ${un.GetParameters} $Params

  ; The kind of install is that of the entry naming this folder, unless a switch says.
  StrCpy $AllUsers 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${un.GetOptions} $Params "/ALLUSERS" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${un.GetOptions} $Params "/CURRENTUSER" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}

  ${If} $AllUsers == 1
  ${AndIf} $IsAdmin != 1
    ; Started without the rights (as Windows' list of programs starts it): ask for them,
    ; and wait, so that whoever started this waits for the removal.
    ClearErrors
    ExecShellWait "runas" "$EXEPATH" "$Params /ALLUSERS _?=$INSTDIR"
    ${If} ${Errors}
      MessageBox MB_ICONSTOP "$(UnNeedsAdmin)" /SD IDOK
      SetErrorLevel ${EXIT_NEEDS_ADMIN}
    ${EndIf}
    Quit
  ${EndIf}
  !insertmacro USE_MODE

  ClearErrors
  ${un.GetOptions} $Params "/REMOVESETTINGS" $0
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SEC_UN_SETTINGS}
  ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SEC_UN_SETTINGS} "$(UnDescSettings)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
