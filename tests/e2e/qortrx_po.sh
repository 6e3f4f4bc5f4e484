#!/usr/bin/env bash
# The translator's PO files against GNU gettext: a module of the program is
# made and exported, msgfmt --check accepts the file (plain and with a
# translated format string), and export -> import -> export gives the same file.
# Then files as gettext's own tools make them (msgcat, msgattrib --set-fuzzy,
# msgmerge --previous, msginit from the tool's template, msgconv to
# ISO-8859-1) import as a translator expects, and an import killed by a
# file-size limit leaves the module byte for byte as it was.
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
module="$(win "$work/Marrowind.DEU")"
imports() { run import "$module" "$(win "$1")" "${@:2}" | tr -d '\r'; }
expect_out() { [ "$1" = "$2" ] || { echo "expected '$2', got '$1'"; exit 1; }; }

# msgcat re-wraps long strings: the same texts, nothing changes.
msgcat "$work/second.po" -o "$work/cat.po"
expect_out "$(imports "$work/cat.po")" "0 texts changed in $module"

# msgmerge --previous against a template whose caption changed and that lost
# the translated format string: the caption comes back fuzzy with its previous
# msgid, the format string as an obsolete entry at the end of the file.
run template "$(win "$work/Marrowind.exe")" "$(win "$work/t.pot")"
msgfmt --check -o /dev/null "$work/t.pot" 2>/dev/null   # a template keeps the placeholders msgfmt warns of
python3 - "$work/t.pot" "$work/second.po" "$work/changed.pot" <<'PY'
import re, sys
pot = open(sys.argv[1], encoding="utf-8").read().split("\n\n")
po = open(sys.argv[2], encoding="utf-8").read()
translated = re.search(r'#, object-pascal-format\nmsgctxt "([^"]*)"\nmsgid "[^"]*"\nmsgstr "Übersetzt', po).group(1)
out = []
for e in pot:
    if 'msgctxt "Form1.Caption"' in e:
        e = e.replace('msgid "SQL-DMO Install"', 'msgid "SQL-DMO Installer"')
    if 'msgctxt "%s"' % translated in e:
        continue
    out.append(e)
open(sys.argv[3], "w", encoding="utf-8").write("\n\n".join(out))
PY
msgmerge --quiet --previous "$work/second.po" "$work/changed.pot" -o "$work/merged.po"
msgfmt --check -o /dev/null "$work/merged.po"
grep -q '^#| msgid "SQL-DMO Install"$' "$work/merged.po" || { echo "msgmerge made no previous msgid"; exit 1; }
tail -n 3 "$work/merged.po" | grep -q '^#~ msgstr "Übersetzt' || { echo "msgmerge left no obsolete entry last"; exit 1; }
expect_out "$(imports "$work/merged.po")" "0 texts changed in $module"

# msgattrib --set-fuzzy on a changed caption: set, untranslated, exported
# fuzzy again, and the round trip is the same file.
sed 's/msgstr "SQL-DMO-Installation"/msgstr "SQL-DMO-Installation (Entwurf)"/' "$work/second.po" > "$work/draft.po"
python3 - "$work/draft.po" "$work/one.po" <<'PY'
import sys
entries = open(sys.argv[1], encoding="utf-8").read().split("\n\n")
open(sys.argv[2], "w", encoding="utf-8").write("\n\n".join(e for e in entries if 'msgid ""' in e.split("\n")[0] or 'msgctxt "Form1.Caption"' in e))
PY
msgattrib --set-fuzzy "$work/one.po" -o "$work/fuzzy.po"
grep -q '^#, fuzzy$' "$work/fuzzy.po" || { echo "msgattrib set no fuzzy flag"; exit 1; }
expect_out "$(imports "$work/fuzzy.po")" "1 text changed in $module"
run export "$module" "$(win "$work/fourth.po")"
grep -B2 -A3 'msgctxt "Form1.Caption"' "$work/fourth.po" | grep -q '^#, fuzzy$' || { echo "the fuzzy entry was not exported"; exit 1; }
imports "$work/fourth.po" >/dev/null
run export "$module" "$(win "$work/fifth.po")"
cmp "$work/fourth.po" "$work/fifth.po"

# msginit from the template, converted to ISO-8859-1: imported through the
# system's conversion, with the header's language checked.
msginit --no-translator --locale=de_DE.UTF-8 -i "$work/t.pot" -o "$work/init.po" 2>/dev/null
sed -i '/^msgctxt "Form1.Caption"$/{n;n;s/^msgstr ""$/msgstr "Größe"/}' "$work/init.po"
msgconv --to-code=ISO-8859-1 "$work/init.po" -o "$work/latin1.po"
grep -q 'charset=ISO-8859-1' "$work/latin1.po" || { echo "msgconv wrote no ISO-8859-1 header"; exit 1; }
expect_out "$(imports "$work/latin1.po")" "1 text changed in $module"
run export "$module" "$(win "$work/sixth.po")"
grep -q '^msgstr "Größe"$' "$work/sixth.po" || { echo "the ISO-8859-1 text did not come back"; exit 1; }
sed 's/^"Language: de\\n"$/"Language: fr\\n"/' "$work/init.po" > "$work/french.po"
if imports "$work/french.po" 2>/dev/null; then echo "a French file was imported into a German module"; exit 1; fi
imports "$work/french.po" --force >/dev/null

# An import killed by a file-size limit (SIGXFSZ) while it writes: the module
# is as it was, and the next import succeeds.
python3 - "$work/second.po" "$work/long.po" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
text = text.replace('msgctxt "Form1.Caption"', "# " + "Anmerkung " * 30000 + '\nmsgctxt "Form1.Caption"', 1)
open(sys.argv[2], "w", encoding="utf-8").write(text)
PY
cp "$work/Marrowind.DEU" "$work/before.DEU"
limit=$(( $(stat -c %s "$work/Marrowind.DEU") / 1024 + 64 ))
if (ulimit -f "$limit"; imports "$work/long.po" >/dev/null 2>&1); then echo "the import was not stopped by the limit"; exit 1; fi
cmp "$work/before.DEU" "$work/Marrowind.DEU"
expect_out "$(imports "$work/long.po")" "1 text changed in $module"
[ ! -e "$work/Marrowind.DEU.save" ] || { echo "the cut-short save was left behind"; exit 1; }
rm -rf "$work"
echo "1 passed, 0 failed"
