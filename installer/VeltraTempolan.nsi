; The Windows installer. Tempolan starts the tool from its own folder and reads the result
; in Tempolan.ini there, so the tool goes beside Tempolan.exe. Everything of ours in that
; folder has a name of our own: the two programs (with their manifests), the catalogue
; VELTMATERIAS.DBF, "Desinstalar VeltraTempolan.exe", and the subfolder VeltraTempolan\
; with the libraries (a private assembly the manifests name), the plugins, Qt's Spanish
; texts and the help. The uninstaller removes what the list written at install time names.
;
; scripts/package-windows.sh stages the files and passes VERSION, STAGE (the staged
; folder) and OUTFILE, and FILES: an include with the macros VT_FILES (one VT_FILE per
; staged file but the catalogue) and VT_FOLDERS (one VT_FOLDER per subfolder, deepest
; first).
Unicode true
; A 64-bit installer for a 64-bit program: it also runs where no 32-bit layer is installed.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"

!define OWN "VeltraTempolan"
!define LIST "${OWN}\archivos-instalados.txt"
!define UNINSTALLER "Desinstalar VeltraTempolan.exe"
!define CATALOGUE "VELTMATERIAS.DBF"
!define NEW_CATALOGUE "VELTMATERIAS.nuevo.DBF"
!define KEY "Software\VeltraTempolan"
!define UNINST "Software\Microsoft\Windows\CurrentVersion\Uninstall\VeltraTempolan"
!define DEFAULT_DIR "C:\VeltraTempolan"

Name "VeltraTempolan ${VERSION}"
OutFile "${OUTFILE}"
; No InstallDir: an empty $INSTDIR in .onInit means no /D= was given, and .onInit chooses.
BrandingText "VeltraTempolan ${VERSION}"

Var Tempolan      ; Tempolan's folder, when found
Var Earlier       ; the folder of an earlier install of this tool (registry), or ""
Var EarlierSum    ; the checksum recorded for the catalogue that install put down, or ""
Var DirTop        ; the directory page's explanation
Var FinishText
Var List          ; the list of installed files being written
Var NewerDir      ; where NewerInstalled found a newer version

!define MUI_ABORTWARNING
!define MUI_DIRECTORYPAGE_TEXT_TOP "$DirTop"
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_RUN "$INSTDIR\VeltraTempolan.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir VeltraTempolan"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
Page custom NoTempolanPage
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductName" "VeltraTempolan"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileDescription" "Intercambio de datos entre Tempolan y Veltra"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "LegalCopyright" "VeltraTempolan"

!include "${FILES}"

; ---------------------------------------------------------------------------------------
; Shared by the installer (an update or a move removes the earlier install) and the
; uninstaller.

; A folder as the registry may give it: no quotes, no closing backslash.
!macro CLEAN_FOLDER UN
Function ${UN}CleanFolder
    Exch $0
    Push $1
    StrCpy $1 $0 1
    ${If} $1 == '"'
        StrCpy $0 $0 "" 1
    ${EndIf}
    ${Do}
        StrCpy $1 $0 1 -1
        ${If} $1 == '"'
        ${OrIf} $1 == "\"
            StrCpy $0 $0 -1
        ${Else}
            ${Break}
        ${EndIf}
    ${Loop}
    Pop $1
    Exch $0
FunctionEnd
!macroend
!insertmacro CLEAN_FOLDER ""
!insertmacro CLEAN_FOLDER "un."

; The checksum (CRC-32, hex) of a file; "" when it cannot be read, which counts as changed.
!macro FILE_SUM UN
Function ${UN}FileSum
    Exch $0
    Push $1
    Push $2
    Push $3
    Push $4
    ClearErrors
    FileOpen $1 $0 r
    ${If} ${Errors}
        StrCpy $0 ""
    ${Else}
        System::Call "kernel32::GetFileSize(p r1, p 0) i .r2"
        System::Alloc $2
        Pop $3
        System::Call "kernel32::ReadFile(p r1, p r3, i r2, *i .r4, p 0) i .r0"
        ${If} $0 != 0
        ${AndIf} $4 == $2
            System::Call "ntdll::RtlComputeCrc32(i 0, p r3, i r2) i .r0"
            IntFmt $0 "%08X" $0
        ${Else}
            StrCpy $0 ""
        ${EndIf}
        System::Free $3
        FileClose $1
    ${EndIf}
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd
!macroend
!insertmacro FILE_SUM ""
!insertmacro FILE_SUM "un."

