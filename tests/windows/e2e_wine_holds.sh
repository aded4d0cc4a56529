#!/usr/bin/env bash
# The Windows build's import under Wine while another program holds a table as a virus
# scanner does (opened sharing nothing): C:\TLTEMP holds another school's import, and the
# sample school is imported over it. A table held for 2.5 s when the import starts, or just
# after a step of the import wrote it, is waited for: the import ends well, with the tables
# of an import nobody disturbed. A table held for good ends the import with a message in
# Spanish naming it, after a wait of seconds, and C:\TLTEMP is byte for byte as before. The
# lock of a run held by another is refused at once, as ever. Times are printed, not judged.
# Arguments: the Windows build folder and the source folder. Needs Wine.
# shellcheck source=tests/windows/wine_common.sh
source "$(dirname "$0")/wine_common.sh"
need veltra-tempolan.exe vt_hold_file.exe VELTMATERIAS.DBF

scratch=$(mktemp -d)
holder_pid=
second_pid=
cleanup() {
    for pid in $holder_pid $second_pid; do kill "$pid" 2>/dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT
tltemp=$WINEPREFIX/drive_c/TLTEMP
rm -rf "$tltemp"
mkdir -p "$tltemp/veltra"
cp "$src/tests/app/data/escuela.xml" "$src/samples/escuela/veltra.xml" "$tltemp/veltra/"
printf 'CLAVE,NIVEL,CURSO\n1001,ESO,1\n1002,ESO,2\n2001,BCT,1\n' >"$scratch/otra.csv"

tool=$(win "$bin/veltra-tempolan.exe")
other_import=(import 'C:\TLTEMP\veltra\escuela.xml' --workdir 'C:\TLTEMP' --codes
    "$(win "$scratch/otra.csv")" --frames MAN,TAR)
import=(import 'C:\TLTEMP\veltra\veltra.xml' --workdir 'C:\TLTEMP' --codes
    "$(win "$src/samples/escuela/codes.csv")" --frames 1101,1102)
# A safety net only: a run that waits for ever is a failure, not a hang of the suite.
limit=120

# The working tables, one line per file.
tables_sum() { (cd "$tltemp" && for f in *; do [ -f "$f" ] && sha1sum "$f"; done; true); }
# Everything under C:\TLTEMP: every folder and every file's bytes.
everything() { (cd "$tltemp" && find . -type d | sort && find . -type f -print0 | sort -z |
    xargs -0 sha1sum); }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# Another school's import in place, kept to start each case from.
run "$tool" "${other_import[@]}" >"$scratch/otra.out" 2>&1 || {
    cat "$scratch/otra.out"
    fail "la importación de la otra escuela"
}
cp -a "$tltemp" "$scratch/base"
fresh() { rm -rf "$tltemp" && cp -a "$scratch/base" "$tltemp"; }

# Holds the file (a path under C:\TLTEMP) for ms milliseconds, in the background; further
# arguments go to the holder (--after N: once the file has changed N times).
hold() { # file ms [--after N]
    local file=$1 ms=$2
    shift 2
    rm -f "$scratch/hold.out"
    # Started straight from here, so that its process id is the holder's own (a kill ends it).
    "$src/scripts/wine-run.sh" "$bin/vt_hold_file.exe" "C:\\TLTEMP\\${file//\//\\}" "$ms" "$@" \
        >"$scratch/hold.out" 2>&1 &
    holder_pid=$!
}
held() { # file [word]: waits until the holder has the file (or says the word)
    for _ in $(seq 600); do
        grep -q "${2:-retenido}" "$scratch/hold.out" 2>/dev/null && return 0
        kill -0 "$holder_pid" 2>/dev/null || break
        sleep 0.05
    done
    cat "$scratch/hold.out" >&2
    fail "el retenedor no llegó a tener $1"
}
holder_end() {
    kill "$holder_pid" 2>/dev/null || true
    wait "$holder_pid" 2>/dev/null || true
    holder_pid=
}
holder_done() {
    wait "$holder_pid" || fail "el retenedor acabó mal: $(cat "$scratch/hold.out")"
    holder_pid=
}
import_now() { # output file; sets code and took
    local start
    start=$(now)
    code=0
    timeout $limit "$src/scripts/wine-run.sh" "$tool" "${import[@]}" >"$1" 2>&1 || code=$?
    took=$(since "$start")
}

# What an undisturbed import leaves; the table the holds aim at is one it replaces.
fresh
import_now "$scratch/ref.out"
[ $code -eq 0 ] || { cat "$scratch/ref.out"; fail "la importación sin retención acabó con $code"; }
tables_sum >"$scratch/ref.sum"
echo "importación sin retención: ${took} s"
table=CURSOST.DBF
[ -f "$scratch/base/$table" ] && [ -f "$tltemp/$table" ] || fail "falta la tabla $table"
cmp -s "$scratch/base/$table" "$tltemp/$table" && fail "la importación no cambia $table"

# 1. Held for 2.5 s as the import starts (counted from the moment it has started).
fresh
hold "$table" 2500 --from-start veltra-tempolan.exe --timeout $((limit * 1000))
held "$table"
import_now "$scratch/1.out"
holder_done
[ $code -eq 0 ] || { cat "$scratch/1.out"; fail "1: con $table retenida al empezar acabó con $code"; }
diff "$scratch/ref.sum" <(tables_sum) >&2 || fail "1: las tablas no son las de una importación sin retención"
echo "ok 1: $table retenida 2,5 s al empezar: la importación espera y termina (${took} s)"

# 2. Held for 2.5 s just after the import wrote it: in the scratch folder, where the copy
# taken aside first appears and a step then rewrites it; in the working folder, where the
# new table has just been put in place.
for watch in "VELTRA_RESPALDO/PREPARANDO/TABLAS/$table 2" "$table 1"; do
    set -- $watch
    fresh
    hold "$1" 2500 --after "$2" --timeout $((limit * 1000))
    held "$1" vigilando
    import_now "$scratch/2.out"
    holder_done
    [ $code -eq 0 ] || { cat "$scratch/2.out"; fail "2: con $1 retenida tras escribirla acabó con $code"; }
    diff "$scratch/ref.sum" <(tables_sum) >&2 || fail "2: las tablas no son las de una importación sin retención"
    echo "ok 2: $1 retenida 2,5 s justo después de escribirla: la importación espera y termina (${took} s)"
done

# 3. Held for good, with a second table besides (Tempolan holding its tables): refused
# naming both after one wait, not one wait per table; nothing changed.
fresh
everything >"$scratch/before.sum"
other=PROFT.DBF
[ -f "$tltemp/$other" ] || fail "falta la tabla $other"
"$src/scripts/wine-run.sh" "$bin/vt_hold_file.exe" "C:\\TLTEMP\\$other" $((limit * 1000)) \
    >"$scratch/hold2.out" 2>&1 &
second_pid=$!
hold "$table" $((limit * 1000))
held "$table"
for _ in $(seq 600); do grep -q retenido "$scratch/hold2.out" && break; sleep 0.05; done
import_now "$scratch/3.out"
holder_end
kill "$second_pid" 2>/dev/null || true
wait "$second_pid" 2>/dev/null || true
second_pid=
tr -d '\r' <"$scratch/3.out" >"$scratch/3.said"
[ $code -ne 0 ] && [ $code -ne 124 ] || { cat "$scratch/3.said"; fail "3: con $table retenida para siempre acabó con $code"; }
for t in "$table" "$other"; do
    grep -q "${t%.DBF}" "$scratch/3.said" || { cat "$scratch/3.said"; fail "3: el mensaje no nombra $t"; }
done
grep -qE "abierta en otro programa|está en uso|bloqueado por otro programa" "$scratch/3.said" ||
    { cat "$scratch/3.said"; fail "3: el mensaje no dice que otro programa la tiene"; }
diff "$scratch/before.sum" <(everything) >&2 || fail "3: C:\\TLTEMP ha cambiado"
echo "ok 3: $table y $other retenidas para siempre: rechazada en ${took} s, C:\\TLTEMP como estaba"
sed 's/^/    /' "$scratch/3.said"

# Held for good just after a step wrote it: the import fails naming it, and the working
# tables are those of before; the next import, with nothing held, goes through.
fresh
tables_sum >"$scratch/base.sum"
hold "VELTRA_RESPALDO/PREPARANDO/TABLAS/$table" $((limit * 1000)) --after 2
held "$table" vigilando
import_now "$scratch/3b.out"
grep -q retenido "$scratch/hold.out" || fail "3: el retenedor no llegó a tener $table"
holder_end
tr -d '\r' <"$scratch/3b.out" >"$scratch/3b.said"
[ $code -ne 0 ] && [ $code -ne 124 ] || { cat "$scratch/3b.said"; fail "3: con $table retenida para siempre tras escribirla acabó con $code"; }
grep -q "${table%.DBF}" "$scratch/3b.said" || { cat "$scratch/3b.said"; fail "3: el mensaje no nombra $table"; }
diff "$scratch/base.sum" <(tables_sum) >&2 || fail "3: las tablas de trabajo han cambiado"
echo "ok 3: $table retenida para siempre tras escribirla: rechazada en ${took} s, tablas como estaban"
sed 's/^/    /' "$scratch/3b.said"
import_now "$scratch/3c.out"
[ $code -eq 0 ] || { cat "$scratch/3c.out"; fail "3: la importación siguiente acabó con $code"; }
diff "$scratch/ref.sum" <(tables_sum) >&2 || fail "3: la importación siguiente no deja las tablas de siempre"
echo "ok 3: la importación siguiente, sin retención, termina"

# 4. The lock of a run held by another run: refused at once, not waited for.
fresh
hold "VELTRA_RESPALDO/BLOQUEO" $((limit * 1000))
held BLOQUEO
import_now "$scratch/4.out"
holder_end
tr -d '\r' <"$scratch/4.out" >"$scratch/4.said"
[ $code -ne 0 ] && [ $code -ne 124 ] || { cat "$scratch/4.said"; fail "4: con BLOQUEO retenido acabó con $code"; }
grep -q "Otra transformación está usando la carpeta de trabajo" "$scratch/4.said" ||
    { cat "$scratch/4.said"; fail "4: no dice que otra transformación usa la carpeta"; }
echo "ok 4: BLOQUEO en manos de otra transformación: rechazada en ${took} s, sin esperar"
