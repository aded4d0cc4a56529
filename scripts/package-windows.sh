#!/usr/bin/env bash
# Makes the Windows installer VeltraTempolan-<version>-setup.exe (NSIS) from the Windows
# build (scripts/build-windows.sh). Staged as installed: the two programs with their
# manifests and the subject catalogue at the top; in the subfolder VeltraTempolan\ the
# DLLs they import (followed from their import tables, nothing more) as a private
# assembly, the windows platform plugin and the style plugin, Qt's Spanish texts and the
# help. Prints the installer's path.
#   scripts/package-windows.sh [build folder, default build-windows] [output folder] [version]
# The version defaults to the project's (CMakeLists.txt); another one makes, for instance,
# an older installer to try an update with.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-windows}
case "$build" in /*) ;; *) build=$here/$build ;; esac
out=${2:-$build}
bin=$build/bin
if ! command -v makensis >/dev/null; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends nsis >/dev/null
fi
version=${3:-$(sed -n 's/^project(VeltraTempolan VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "Versión no válida: $version (debe ser como 1.2.3)" >&2; exit 1; }
for f in VeltraTempolan.exe veltra-tempolan.exe VELTMATERIAS.DBF platforms/qwindows.dll; do
    [ -e "$bin/$f" ] || { echo "Falta $bin/$f: ejecute antes scripts/build-windows.sh" >&2; exit 1; }
done

# Staged in the output folder, so that another version's installer leaves this one's alone.
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$out/instalador
own=$stage/VeltraTempolan
rm -rf "$stage"
mkdir -p "$own/platforms" "$own/help"
cp "$bin/VeltraTempolan.exe" "$bin/veltra-tempolan.exe" "$bin/VELTMATERIAS.DBF" "$stage/"
cp "$bin/platforms/qwindows.dll" "$own/platforms/"
if [ -e "$bin/styles/qwindowsvistastyle.dll" ]; then
    mkdir -p "$own/styles"
    cp "$bin/styles/qwindowsvistastyle.dll" "$own/styles/"
fi
[ -e "$bin/qtbase_es.qm" ] && cp "$bin/qtbase_es.qm" "$own/"
cp "$bin"/help/* "$own/help/"
[ -e "$bin/VELTRA.chm" ] && cp "$bin/VELTRA.chm" "$own/"

# The DLLs: whatever a staged program or plugin imports that the build folder holds, and
# what those import in turn. The system's own DLLs are not in the build folder.
# objdump words its listing in the user's language: read it in C.
imports() { LC_ALL=C x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=("$stage"/*.exe "$own"/platforms/*.dll)
[ -d "$own/styles" ] && queue+=("$own"/styles/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports "$file"); do
        found=$(find "$bin" -maxdepth 1 -iname "$dll" | head -n1)
        [ -n "$found" ] || continue
        name=$(basename "$found")
        [ -e "$own/$name" ] && continue
        cp "$found" "$own/"
        queue+=("$own/$name")
    done
done

# The build keeps debugging information; the installed programs do not need it.
find "$stage" -iname '*.exe' -o -iname '*.dll' | while read -r f; do
    x86_64-w64-mingw32-strip --strip-unneeded "$f"
done

# The DLLs in the subfolder are a private assembly named VeltraTempolan; each program's
# manifest depends on it, so Windows loads them from there. Only installed programs get
# the manifests: the build folder keeps its DLLs beside its programs.
templates=$here/src/app/windows
files=$(cd "$own" && for f in *.dll; do printf '  <file name="%s"/>\n' "$f"; done)
sed -e "s/@VT_VERSION4@/$version.0/" -e '/@VT_FILES@/{r /dev/stdin' -e 'd}' \
    "$templates/VeltraTempolan.manifest" <<<"$files" >"$own/VeltraTempolan.manifest"
for p in VeltraTempolan:ventana veltra-tempolan:ordenes; do
    sed -e "s/@VT_VERSION4@/$version.0/" -e "s/@VT_PROGRAM@/${p#*:}/" \
        "$templates/programa.exe.manifest" >"$stage/${p%%:*}.exe.manifest"
done

# What the installer puts down, for its list of installed files: every staged file but the
# catalogue (the installer decides where that goes), then the subfolders, deepest first.
list=$out/instalador-archivos.nsh
win() { printf '%s' "${1//\//\\}"; }
{
    echo '!macro VT_FILES'
    (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort) | while read -r d; do
        printf '    CreateDirectory "$INSTDIR\\%s"\n' "$(win "$d")"
    done
    (cd "$stage" && find . -type f ! -name VELTMATERIAS.DBF | sed 's|^\./||' | sort) | while read -r f; do
        printf '    !insertmacro VT_FILE "%s"\n' "$(win "$f")"
    done
    echo '!macroend'
    echo '!macro VT_FOLDERS'
    (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) | while read -r d; do
        printf '    !insertmacro VT_FOLDER "%s"\n' "$(win "$d")"
    done
    echo '!macroend'
} >"$list"

setup=$out/VeltraTempolan-$version-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" -DFILES="$list" \
    "$here/installer/VeltraTempolan.nsi" >&2
echo "$setup"