; Removes an install from a folder by the list it wrote: each file named, then each
; subfolder when empty. Never the catalogue (decided by the caller), never anything else.
!macro REMOVE_INSTALLED UN
Function ${UN}RemoveInstalled
    Exch $0 ; the folder
    Push $1
    Push $2
    Push $3
    ${If} ${FileExists} "$0\${LIST}"
        ClearErrors
        FileOpen $1 "$0\${LIST}" r
        ${IfNot} ${Errors}
            ${Do}
                ClearErrors
                FileRead $1 $2
                ${If} ${Errors}
                    ${Break}
                ${EndIf}
                ${Do}
                    StrCpy $3 $2 1 -1
                    ${If} $3 == "$\r"
                    ${OrIf} $3 == "$\n"
                        StrCpy $2 $2 -1
                    ${Else}
                        ${Break}
                    ${EndIf}
                ${Loop}
                ; Only plain names inside the folder; a damaged line removes nothing.
                StrCpy $3 $2 1
                ${If} $2 == ""
                ${OrIf} $3 == "\"
                ${Continue}
                ${EndIf}
                ClearErrors
                ${WordFind} $2 ".." "E#" $3
                ${IfNot} ${Errors}
                    ${Continue}
                ${EndIf}
                ClearErrors
                ${WordFind} $2 ":" "E#" $3
                ${IfNot} ${Errors}
                    ${Continue}
                ${EndIf}
                ${If} $2 == "${CATALOGUE}"
                    ${Continue}
                ${EndIf}
                StrCpy $3 $2 1 -1
                ${If} $3 == "\"
                    RMDir "$0\$2"
                ${Else}
                    Delete "$0\$2"
                ${EndIf}
            ${Loop}
            FileClose $1
        ${EndIf}
        Delete "$0\${LIST}"
        RMDir "$0\${OWN}"
    !if "${UN}" == ""
    ${ElseIf} ${FileExists} "$0\Desinstalar.exe"
        ; The first installer's layout, with no list: its own uninstaller, run in place,
        ; with the catalogue put out of its reach (it removed the catalogue unasked).
        Rename "$0\${CATALOGUE}" "$0\${CATALOGUE}.conservado"
        ExecWait '"$0\Desinstalar.exe" /S _?=$0'
        Delete "$0\Desinstalar.exe"
        Rename "$0\${CATALOGUE}.conservado" "$0\${CATALOGUE}"
    !endif
    ${EndIf}
    RMDir "$0"
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro REMOVE_INSTALLED ""
!insertmacro REMOVE_INSTALLED "un."

; ---------------------------------------------------------------------------------------
; The installer.

; Tempolan's folder from the uninstall entries of the current registry view: a DisplayName
; starting with "Tempolan" and an InstallLocation holding Tempolan.exe.
Function FindInView
    Push $0
    Push $1
    Push $2
    StrCpy $0 0
    ${Do}
        ClearErrors
        EnumRegKey $1 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall" $0
        ${If} ${Errors}
        ${OrIf} $1 == ""
            ${Break}
        ${EndIf}
        IntOp $0 $0 + 1
        ReadRegStr $2 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\$1" "DisplayName"
        StrCpy $2 $2 8
        ${If} $2 != "Tempolan"
            ${Continue}
        ${EndIf}
        ReadRegStr $2 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\$1" "InstallLocation"
        Push $2
        Call CleanFolder
        Pop $2
        ${If} $2 != ""
        ${AndIf} ${FileExists} "$2\Tempolan.exe"
            StrCpy $Tempolan $2
            ${Break}
        ${EndIf}
    ${Loop}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Tempolan is a 32-bit program: its entry is in the 32-bit view (Wow6432Node); the 64-bit
; view too, then the usual program folders.
Function FindTempolan
    StrCpy $Tempolan ""
    SetRegView 32
    Call FindInView
    ${If} $Tempolan == ""
        SetRegView 64
        Call FindInView
    ${EndIf}
    SetRegView 64
    ${If} $Tempolan == ""
    ${AndIf} ${FileExists} "$PROGRAMFILES32\Tempolan\Tempolan.exe"
        StrCpy $Tempolan "$PROGRAMFILES32\Tempolan"
    ${EndIf}
    ${If} $Tempolan == ""
    ${AndIf} ${FileExists} "$PROGRAMFILES64\Tempolan\Tempolan.exe"
        StrCpy $Tempolan "$PROGRAMFILES64\Tempolan"
    ${EndIf}
