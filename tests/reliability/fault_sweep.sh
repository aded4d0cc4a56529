#!/usr/bin/env bash
# The disk failing under the batch tool, call by call: with strace, one ENOSPC or EIO at a
# call that touches files (once, or from that call on) or SIGKILL there, during an import
# (the copies taken aside, the steps, the swap that puts the new tables in place), a
# restore, and the next run's recovery of an import killed in its swap (undone) or after
# its end (finished), on the small school. After each, and the next run: the working folder
# holds the old set of tables or the new one, never a mix; a fault during the swap leaves
# the old one; nothing is left half done in VELTRA_RESPALDO; and the copies still restore.
# Then, where a tmpfs can be mounted, a real full disk at every size from the smallest that
# holds the tables to one the import fits.
#
#   fault_sweep.sh BUILD_DIR SOURCE_DIR [PART...]
# PART: import, restore, recovery, finish, full-disk; all of them when none is given.
# Environment: SWEEP_STRIDE (default 25): every call of the bookkeeping is tried, one in
# this many of the others (a restore's copies taken aside, the import's code, among these). The bookkeeping is every call on a path under VELTRA_RESPALDO
# but the name lookups (stat), and but the steps' own work on their scratch tables in
# PREPARANDO/TABLAS (their rows written and read, the folder listed to find a table): the
# copies taken there before the first step, their checksums and everything from the record
# of the swap on are bookkeeping. The others: the tables of the working folder read, the
# steps' row writes, the program's start.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
shift 2
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(import restore recovery finish full-disk)
tool="$build/veltra-tempolan"
stride=${SWEEP_STRIDE:-25}
# A Windows build runs under Wine, whose file calls go through its own server: strace can
# neither fail nor kill them one by one as Windows would see it. There the import is killed
# by a timer instead (tests/windows/e2e_wine_kill.sh).
if [ ! -e "$tool" ] && [ -e "$build/bin/veltra-tempolan.exe" ]; then
    echo "compilación para Windows: strace no puede inyectar fallos en un programa bajo Wine; se omite (las muertes a mitad de importación las comprueba e2e_wine_kill)"
    exit 77
fi
if ! command -v strace >/dev/null; then
    echo "strace no está instalado: se omite"
    exit 77
fi
[ -x "$tool" ] || { echo "falta $tool"; exit 1; }
for part in "${parts[@]}"; do
    case $part in import | restore | recovery | finish | full-disk) ;;
    *) echo "parte desconocida: $part"; exit 2 ;;
    esac
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
work="$scratch/TLTEMP"
backup="$work/VELTRA_RESPALDO"
mkdir -p "$work" "$scratch/VELTRA"
school="$scratch/VELTRA/datos.xml"
other="$scratch/VELTRA/otro.xml"
cp "$src/fuzz/corpus/import/school.xml" "$school"
sed 's/Lengua/Lenguas/g' "$school" >"$other"
printf 'CLAVE,NIVEL,CURSO\n500,ESO,1\n600,ESO,2\n' >"$scratch/codigos.csv"
catalog="$build/VELTMATERIAS.DBF"
import_args=(import "$other" --workdir "$work" --catalog "$catalog" --codes "$scratch/codigos.csv"
    --frames M1)
export_args=(export "$school" --workdir "$work")
restore_args=(restore --workdir "$work")

quiet() { "$@" >/dev/null 2>&1; }

# What the tables hold: one line per file, the bookkeeping, the typed codes and the export's
# document aside. "date": the header's date of last update left out.
tables_sum() {
    (cd "$work" && for f in *; do
        [ -f "$f" ] && [ "$f" != CURSOST2.DBF ] && printf '%s\n' "$f"
    done | if [ "${1:-}" = date ]; then
        while read -r f; do printf '%s %s\n' "$f" "$(tail -c +5 "$f" | sha1sum | cut -c1-40)"; done
    else
        xargs -r sha1sum
    fi)
}
# What a run leaves in VELTRA_RESPALDO only while it works or when it is killed.
leftovers() {
    local d
    for d in PREPARANDO SUSTITUYENDO DESCARTAR EN_CURSO; do
        [ -e "$backup/$d" ] && printf '%s ' "$d"
    done
}
save_state() { tar -C "$scratch" -cf "$1" TLTEMP; }
load_state() { rm -rf "$work" && tar -C "$scratch" -xf "$1"; }
main_pid() { head -c 20 "$1" | cut -d' ' -f1; }

