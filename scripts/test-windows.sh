#!/usr/bin/env bash
# The Windows stage of the tests: builds the Windows toolchain (from its cache when there),
# the program and its tests for Windows (warnings are errors), and runs under Wine, with
# Spanish regional settings, the batch tool on the sample school against the Linux
# build's tables and document; then the Windows build's tests (unit tests, golden folders
# through veltra-tempolan.exe, the Windows-only checks, the embedding in a Win32 host
# window) and the installer: silent install, the installed programs on the sample school,
# the installed window once, silent uninstall, and C:\TLTEMP untouched by it.
#   scripts/test-windows.sh [build folder, default build-windows]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-windows}
case "$build" in /*) ;; *) build=$here/$build ;; esac
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
need=()
for p in wine wine64 fonts-wine nsis fp-utils-3.2.2 xvfb xauth xdotool imagemagick; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

start=$(date +%s)
"$here/scripts/build-windows.sh" "$build"
echo "[windows] compilado en $(($(date +%s) - start)) s"

# A Wine prefix of this stage's own, made fresh, with a Wine server kept up throughout.
export VT_WINEPREFIX=$build/wineprefix
export WINEPREFIX=$VT_WINEPREFIX WINEDEBUG=-all LANG=es_ES.UTF-8 LC_ALL=es_ES.UTF-8
wineserver -k 2>/dev/null || true # a server left on the old prefix
rm -rf "$VT_WINEPREFIX"
"$here/scripts/wine-run.sh" cmd /c ver >/dev/null 2>&1 || true
wineserver -p || true
trap 'wineserver -k 2>/dev/null || true' EXIT
# Each window phase has an X server of its own, and Wine's desktop process stays bound to
# the display it started on: a fresh Wine server for each phase, or the next phase cannot
# create a window once the previous X server is gone.
# The installer check waits for the Wine server to end after each silent (un)install, so
# its server must not be a persistent one.
fresh_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    [ "${1:-}" = transient ] || wineserver -p || true
}

t=$(date +%s)
# The batch tool on the sample school against the Linux build's results.
bash "$here/tests/windows/wine_smoke.sh" "$build" "${VT_LINUX_BUILD:-$here/build}" "$here"
echo "[windows] comparación con Linux en $(($(date +%s) - t)) s"

# The Windows build's tests under Wine (an X server for the dialogs): the text helpers, the
# table store, the exchange document, the import steps, the export, the golden folders
# through veltra-tempolan.exe (the same expected files as on Linux), the window and the
# command line, the generated schools, the reliability checks (the strace sweep skips
# itself: e2e_wine_kill kills the import here) and the Windows-only checks of tests/windows.
t=$(date +%s)
# A test whose Wine process dies at start-up (seen once in some hundreds of runs: exit in
# 0.03 s, no output) is run once more; a real failure fails twice.
(cd "$build" && xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    ctest --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2 \
    -L "^(text|tables|exchange|import|export|golden|app|cli|samples|reliability|windows)$" \
    -E "^test_app_layout$")
# The layout is measured on the Windows platform itself, in real windows, which under a
# Wine server kept up across programs were at times never shown: a fresh server of its own.
fresh_wine transient
(cd "$build" && xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    ctest --output-on-failure --timeout 300 --repeat until-pass:2 -R "^test_app_layout$")
echo "[windows] pruebas en $(($(date +%s) - t)) s"

# The embedding in a Win32 host window, driven by the keyboard; then the installer: made,
# installed silently, the installed tool run, uninstalled.
t=$(date +%s)
fresh_wine
(cd "$build" && xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    ctest --output-on-failure --timeout 600 -L "^e2e$")
echo "[windows] incrustación en $(($(date +%s) - t)) s"
t=$(date +%s)
setup=$("$here/scripts/package-windows.sh" "$build")
echo "[windows] instalador $(basename "$setup"): $(du -h "$setup" | cut -f1)"
fresh_wine transient
timeout 900 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    bash "$here/tests/windows/installer_check.sh" "$setup" "$here" "$build"
echo "[windows] instalador comprobado en $(($(date +%s) - t)) s"
echo "[windows] etapa completa en $(($(date +%s) - start)) s"
