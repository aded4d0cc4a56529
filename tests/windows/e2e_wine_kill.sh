#!/usr/bin/env bash
# The Windows build's import killed (TerminateProcess, as the task manager or a power
# switch ends it) at moments spread over its run, under Wine: in C:\TLTEMP, which holds
# another school's import and Tempolan's timetable, the sample school is imported; each
# killed import is followed by the next run (the export of the timetable), after which the
# tables must be exactly those of before the import or exactly those of the whole import,
# never a mix, with nothing left half done in VELTRA_RESPALDO. A killed import that had put
# its tables in place is then undone by `restore`, which must give back those of before.
# Arguments: the Windows build folder and the source folder. Needs Wine.
# shellcheck source=tests/windows/wine_common.sh
source "$(dirname "$0")/wine_common.sh"
need veltra-tempolan.exe kill_after.exe VELTMATERIAS.DBF

scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$WINEPREFIX/drive_c/TLTEMP"' EXIT
tltemp=$WINEPREFIX/drive_c/TLTEMP
backup=$tltemp/VELTRA_RESPALDO
rm -rf "$tltemp"
mkdir -p "$tltemp/veltra"
cp "$src/tests/app/data/escuela.xml" "$src/samples/escuela/veltra.xml" "$tltemp/veltra/"
printf 'CLAVE,NIVEL,CURSO\n1001,ESO,1\n1002,ESO,2\n2001,BCT,1\n' >"$scratch/otra.csv"

tool=$(win "$bin/veltra-tempolan.exe")
killer=$bin/kill_after.exe
other_import=(import 'C:\TLTEMP\veltra\escuela.xml' --workdir 'C:\TLTEMP' --codes
    "$(win "$scratch/otra.csv")" --frames MAN,TAR)
import=(import 'C:\TLTEMP\veltra\veltra.xml' --workdir 'C:\TLTEMP' --codes
    "$(win "$src/samples/escuela/codes.csv")" --frames 1101,1102)
next=(export 'C:\TLTEMP\veltra\veltra.xml' --workdir 'C:\TLTEMP')

# The tables: one line per file of the working folder. "date": the header's date of last
# update left out (a killed import finished by the next run may be of another day).
tables_sum() {
    (cd "$tltemp" && for f in *; do
        [ -f "$f" ] || continue
        if [ "${1:-}" = date ]; then
            printf '%s %s\n' "$f" "$(tail -c +5 "$f" | sha1sum | cut -c1-40)"
        else
            sha1sum "$f"
        fi
    done)
}
leftovers() {
    local d
    for d in PREPARANDO SUSTITUYENDO DESCARTAR EN_CURSO; do
        [ -e "$backup/$d" ] && printf '%s ' "$d"
    done
    true
}
which_set() {
    if [ "$(tables_sum)" = "$before" ]; then
        echo anterior
    elif [ "$(tables_sum date)" = "$whole_d" ]; then
        echo entera
    else
        echo mezcla
    fi
}
# Where the killed import stopped, from what it left in VELTRA_RESPALDO.
stopped_in() {
    if [ -e "$backup/SUSTITUYENDO/HECHO" ]; then
        echo "tras el cambio"
    elif [ -e "$backup/SUSTITUYENDO" ]; then
        echo "en el cambio de tablas"
    elif [ -e "$backup/PREPARANDO" ]; then
        echo "preparando las tablas"
    elif [ "$(tables_sum)" = "$before" ]; then
        echo "antes de empezar"
    else
        echo "al recoger"
    fi
}
save_state() { tar -C "$(dirname "$tltemp")" -cf "$1" TLTEMP; }
load_state() { rm -rf "$tltemp" && tar -C "$(dirname "$tltemp")" -xf "$1"; }

# Before: the other school imported and its timetable computed by Tempolan.
run "$tool" "${other_import[@]}" >"$scratch/out" 2>&1 || fail "la importación de partida falla: $(cat "$scratch/out")"
cp "$src/samples/escuela/SOLUC.DBF" "$tltemp/"
before=$(tables_sum)
save_state "$scratch/before.tar"

# The whole import, timed: when it starts building its tables, when it starts putting them
# in place and when it records the end of that, then its end.
t0=$SECONDS
r='C:\TLTEMP\VELTRA_RESPALDO'
run "$killer" --time "$r\\PREPARANDO" "$r\\SUSTITUYENDO" "$r\\SUSTITUYENDO\\HECHO" -- \
    "$tool" "${import[@]}" >"$scratch/timeline" 2>&1 || fail "no se pudo medir la importación: $(cat "$scratch/timeline")"
