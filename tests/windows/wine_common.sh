# What the Wine checks of the Windows build share; sourced by them, with their arguments:
# the Windows build folder and the source folder. The Wine prefix, running a program under
# Wine, a Linux path as Wine's Windows sees it, failing with a message, and the programs a
# check needs from the build.
set -euo pipefail
build=$(cd "${1:?carpeta de compilación}" && pwd)
src=$(cd "${2:?carpeta de las fuentes}" && pwd)
bin=$build/bin
export WINEPREFIX=${VT_WINEPREFIX:-$HOME/.cache/veltra-tempolan/wineprefix}
run() { "$src/scripts/wine-run.sh" "$@"; }
win() { local p=${1//\//\\}; echo "Z:$p"; }
fail() {
    echo "FALLO: $*" >&2
    exit 1
}
need() {
    local f
    for f in "$@"; do
        [ -e "$bin/$f" ] || fail "falta $bin/$f"
    done
}
