#!/usr/bin/env bash
# The installer under Wine, as schools would use it.
#  1. No Tempolan on the machine: silent install into C:\VeltraTempolan, the installed batch
#     tool on the sample school from a folder that is not the build's, the installed window
#     opened once (screenshot), silent uninstall; C:\TLTEMP and its tables stay as they were.
#  2. A 32-bit Tempolan registered (Wow6432Node) in C:\Program Files (x86)\Tempolan, with
#     its Tempolan.ini and a libxml2.dll of its own: the tool goes there; an update keeps
#     a catalogue the school changed (the new one beside it), Tempolan.ini and Tempolan's
#     files byte for byte; an older installer changes nothing and fails; the uninstaller
#     removes what was installed and nothing else.
#  3. An install in C:\VeltraTempolan (/D= wins over Tempolan's folder) moves beside
#     Tempolan with the next install, its changed catalogue with it.
# Needs an X display (xvfb-run) and WINEPREFIX set.
# Arguments: the installer, the source folder, a folder for the screenshot, and the build
# folder the installer was made from (default: the installer's folder), for an older one.
set -euo pipefail
setup=${1:?instalador}
source_dir=${2:?carpeta de las fuentes}
shots=${3:?carpeta para la captura}
build=${4:-$(dirname "$setup")}
run() { "$source_dir/scripts/wine-run.sh" "$@"; }
fail() {
    echo "FALLO: $*" >&2
    exit 1
}
# A silent (un)installer's work is done when Wine's server ends (the uninstaller goes on
# from a copy of itself in the temporary folder). Never forever: a server that stays is a
# failure of this check.
wait_wine() { timeout 300 wineserver -w || fail "Wine no terminó tras $1"; }
install() { # [installer options...]
    run "$setup" /S "$@"
    wait_wine "la instalación $*"
}
# Every file under a folder with its checksum, one per line.
snapshot() { (cd "$1" && find . -type f -exec sha256sum {} + | sort -k2); }
drive_c=$WINEPREFIX/drive_c
default_dir=$drive_c/VeltraTempolan
tltemp=$drive_c/TLTEMP
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu"
version=$(sed -n 's/^project(VeltraTempolan VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
catalogue=$build/instalador/VELTMATERIAS.DBF
[ -s "$catalogue" ] || fail "no está el catálogo preparado $catalogue (scripts/package-windows.sh)"

# What an install puts into a folder besides the catalogue: the two programs with their
# manifests and the uninstaller at the top, all the rest in the subfolder VeltraTempolan.
ours_top="Desinstalar VeltraTempolan.exe
VeltraTempolan
VeltraTempolan.exe
VeltraTempolan.exe.manifest
veltra-tempolan.exe
veltra-tempolan.exe.manifest"
check_installed() { # folder, where it is said to be
    local dir=$1 f
    for f in VeltraTempolan.exe veltra-tempolan.exe VELTMATERIAS.DBF "Desinstalar VeltraTempolan.exe" \
        VeltraTempolan/Qt6Core.dll VeltraTempolan/Qt6Widgets.dll VeltraTempolan/libxml2.dll \
        VeltraTempolan/VeltraTempolan.manifest VeltraTempolan/qtbase_es.qm \
        VeltraTempolan/platforms/qwindows.dll VeltraTempolan/help/index.html; do
        [ -e "$dir/$f" ] || fail "la instalación no dejó $f en $2"
    done
    # Nothing else of ours loose in the folder: no DLL, no plugin folder, no help.
    local extra
    extra=$(cd "$dir" && ls -1 | grep -vxF -e VELTMATERIAS.DBF -e VELTMATERIAS.nuevo.DBF \
        -e Tempolan.exe -e Tempolan.ini -e libxml2.dll | sort | comm -13 <(sort <<<"$ours_top") -) || true
    [ -z "$extra" ] || fail "la instalación dejó en $2 archivos sin nombre propio: $extra"
    # Nothing of the test build: no test library, no gtest.
    [ -z "$(find "$dir" -iname 'Qt6Test.dll' -o -iname '*gtest*')" ] || fail "el instalador lleva pruebas"
    [ -n "$(find "$start_menu" -iname 'VeltraTempolan.lnk' 2>/dev/null)" ] ||
        fail "no hay entrada en el menú Inicio"
}

rm -rf "$default_dir" "$tltemp"

# 1. No Tempolan: C:\VeltraTempolan.
install
check_installed "$default_dir" 'C:\VeltraTempolan'
# The version resource in both programs (their properties show it).
for f in VeltraTempolan.exe veltra-tempolan.exe; do
    strings -e l "$default_dir/$f" | grep -x "$version" >/dev/null || fail "$f no lleva la versión $version"
done
echo "ok: instalado en C:\\VeltraTempolan, con la versión $version en los programas"

# The sample school, from a folder of its own, into C:\TLTEMP (the working folder).
school=$drive_c/escuela
rm -rf "$school"
mkdir -p "$school" "$tltemp"
cp "$source_dir/samples/escuela/veltra.xml" "$source_dir/samples/escuela/codes.csv" "$school/"
tool='C:\VeltraTempolan\veltra-tempolan.exe'
(cd "$school" && run "$tool" check 'C:\escuela\veltra.xml' --codes 'C:\escuela\codes.csv' \
    --frames 1101,1102 >/dev/null) || fail "check de la escuela de ejemplo"
(cd "$school" && run "$tool" import 'C:\escuela\veltra.xml' --codes 'C:\escuela\codes.csv' \
    --frames 1101,1102 >/dev/null) || fail "import de la escuela de ejemplo"
cp "$source_dir/samples/escuela/SOLUC.DBF" "$tltemp/"
written=$(cd "$school" && run "$tool" export 'C:\escuela\veltra.xml' | tr -d '\r' | tail -n1)
[ "$written" = 'C:\escuela\ResultadoTempolanveltra.xml' ] || fail "export escribió «$written»"
[ -s "$school/ResultadoTempolanveltra.xml" ] || fail "no se escribió el documento exportado"
for t in CURSOST GRUPOST ASIGT PROFT DIASHORAST; do
    [ -s "$tltemp/$t.DBF" ] || fail "falta $t.DBF en C:\\TLTEMP tras la importación"
done
echo "ok: check, import y export de la escuela de ejemplo con el programa instalado"

# Prints the id of a visible window whose name matches, waiting up to tries x 0.2 s.
wait_window() {
    local id
    for _ in $(seq "$2"); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# The installed window, once: its libraries come from the subfolder, and so do its plugins.
# F1 is checked there too: which topic the help viewer is asked for (Wine's viewer draws
# no page without an HTML engine, but it names the topic it was given).
help_log=$shots/ayuda-f1.log
WINEDEBUG=+htmlhelp run 'C:\VeltraTempolan\VeltraTempolan.exe' >/dev/null 2>"$help_log" &
window_pid=$!
id=$(wait_window "^Exportar e importar datos entre Tempolan y Veltra\$" 300) ||
    fail "no se abrió la ventana del programa instalado"
sleep 1
import -window root "$shots/instalado.png" 2>/dev/null || true
xdotool windowfocus --sync "$id" 2>/dev/null || true
xdotool key F1
viewer=$(wait_window "^Ayuda de VeltraTempolan" 100) || fail "F1 no abrió la ayuda"
sleep 1
import -window root "$shots/ayuda-f1.png" 2>/dev/null || true
grep -a "HtmlHelpW" "$help_log" | grep -a 'VeltraTempolan\\\\VELTRA.chm::/herramienta.html' >/dev/null ||
    fail "F1 no pidió herramienta.html de VeltraTempolan\\VELTRA.chm: $(grep -a HtmlHelpW "$help_log" | head -n3)"
# Without a window manager, Wine keeps the keyboard with the viewer until it is let go.
xdotool windowfocus --sync "$viewer" 2>/dev/null || true
xdotool key alt+F4
sleep 1
echo "ok: F1 abre la ayuda en herramienta.html (captura en $shots/ayuda-f1.png)"
xdotool windowfocus --sync "$id" 2>/dev/null || true
xdotool key alt+s
for _ in $(seq 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.2; done
kill "$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true
wait_wine "la ventana"
echo "ok: ventana del programa instalado (captura en $shots/instalado.png)"

# Uninstall: C:\TLTEMP and everything in it stay byte for byte; the install goes whole
# (its catalogue too: unchanged, it is ours).
before=$(snapshot "$tltemp")
run 'C:\VeltraTempolan\Desinstalar VeltraTempolan.exe' /S
wait_wine "la desinstalación"
[ "$before" = "$(snapshot "$tltemp")" ] || fail "la desinstalación cambió C:\\TLTEMP"
[ ! -e "$default_dir" ] || fail "la desinstalación dejó en C:\\VeltraTempolan: $(cd "$default_dir" && find . | tr '\n' ' ')"
[ -z "$(find "$start_menu" -iname 'VeltraTempolan*' 2>/dev/null)" ] ||
    fail "la desinstalación dejó la entrada del menú Inicio"
! run reg query 'HKLM\Software\VeltraTempolan' >/dev/null 2>&1 || fail "la desinstalación dejó su clave del registro"
echo "ok: desinstalado; C:\\TLTEMP intacto"

# 2. Beside a 32-bit Tempolan, found through its uninstall entry.
tempolan=$drive_c/Program\ Files\ \(x86\)/Tempolan
mkdir -p "$tempolan"
printf 'MZ Tempolan (sustituto para la prueba)\r\n' >"$tempolan/Tempolan.exe"
printf '[Tempolan]\r\nUltimo=C:\\Horarios\\centro.tpl\r\n[Transformadores]\r\nTransformado=0\r\n' \
    >"$tempolan/Tempolan.ini"
# A library of Tempolan's own with a name one of ours has: never ours to replace or remove.
printf 'libxml2 de 32 bits de Tempolan\r\n' >"$tempolan/libxml2.dll"
theirs=$(snapshot "$tempolan")
entry='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Tempolan'
run reg add "$entry" /v DisplayName /d 'Tempolan 2024' /f >/dev/null
run reg add "$entry" /v InstallLocation /d 'C:\Program Files (x86)\Tempolan\' /f >/dev/null
wait_wine "el registro de Tempolan"
# Tempolan's own files, as they were, and the catalogue as expected.
theirs_kept() { # after what
    local now
    now=$(snapshot "$tempolan" | grep -E ' \./(Tempolan\.exe|Tempolan\.ini|libxml2\.dll)$')
    [ "$now" = "$theirs" ] || fail "$1 cambió archivos de Tempolan (Tempolan.exe, Tempolan.ini, libxml2.dll)"
}
same() { cmp -s "$1" "$2" || fail "$3"; }
# What a school does to its catalogue: one subject's name edited (a letter changes case).
school_edit() {
    python3 - "$1" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = max(i for i, b in enumerate(data) if chr(b).isalpha())
data[at] ^= 0x20
open(path, "wb").write(data)
PY
}

install
check_installed "$tempolan" "la carpeta de Tempolan"
[ ! -e "$default_dir" ] || fail "con Tempolan instalado, la instalación fue a C:\\VeltraTempolan"
same "$tempolan/VELTMATERIAS.DBF" "$catalogue" "el catálogo instalado no es el del instalador"
theirs_kept "la instalación"
tool='C:\Program Files (x86)\Tempolan\veltra-tempolan.exe'
(cd "$school" && run "$tool" check 'C:\escuela\veltra.xml' --codes 'C:\escuela\codes.csv' \
    --frames 1101,1102 >/dev/null) || fail "check de la escuela de ejemplo junto a Tempolan"
echo "ok: instalado junto a Tempolan (C:\\Program Files (x86)\\Tempolan), sin tocar sus archivos"

# An update over an unchanged catalogue replaces it; over one the school changed, keeps it.
install
same "$tempolan/VELTMATERIAS.DBF" "$catalogue" "la actualización no dejó el catálogo del instalador"
[ ! -e "$tempolan/VELTMATERIAS.nuevo.DBF" ] || fail "catálogo sin cambios, y aun así VELTMATERIAS.nuevo.DBF"
school_edit "$tempolan/VELTMATERIAS.DBF"
school_catalogue=$(sha256sum <"$tempolan/VELTMATERIAS.DBF")
install
check_installed "$tempolan" "la carpeta de Tempolan"
[ "$(sha256sum <"$tempolan/VELTMATERIAS.DBF")" = "$school_catalogue" ] ||
    fail "la actualización no conservó el catálogo cambiado por el centro"
same "$tempolan/VELTMATERIAS.nuevo.DBF" "$catalogue" "falta el catálogo nuevo VELTMATERIAS.nuevo.DBF"
theirs_kept "la actualización"
echo "ok: actualización: se conservan el catálogo del centro y Tempolan.ini; el nuevo, al lado"

# An older installer over this version: non-zero exit, nothing changed.
older_dir=$build/instalador-anterior
older=$("$source_dir/scripts/package-windows.sh" "$build" "$older_dir" 0.9.0 2>"$shots/anterior.log") ||
    fail "no se pudo preparar el instalador 0.9.0: $(tail -n 5 "$shots/anterior.log")"
state=$(snapshot "$tempolan")
registered=$(run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VeltraTempolan' /v DisplayVersion | tr -d '\r')
if run "$older" /S; then
    fail "el instalador de una versión anterior terminó sin error sobre la $version"
fi
wait_wine "el instalador anterior"
[ "$state" = "$(snapshot "$tempolan")" ] || fail "el instalador de una versión anterior cambió archivos"
[ "$registered" = "$(run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VeltraTempolan' /v DisplayVersion | tr -d '\r')" ] ||
    fail "el instalador de una versión anterior cambió el registro"
rm -rf "$older_dir"
echo "ok: una versión anterior sobre la $version termina con error y no cambia nada"

run 'C:\Program Files (x86)\Tempolan\Desinstalar VeltraTempolan.exe' /S
wait_wine "la desinstalación junto a Tempolan"
theirs_kept "la desinstalación"
left=$(cd "$tempolan" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./Tempolan.exe ./Tempolan.ini ./VELTMATERIAS.DBF ./libxml2.dll " ] ||
    fail "tras desinstalar, en la carpeta de Tempolan queda «$left»"
[ "$(sha256sum <"$tempolan/VELTMATERIAS.DBF")" = "$school_catalogue" ] ||
    fail "la desinstalación cambió el catálogo del centro"
echo "ok: desinstalado junto a Tempolan: quedan sus archivos y el catálogo del centro"

# 3. /D= wins over Tempolan's folder; the next install moves the tool beside Tempolan and
# brings the school's catalogue along.
rm "$tempolan/VELTMATERIAS.DBF"
install '/D=C:\VeltraTempolan'
check_installed "$default_dir" 'C:\VeltraTempolan'
[ ! -e "$tempolan/VeltraTempolan.exe" ] || fail "con /D=, la instalación fue a la carpeta de Tempolan"
school_edit "$default_dir/VELTMATERIAS.DBF"
school_catalogue=$(sha256sum <"$default_dir/VELTMATERIAS.DBF")
install
check_installed "$tempolan" "la carpeta de Tempolan"
[ "$(sha256sum <"$tempolan/VELTMATERIAS.DBF")" = "$school_catalogue" ] ||
    fail "al trasladarse, la instalación no trajo el catálogo cambiado por el centro"
same "$tempolan/VELTMATERIAS.nuevo.DBF" "$catalogue" "tras el traslado falta VELTMATERIAS.nuevo.DBF"
[ ! -e "$default_dir" ] || fail "el traslado dejó en C:\\VeltraTempolan: $(cd "$default_dir" && find . | tr '\n' ' ')"
theirs_kept "el traslado"
echo "ok: una instalación en C:\\VeltraTempolan se traslada junto a Tempolan con su catálogo"