tr -d '\r' <"$scratch/timeline" | sed 's/.*\\//' >"$scratch/times"
at() { awk -v k="$1" '$1 == k { print $NF }' "$scratch/times"; }
grep -q '^terminado 0 ' "$scratch/times" || fail "la importación entera no terminó con 0: $(cat "$scratch/times")"
total=$(at terminado)
prep=$(at PREPARANDO)
swap=$(at SUSTITUYENDO)
done_at=$(at HECHO)
[ -z "$(leftovers)" ] || fail "la importación entera deja $(leftovers)"
whole_d=$(tables_sum date)
[ "$(tables_sum)" != "$before" ] || fail "la importación no cambia las tablas: no se distinguiría nada"
echo "importación entera: $total ms (prepara a los $prep, cambia las tablas a los $swap, fin del cambio a los $done_at; $((SECONDS - t0)) s con Wine)"

# The moments, each counted from the event of the run that comes before it, so that a
# machine slower or quicker than in the timed run still meets the phase meant: the start-up
# and the reading of the document, the copies and the steps, the swap (at its start, as
# soon as a first table has been moved out of the working folder, and in the check of the
# tables put in place), the end of the swap recorded, the tidying up.
if [ "$prep" -lt 0 ] || [ "$swap" -lt "$prep" ] || [ "$done_at" -lt "$swap" ]; then
    fail "la importación no pasó por PREPARANDO, SUSTITUYENDO y HECHO: $(cat "$scratch/times")"
fi
moments=(
    "- $((prep / 10))" "- $((prep / 2))"
    "PREPARANDO 0" "PREPARANDO $(((swap - prep) / 3))" "PREPARANDO $(((swap - prep) * 2 / 3))"
    "SUSTITUYENDO 0" "SUSTITUYENDO\\ANTERIOR\\*.DBF 0" "SUSTITUYENDO $(((done_at - swap) / 2))"
    "SUSTITUYENDO\\HECHO 0" "SUSTITUYENDO\\HECHO $(((total - done_at) / 2))"
)

bad=0
mixed=0
seen=""
for moment in "${moments[@]}"; do
    read -r event ms <<<"$moment"
    after=()
    when="$ms ms tras el inicio"
    if [ "$event" != - ]; then
        after=(--after "$r\\$event")
        when="$ms ms tras aparecer ${event#SUSTITUYENDO\\}"
    fi
    load_state "$scratch/before.tar"
    run "$killer" "${after[@]}" "$ms" "$tool" "${import[@]}" >"$scratch/killed" 2>&1 || true
    killed=$(tr -d '\r' <"$scratch/killed" | grep -E '^(matado|terminado) ' | tail -n 1) || true
    case $killed in
    matado*)
        where="matada a los ${killed#matado } ms, $(stopped_in)"
        [ "$(which_set)" != mezcla ] || { where+=", con las tablas a medias"; mixed=$((mixed + 1)); }
        ;;
    terminado*) where="terminó sola" ;;
    *) fail "kill_after $when: $(cat "$scratch/killed")" ;;
    esac
    code=0
    said=$(run "$tool" "${next[@]}" 2>&1 | tr -d '\r') || code=$?
    set=$(which_set)
    left=$(leftovers)
    line="$when ($where): la siguiente ejecución deja las tablas"
    case $set in
    anterior) line+=" de antes de la importación" ;;
    entera) line+=" de la importación entera" ;;
    mezcla) line+=" A MEDIAS" ;;
    esac
    echo "$line"
    seen+=" $set"
    if [ "$set" = mezcla ]; then
        bad=$((bad + 1))
        diff <(echo "$before") <(tables_sum) | sed 's/^/    /' | head -20
    fi
    [ -z "$left" ] || { bad=$((bad + 1)); echo "  FALLO: quedan restos en VELTRA_RESPALDO: $left"; }
    [ "$code" = 0 ] || { bad=$((bad + 1)); echo "  FALLO: la exportación siguiente sale con $code: $said"; }
    # What the killed import replaced is not lost: restore gives it back.
    if [ "$set" = entera ] && [[ $killed == matado* ]]; then
        back=$(run "$tool" restore --workdir 'C:\TLTEMP' 2>&1 | tr -d '\r') || true
        [ "$(which_set)" = anterior ] || { bad=$((bad + 1)); echo "  FALLO: restore no repone las tablas de antes: $back"; }
    fi
done
# A sweep whose kills all missed the swap, or fell on one side of it, would show nothing.
[ "$mixed" -gt 0 ] || { bad=$((bad + 1)); echo "FALLO: ninguna muerte dejó las tablas a medias"; }
[[ $seen == *anterior* ]] || { bad=$((bad + 1)); echo "FALLO: ninguna muerte dejó las tablas de antes"; }
[[ $seen == *entera* ]] || { bad=$((bad + 1)); echo "FALLO: ninguna muerte dejó la importación entera"; }
[ "$bad" = 0 ] || fail "$bad fallos en ${#moments[@]} muertes"
echo "ok: ${#moments[@]} muertes de la importación; la siguiente ejecución deja siempre las tablas de antes o las de la importación entera"