# The school imported whole, the other school's import on top kept aside, then restored.
quiet "$tool" import "$school" --workdir "$work" --catalog "$catalog" \
    --codes "$scratch/codigos.csv" --frames M1 || { echo "la importación de partida falla"; exit 1; }
before=$(tables_sum)
save_state "$scratch/school.tar"
quiet "$tool" "${import_args[@]}" || { echo "la importación de la otra falla"; exit 1; }
imported_d=$(tables_sum date)
save_state "$scratch/imported.tar"
quiet "$tool" "${restore_args[@]}"
[ "$(tables_sum)" = "$before" ] || { echo "restore no repone"; exit 1; }

# The other school's import killed at the rename that `pick` (an awk condition on a traced
# rename line, with `swap` counting the new tables renamed into place and `ended` set once
# the end of the swap is recorded) chooses.
kill_import_at() {
    local pick=$1 n
    load_state "$scratch/school.tar"
    strace -f -qq -e trace=rename -o "$scratch/kill.trace" "$tool" "${import_args[@]}" \
        >/dev/null 2>&1
    n=$(awk -v main="$(main_pid "$scratch/kill.trace")" '
        $1 != main || $2 !~ /^rename\(/ { next }
        { c++ }
        /\/SUSTITUYENDO\/TABLAS\// { swap++ }
        '"$pick"' { print c; exit }
        /SUSTITUYENDO\/HECHO"\)/ { ended = 1 }' "$scratch/kill.trace")
    [ -n "$n" ] || return 1
    load_state "$scratch/school.tar"
    (strace -f -qq -o /dev/null -e trace=rename -e inject=rename:signal=KILL:when="$n" \
        "$tool" "${import_args[@]}" >/dev/null 2>&1; true) 2>/dev/null
}
# In its swap, at the second table's new file renamed into place: the first table new, the
# second out of the working folder, the third old.
kill_import_at 'swap == 2' && [ -d "$backup/SUSTITUYENDO" ] && [ ! -e "$backup/SUSTITUYENDO/HECHO" ] &&
    [ "$(tables_sum)" != "$before" ] && [ "$(tables_sum date)" != "$imported_d" ] ||
    { echo "no se ha podido matar la importación a mitad del cambio"; exit 1; }
save_state "$scratch/killed.tar"
# After the end of its swap was recorded, at its first rename tidying up.
kill_import_at 'ended' && [ -e "$backup/SUSTITUYENDO/HECHO" ] &&
    [ "$(tables_sum date)" = "$imported_d" ] ||
    { echo "no se ha podido matar la importación después de su fin"; exit 1; }
save_state "$scratch/finished.tar"

calls="openat,read,write,pread64,pwrite64,ftruncate,fsync,getdents64,rename,renameat2,unlink,unlinkat,mkdir,rmdir,flock,statx,newfstatat"
failures=0
runs=0
english='No space left|Input/output error|Too many open files|Permission denied|File name too long|Read-only file system'

fail_case() {
    failures=$((failures + 1))
    echo "FALLO [$1] $2"
}

# Which set of tables the working folder holds: old, new or mixed. For an import and the
# recovery the old set is the school's and the new one the other school's; for a restore the
# other way round.
which_set() {
    local now now_d
    now=$(tables_sum)
    now_d=$(tables_sum date)
    case $1 in
    restore)
        if [ "$now" = "$before" ]; then echo new; elif [ "$now_d" = "$imported_d" ]; then echo old; else echo mixed; fi ;;
    *)
        if [ "$now" = "$before" ]; then echo old; elif [ "$now_d" = "$imported_d" ]; then echo new; else echo mixed; fi ;;
    esac
}

