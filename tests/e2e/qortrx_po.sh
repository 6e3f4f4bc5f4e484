#!/usr/bin/env bash
# The translator's PO files against GNU gettext: a module of the program is
# made and exported, msgfmt --check accepts the file (plain and with a
# translated format string), and export -> import -> export gives the same file.
#   qortrx_po.sh QORTRX.EXE MARROWIND.EXE WORK_DIR
set -euo pipefail
tool="$1" program="$2" work="$3"
root="$(cd "$(dirname "$0")/../.." && pwd)"
rm -rf "$work" && mkdir -p "$work"
cp "$program" "$work/Marrowind.exe"
run() { "$root/scripts/wine-run" "$tool" "$@"; }
win() { winepath -w "$1" 2>/dev/null; }

run create "$(win "$work/Marrowind.exe")" DEU >/dev/null
run export "$(win "$work/Marrowind.DEU")" "$(win "$work/first.po")"
msgfmt --check -o /dev/null "$work/first.po"
grep -q '^#, object-pascal-format$' "$work/first.po" || { echo "no format string was flagged"; exit 1; }

# Translate the caption and the first format string, as a translator would.
python3 - "$work/first.po" "$work/de.po" <<'PY'
import re, sys
entries = open(sys.argv[1], encoding="utf-8").read().split("\n\n")
done = False
for i, e in enumerate(entries):
    if 'msgctxt "Form1.Caption"' in e:
        entries[i] = e.replace('msgstr ""', 'msgstr "SQL-DMO-Installation"')
    elif not done and "#, object-pascal-format" in e:
        msgid = re.search(r'^msgid "(.*)"$', e, re.M)
        if msgid:
            entries[i] = re.sub(r'^msgstr ""$', lambda m: 'msgstr "Übersetzt: ' + msgid.group(1) + '"', e, flags=re.M)
            done = True
open(sys.argv[2], "w", encoding="utf-8").write("\n\n".join(entries))
PY
msgfmt --check -o /dev/null "$work/de.po"
run import "$(win "$work/Marrowind.DEU")" "$(win "$work/de.po")" >/dev/null
run export "$(win "$work/Marrowind.DEU")" "$(win "$work/second.po")"
msgfmt --check -o /dev/null "$work/second.po"
grep -q 'msgstr "SQL-DMO-Installation"' "$work/second.po" || { echo "the translation did not come back"; exit 1; }
run import "$(win "$work/Marrowind.DEU")" "$(win "$work/second.po")" >/dev/null
run export "$(win "$work/Marrowind.DEU")" "$(win "$work/third.po")"
cmp "$work/second.po" "$work/third.po"
rm -rf "$work"
echo "1 passed, 0 failed"