FunctionEnd

; The version of VeltraTempolan.exe in a folder ("" when none is there or it has no
; version resource; then the registry's, when the folder is the recorded one).
Function InstalledVersion
    Exch $0
    Push $1
    Push $2
    Push $3
    ClearErrors
    GetDLLVersion "$0\VeltraTempolan.exe" $1 $2
    ${IfNot} ${Errors}
        IntOp $3 $1 >> 16
        IntOp $1 $1 & 0xFFFF
        IntOp $2 $2 >> 16
        StrCpy $0 "$3.$1.$2"
    ${ElseIf} $0 == $Earlier
    ${AndIf} ${FileExists} "$0\VeltraTempolan.exe"
        ReadRegStr $0 HKLM "${UNINST}" "DisplayVersion"
    ${Else}
        StrCpy $0 ""
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; A newer version installed where this one would go, or where an earlier install is:
; pushes that version (its folder in $NewerDir), or "".
Function NewerInstalled
    Push $0
    Push $1
    Push $INSTDIR
    Call InstalledVersion
    Pop $0
    ${If} $0 != ""
        ${VersionCompare} $0 "${VERSION}" $1
        ${If} $1 == 1
            StrCpy $NewerDir $INSTDIR
            Pop $1
            Exch $0
            Return
        ${EndIf}
    ${EndIf}
    ${If} $Earlier != ""
        Push $Earlier
        Call InstalledVersion
        Pop $0
        ${If} $0 != ""
            ${VersionCompare} $0 "${VERSION}" $1
            ${If} $1 == 1
                StrCpy $NewerDir $Earlier
                Pop $1
                Exch $0
                Return
            ${EndIf}
        ${EndIf}
    ${EndIf}
    StrCpy $0 ""
    Pop $1
    Exch $0
FunctionEnd

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "VeltraTempolan necesita Windows de 64 bits. \
            Instálelo en un equipo con Windows de 64 bits."
        Abort
    ${EndIf}
    SetRegView 64
    ReadRegStr $Earlier HKLM "${KEY}" "Carpeta"
    Push $Earlier
    Call CleanFolder
    Pop $Earlier
    ReadRegStr $EarlierSum HKLM "${KEY}" "Catalogo"
    Call FindTempolan
    ; /D= wins; else Tempolan's folder; else where the tool already is; else the default.
    ${If} $INSTDIR == ""
        ${If} $Tempolan != ""
            StrCpy $INSTDIR $Tempolan
        ${ElseIf} $Earlier != ""
        ${AndIf} ${FileExists} "$Earlier\VeltraTempolan.exe"
            StrCpy $INSTDIR $Earlier
        ${Else}
            StrCpy $INSTDIR "${DEFAULT_DIR}"
        ${EndIf}
    ${EndIf}
    ${If} $Tempolan != ""
        StrCpy $DirTop "Tempolan está instalado en $Tempolan. VeltraTempolan se instala en \
            esa misma carpeta porque Tempolan busca allí la herramienta y su archivo \
            Tempolan.ini. Cambie la carpeta solo si Tempolan está en otra."
    ${Else}
        StrCpy $DirTop "No se ha encontrado Tempolan en este equipo. Tempolan busca la \
            herramienta en su propia carpeta (la que contiene Tempolan.exe): si Tempolan \
            está instalado, elija esa carpeta."
    ${EndIf}
    ; Silent, an older version over a newer one changes nothing and says so by its exit code.
    ${If} ${Silent}
        Call NewerInstalled
        Pop $0
        ${If} $0 != ""
            SetErrorLevel 2
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

Function DirectoryLeave
    Push $INSTDIR
    Call CleanFolder
    Pop $INSTDIR
    Call NewerInstalled
    Pop $0
    ${If} $0 != ""
        MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "En $NewerDir ya \
            está instalada la versión $0 de VeltraTempolan, más nueva que esta (${VERSION}).$\r$\n\
            ¿Instalar la versión ${VERSION} en su lugar? Pulse No para dejar la versión $0." \
            IDYES +2
        Abort
    ${EndIf}
FunctionEnd

; A chosen folder without Tempolan.exe: a warning, not a refusal.
Function NoTempolanPage
    ${If} ${FileExists} "$INSTDIR\Tempolan.exe"
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Tempolan no está en esta carpeta" \
        "En $INSTDIR no hay ningún Tempolan.exe."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 100% "Tempolan busca VeltraTempolan en su propia carpeta \
        (la que contiene Tempolan.exe) y deja allí su archivo Tempolan.ini. Instalado en \
        $INSTDIR, Tempolan no encontrará la herramienta; sí podrá abrirla usted desde el \
        menú Inicio.$\r$\n$\r$\nPulse Atrás para elegir la carpeta de Tempolan, o Instalar \
        para instalar en $INSTDIR de todos modos."
    Pop $0
    nsDialogs::Show
FunctionEnd

!macro VT_FILE NAME
    File "/oname=$INSTDIR\${NAME}" "${STAGE}\${NAME}"
    FileWrite $List "${NAME}$\r$\n"
!macroend
!macro VT_FOLDER NAME
    FileWrite $List "${NAME}\$\r$\n"
!macroend

Section "VeltraTempolan" SecProgram
    SectionIn RO
    SetShellVarContext all
    SetRegView 64
    StrCpy $FinishText "VeltraTempolan ${VERSION} se ha instalado en $INSTDIR.$\r$\n$\r$\n\
        Pulse Terminar para cerrar este asistente."

    ; An earlier install in another folder moves here: a catalogue the school changed comes
    ; along (unless this folder has one), the rest of that install goes.
    ${If} $Earlier != ""
    ${AndIf} $Earlier != $INSTDIR
    ${AndIf} ${FileExists} "$Earlier\VeltraTempolan.exe"
        DetailPrint "Se retira la instalación anterior de $Earlier"
        ${If} ${FileExists} "$Earlier\${CATALOGUE}"
            Push "$Earlier\${CATALOGUE}"
            Call FileSum
            Pop $0
            ${If} $EarlierSum != ""
            ${AndIf} $0 == $EarlierSum
                Delete "$Earlier\${CATALOGUE}"
            ${ElseIfNot} ${FileExists} "$INSTDIR\${CATALOGUE}"
                CreateDirectory "$INSTDIR"
                ClearErrors
                CopyFiles /SILENT "$Earlier\${CATALOGUE}" "$INSTDIR"
                Push "$INSTDIR\${CATALOGUE}"
                Call FileSum
                Pop $1
                ${IfNot} ${Errors}
                ${AndIf} $1 == $0
                ${AndIf} $0 != ""
                    Delete "$Earlier\${CATALOGUE}"
                ${EndIf}
            ${EndIf}
        ${EndIf}
        Push $Earlier
        Call RemoveInstalled
    ${EndIf}
    ; An earlier install in this folder: its programs, libraries and help are replaced.
    Push $INSTDIR
    Call RemoveInstalled

    CreateDirectory "$INSTDIR\${OWN}"
    ClearErrors
    FileOpen $List "$INSTDIR\${LIST}" w
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "No se puede escribir en $INSTDIR\${OWN}. Compruebe \
            que la carpeta existe y que puede escribir en ella, y vuelva a instalar." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    SetOutPath "$INSTDIR"
    !insertmacro VT_FILES

    ; The catalogue: one the school changed (it differs from the one the last install put
    ; down; with no record, any one already there) stays, and this version's goes beside it.
    StrCpy $1 "${CATALOGUE}"
    ${If} ${FileExists} "$INSTDIR\${CATALOGUE}"
        Push "$INSTDIR\${CATALOGUE}"
        Call FileSum
        Pop $0
        ${If} $EarlierSum == ""
        ${OrIf} $0 != $EarlierSum
            StrCpy $1 "${NEW_CATALOGUE}"
        ${EndIf}
    ${EndIf}
    File "/oname=$INSTDIR\$1" "${STAGE}\${CATALOGUE}"
    ${If} $1 == "${NEW_CATALOGUE}"
        FileWrite $List "${NEW_CATALOGUE}$\r$\n"
        DetailPrint "Se conserva el catálogo de materias $INSTDIR\${CATALOGUE}; el de esta \
            versión queda en ${NEW_CATALOGUE}"
        StrCpy $FinishText "VeltraTempolan ${VERSION} se ha instalado en $INSTDIR.$\r$\n$\r$\n\
            Su catálogo de materias ${CATALOGUE} tiene cambios y se ha conservado. El de esta \
            versión está a su lado, en ${NEW_CATALOGUE}: compárelos y pase a ${CATALOGUE} lo \
            que quiera de él."
    ${EndIf}
    Push "$INSTDIR\$1"
    Call FileSum
    Pop $0
    WriteRegStr HKLM "${KEY}" "Catalogo" $0

    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    FileWrite $List "${UNINSTALLER}$\r$\n"
    !insertmacro VT_FOLDERS
    FileClose $List

    ; Tempolan starts the tool with the user's rights, and the tool writes its result into
    ; Tempolan's Tempolan.ini, which under Program Files users may not write: they get the
    ; right to change that one file. It is Tempolan's: never made or written here.
    ${If} ${FileExists} "$INSTDIR\Tempolan.ini"
        ; *S-1-5-32-545 is the Users group under any language of Windows.
        nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR\Tempolan.ini" /grant *S-1-5-32-545:(M)'
        Pop $0
        ${If} $0 != 0
            DetailPrint "No se pudo dar a los usuarios permiso para modificar \
                $INSTDIR\Tempolan.ini: délo en Propiedades, Seguridad de ese archivo."
        ${EndIf}
    ${EndIf}

    WriteRegStr HKLM "${KEY}" "Carpeta" "$INSTDIR"
    WriteRegStr HKLM "${KEY}" "Version" "${VERSION}"
    WriteRegStr HKLM "${UNINST}" "DisplayName" "VeltraTempolan"
    WriteRegStr HKLM "${UNINST}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINST}" "Publisher" "VeltraTempolan"
    WriteRegStr HKLM "${UNINST}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINST}" "DisplayIcon" "$INSTDIR\VeltraTempolan.exe"
    WriteRegStr HKLM "${UNINST}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINST}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINST}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINST}" "NoRepair" 1
    CreateDirectory "$SMPROGRAMS\VeltraTempolan"
    CreateShortcut "$SMPROGRAMS\VeltraTempolan\VeltraTempolan.lnk" "$INSTDIR\VeltraTempolan.exe" \
        "" "$INSTDIR\VeltraTempolan.exe" 0 SW_SHOWNORMAL "" "Intercambio de datos entre Tempolan y Veltra"
    CreateShortcut "$SMPROGRAMS\VeltraTempolan\Ayuda de VeltraTempolan.lnk" "$INSTDIR\${OWN}\VELTRA.chm"
    CreateShortcut "$SMPROGRAMS\VeltraTempolan\Desinstalar VeltraTempolan.lnk" "$INSTDIR\${UNINSTALLER}"
SectionEnd

; ---------------------------------------------------------------------------------------
; The uninstaller: what the list names, and the catalogue only as it was installed.
; Tempolan.ini, a catalogue the school changed, C:\TLTEMP and its tables stay.
Section "Uninstall"
    SetShellVarContext all
    SetRegView 64
    ReadRegStr $1 HKLM "${KEY}" "Catalogo"
    ${If} ${FileExists} "$INSTDIR\${CATALOGUE}"
        Push "$INSTDIR\${CATALOGUE}"
        Call un.FileSum
        Pop $0
        ${If} $1 != ""
        ${AndIf} $0 == $1
            Delete "$INSTDIR\${CATALOGUE}"
        ${Else}
            DetailPrint "Se conserva el catálogo de materias $INSTDIR\${CATALOGUE}: tiene \
                cambios de su centro."
        ${EndIf}
    ${EndIf}
    Push $INSTDIR
    Call un.RemoveInstalled

    ; The shared entries only when they are this install's (an uninstaller left in an
    ; earlier folder does not remove those of the current install).
    ReadRegStr $0 HKLM "${KEY}" "Carpeta"
    Push $0
    Call un.CleanFolder
    Pop $0
    ${If} $0 == ""
    ${OrIf} $0 == $INSTDIR
        Delete "$SMPROGRAMS\VeltraTempolan\VeltraTempolan.lnk"
        Delete "$SMPROGRAMS\VeltraTempolan\Ayuda de VeltraTempolan.lnk"
        Delete "$SMPROGRAMS\VeltraTempolan\Desinstalar VeltraTempolan.lnk"
        RMDir "$SMPROGRAMS\VeltraTempolan"
        DeleteRegKey HKLM "${UNINST}"
        DeleteRegKey HKLM "${KEY}"
    ${EndIf}
SectionEnd