sweep() {
    local mode=$1 state args
    case $mode in
    import) state=school.tar args=("${import_args[@]}") ;;
    restore) state=imported.tar args=("${restore_args[@]}") ;;
    recovery) state=killed.tar args=("${export_args[@]}") ;;
    finish) state=finished.tar args=("${export_args[@]}") ;;
    esac
    local started_at=$SECONDS
    load_state "$scratch/$state"
    strace -f -qq -y -s0 -e trace="$calls" -o "$scratch/$mode.trace" "$tool" "${args[@]}" \
        >/dev/null 2>&1
    # call kind, its number among the calls of its kind, whether it is the bookkeeping's,
    # the phase of the swap it falls in: before (copies, steps, record), swap (from the
    # record renamed SUSTITUYENDO to its end recorded, both included), after (tidying);
    # and whether it pushes a folder's entries to the disk. Counted from the program's
    # start; tried from its first touch of the working folder (before, it is only loading
    # itself).
    awk -v main="$(main_pid "$scratch/$mode.trace")" -v work="$work" -v mode="$mode" '
        $1 != main { next }
        { call = $2; sub(/\(.*/, "", call); if (call ~ /^</) next; n[call]++ }
        index($0, work) { started = 1 }
        !started { next }
        phase == "" { phase = "before" }
        mode == "import" && stage == 0 && call == "unlink" && /PREPARANDO\/TABLAS\// { stage = 1 }
        stage == 1 && call == "mkdir" && /PREPARANDO\/ANTERIOR/ { stage = 2 }
        { own = ($0 ~ /VELTRA_RESPALDO/ && call !~ /stat/ &&
                 !(stage == 1 && $0 ~ /PREPARANDO\/TABLAS/)) ? 1 : 0
          # A restore takes its copies as an import does: that part is sampled.
          if (mode == "restore" && phase == "before") own = 0
          folder = (call == "fsync" && $0 !~ /\.(nuevo|DBF|MDX)>/) ? 1 : 0
          # The folder opened only to push its entries is part of that push.
          if (folder && k > 0 && rec[k] ~ /^openat / && last_dir) sub(/ 0$/, " 1", rec[k])
          last_dir = (call == "openat" && /O_DIRECTORY/)
          rec[++k] = call " " n[call] " " own " " phase " " folder }
        call ~ /^rename/ && /VELTRA_RESPALDO\/PREPARANDO", "/ { phase = "swap" }
        phase == "swap" && call ~ /^rename/ && /SUSTITUYENDO\/HECHO"\)/ { phase = "after" }
        END { for (i = 1; i <= k; i++) print rec[i] }
        ' "$scratch/$mode.trace" >"$scratch/$mode.calls"
    local total picked=0 i=0 call num own phase folder
    total=$(wc -l <"$scratch/$mode.calls")
    while read -r call num own phase folder; do
        i=$((i + 1))
        if [ "$own" != 1 ] && [ $((i % stride)) -ne 0 ]; then continue; fi
        picked=$((picked + 1))
        # One fault per call, the kinds taken in turn: once EIO, SIGKILL, once ENOSPC (for
        # calls that can meet a full disk), then EIO and ENOSPC from that call on. In the
        # swap, every kind at every call of the bookkeeping.
        local kinds=("error=EIO:when=$num" "signal=KILL:when=$num")
        case $call in write | pwrite64 | ftruncate | fsync | mkdir | rename | renameat2 | openat)
            kinds+=("error=ENOSPC:when=$num" "error=ENOSPC:when=$num+") ;;
        esac
        kinds+=("error=EIO:when=$num+")
        local faults=("${kinds[$((picked % ${#kinds[@]}))]}")
        if [ "$phase" = swap ] && [ "$own" = 1 ]; then faults=("${kinds[@]}"); fi
        local f
        for f in "${faults[@]}"; do
            runs=$((runs + 1))
            load_state "$scratch/$state"
            local said label="$mode $call#$num ($phase) $f"
            said=$(strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:$f" </dev/null \
                "$tool" "${args[@]}" 2>&1)
            # The next run finishes whatever is left.
            local next left set
            next=$("$tool" "${export_args[@]}" 2>&1 </dev/null)
            if grep -Eq "$english" <<<"$said $next"; then
                fail_case "$label" "texto del sistema en inglés: $(grep -Eo "$english" <<<"$said $next" | head -1)"
            fi
            left=$(leftovers)
            [ -z "$left" ] || fail_case "$label" "quedan restos tras la siguiente: $left"
            set=$(which_set "$mode")
            local want=either
            case $mode in
            recovery) want=old ;;
            finish) want=new ;;
            *)
                case $phase in
                # Pushing a folder's entries to the disk is a wish: a failure there is let be.
                swap) [ "$folder" = 1 ] || want=old ;;
                after) want=new ;;
                esac
                ;;
            esac
            if [ "$set" = mixed ]; then
                fail_case "$label" "tablas a medias: $(head -c 300 <<<"$said $next")"
                continue
            fi
            if [ "$want" != either ] && [ "$set" != "$want" ]; then
                fail_case "$label" "se esperaba el juego $want y queda el $set: $(head -c 300 <<<"$said $next")"
                continue
            fi
            # The set replaced is the one restore puts back (for a restore, a second one
            # undoes the first).
            if [ "$set" = new ] || [ "$mode" = restore ]; then
                local back expect=old
                [ "$mode" = restore ] && [ "$set" = old ] && expect=new
                back=$("$tool" "${restore_args[@]}" 2>&1 </dev/null)
                if [ "$(which_set "$mode")" != "$expect" ]; then
                    fail_case "$label" "restore no repone el juego anterior: $(head -c 300 <<<"$back")"
                fi
            fi
        done
    done <"$scratch/$mode.calls"
    echo "$mode: $total llamadas, $picked probadas, $((SECONDS - started_at)) s"
}

