#!/usr/bin/env bash
# Start-to-exit wall time of Marrowind.exe with SQL-DMO current, against our
# baseline Win32 program (a window that ends on a 250 ms one-shot timer); then
# the same with a current German resource module beside a copy of the program,
# made with the translator's tool and chosen through the locale override key.
# Runs alternate between the two; the medians and the median ratio of the
# pairs are printed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
source "$root/scripts/wine-env.sh"
build="$root/build/win64"
runs="${RUNS:-21}"
cmake --build "$build" --target Marrowind baseline standin_doubles qortrx >/dev/null
marrowind_wine_prefix
marrowind_wine_display headless
wineserver -p 30 2>/dev/null || true

# A current SQL-DMO: the 1998.11.0.0 double registered under the versioned ProgID.
dll=$(winepath -w "$build/standins/doubles/1998.11.0.0/sqldmo.dll")
clsid='{5E1D2B80-4C0A-4F57-8E54-3A1C0B9D7E12}'
wine reg add 'HKCR\SQLDMO.Application.7.0\CLSID' /ve /d "$clsid" /f >/dev/null
wine reg add "HKCR\\CLSID\\$clsid\\InprocServer32" /ve /d "$dll" /f >/dev/null
work="$build/bench_startup_trx"
cleanup() {
    wine reg delete 'HKCR\SQLDMO.Application.7.0' /f >/dev/null 2>&1 || true
    wine reg delete "HKCR\\CLSID\\$clsid" /f >/dev/null 2>&1 || true
    [ -d "$work" ] && wine reg delete 'HKCU\Software\Borland\Locales' /v "$(winepath -w "$work/Marrowind.exe")" /f >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

time_ms() {
    local s e
    s=$(date +%s%N)
    wine "$1" >/dev/null 2>&1 || true
    e=$(date +%s%N)
    echo $(( (e - s) / 1000000 ))
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# Alternating timed runs of a program and the baseline after one warm-up run
# each; prints the two medians and the median of the ratios of the pairs
# (each run against the baseline run beside it, so that a drift of the
# machine's speed during the measurement does not move the ratio).
measure() {
    time_ms "$1" >/dev/null
    time_ms "$build/tests/e2e/tools/baseline.exe" >/dev/null
    local m=() b=() r=() i
    for i in $(seq "$runs"); do
        m+=("$(time_ms "$1")")
        b+=("$(time_ms "$build/tests/e2e/tools/baseline.exe")")
        r+=("$(awk -v m="${m[-1]}" -v b="${b[-1]}" 'BEGIN { printf "%.4f", m / b }')")
    done
    echo "$(printf '%s\n' "${m[@]}" | median) $(printf '%s\n' "${b[@]}" | median) $(printf '%s\n' "${r[@]}" | median)"
}

read -r mm bm mr < <(measure "$build/setup/Marrowind.exe")
awk -v m="$mm" -v b="$bm" -v r="$mr" -v n="$runs" 'BEGIN {
    printf "startup: Marrowind.exe (SQL-DMO current) %d ms, baseline %d ms, median of %d pairs: ratio %.2f (goal <= 1.10)\n", m, b, n, r }'

# A German module of the program's build with its caption translated.
rm -rf "$work" && mkdir -p "$work"
cp "$build/setup/Marrowind.exe" "$work/Marrowind.exe"
wine "$build/translator/qortrx.exe" create "$(winepath -w "$work/Marrowind.exe")" DEU >/dev/null
printf 'msgctxt "Form1.Caption"\nmsgid "SQL-DMO Install"\nmsgstr "SQL-DMO-Installation"\n' >"$work/de.po"
wine "$build/translator/qortrx.exe" import "$(winepath -w "$work/Marrowind.DEU")" "$(winepath -w "$work/de.po")" >/dev/null
wine reg add 'HKCU\Software\Borland\Locales' /v "$(winepath -w "$work/Marrowind.exe")" /d DEU /f >/dev/null
read -r tm tb tr < <(measure "$work/Marrowind.exe")
awk -v m="$tm" -v b="$tb" -v r="$tr" -v p="$mm" -v n="$runs" 'BEGIN {
    printf "startup: Marrowind.exe with a current German module %d ms, baseline %d ms, median of %d pairs: ratio %.2f (goal <= 1.10); %+.0f ms against no module\n", m, b, n, r, m - p }'