start=$SECONDS
for part in "${parts[@]}"; do
    [ "$part" = full-disk ] || sweep "$part"
done
echo "$runs ejecuciones con un fallo inyectado, $failures mal, $((SECONDS - start)) s"

# A real full disk: a tmpfs of each size, the school's folder copied in, the other import,
# then an export as the next run.
full_disk() {
    if ! unshare -rm true 2>/dev/null; then
        echo "no se puede montar un tmpfs aquí: se omite el disco lleno de verdad"
        return
    fi
    local first_kb=0 tmp_runs=0 tmp_bad=0 size_kb out code rc sums left
    size_kb=$(($(du -sk "$work" | cut -f1) / 2))
    while [ "$size_kb" -lt 20000 ]; do
        out=$(unshare -rm bash -c '
            set -u
            mnt=$1 size=$2 tar=$3 tool=$4 school=$5; shift 5
            mkdir -p "$mnt"
            mount -t tmpfs -o size="${size}k" tmpfs "$mnt" || exit 90
            tar -C "$mnt" -xf "$tar" 2>/dev/null || exit 91
            "$tool" "$@" --workdir "$mnt/TLTEMP" >/dev/null 2>&1
            echo "rc=$?"
            "$tool" export "$school" --workdir "$mnt/TLTEMP" >/dev/null 2>&1
            for d in PREPARANDO SUSTITUYENDO DESCARTAR; do
                [ -e "$mnt/TLTEMP/VELTRA_RESPALDO/$d" ] && printf "resto %s\n" "$d"
            done
            cd "$mnt/TLTEMP" && for f in *; do
                [ -f "$f" ] && [ "$f" != CURSOST2.DBF ] && printf "%s\n" "$f"
            done | xargs -r sha1sum' _ "$scratch/mnt" "$size_kb" "$scratch/school.tar" "$tool" \
            "$school" import "$other" --catalog "$catalog" --codes "$scratch/codigos.csv" \
            --frames M1)
        code=$?
        size_kb=$((size_kb + 8))
        [ $code -eq 91 ] && continue # the tables do not fit yet
        [ $code -ne 0 ] && break
        tmp_runs=$((tmp_runs + 1))
        [ "$first_kb" = 0 ] && first_kb=$((size_kb - 8))
        rc=$(head -1 <<<"$out")
        left=$(grep '^resto ' <<<"$out")
        sums=$(tail -n +2 <<<"$out" | grep -v '^resto ')
        if [ -n "$left" ]; then
            tmp_bad=$((tmp_bad + 1))
            fail_case "tmpfs $((size_kb - 8)) KB" "quedan restos tras la siguiente: $left"
        fi
        if [ "$rc" = rc=0 ]; then
            echo "disco lleno: la importación cabe en $((size_kb - 8)) KB"
            break
        fi
        if [ "$sums" != "$before" ]; then
            tmp_bad=$((tmp_bad + 1))
            fail_case "tmpfs $((size_kb - 8)) KB" "la carpeta no queda como estaba"
        fi
    done
    echo "disco lleno de verdad: $tmp_runs tamaños desde $first_kb KB, $tmp_bad mal"
}
for part in "${parts[@]}"; do
    [ "$part" = full-disk ] && full_disk
done

[ "$failures" -eq 0 ]
