#!/usr/bin/env bash
# Every kind of image our tools write, read back with pefile, an independent
# PE reader (scripts/check-pe-images says what fails): the stamped programs
# against the linked ones, the resource-module template, a translation module
# made from it, the module rewritten by an import, and the same two written
# through qor_unicows.dll, the update library of the Windows 9x family.
#   pe_images.sh QORTRX.EXE QORSTAMP BUILD_DIR WORK_DIR
set -euo pipefail
tool="$1" lister="$2" build="$3" work="$4"
root="$(cd "$(dirname "$0")/../.." && pwd)"
rm -rf "$work" && mkdir -p "$work"
win() { winepath -w "$1" 2>/dev/null; }
template="$build/lib/QorTrx/minimumdll/MinimumDll.dll"

# The template comes from the compiler; it is read against itself (its own
# warnings, such as the share of zero bytes in so small a file, are not ours).
pairs=("$template=$template")
for linked in "$build"/setup/*.exe.unstamped; do
    pairs+=("${linked%.unstamped}=$linked")
done

# A translation module, made and then rewritten by an import.
cp "$build/setup/Marrowind.exe" "$work/Marrowind.exe"
"$root/scripts/wine-run" "$tool" create "$(win "$work/Marrowind.exe")" DEU >/dev/null
"$root/scripts/wine-run" "$tool" export "$(win "$work/Marrowind.DEU")" "$(win "$work/de.po")"
cp "$work/Marrowind.DEU" "$work/Marrowind.DEU.created"
sed -i '/^msgctxt "Form1.Caption"$/,/^msgstr/ s/^msgstr ""$/msgstr "SQL-DMO-Installation"/' "$work/de.po"
"$root/scripts/wine-run" "$tool" import "$(win "$work/Marrowind.DEU")" "$(win "$work/de.po")" >/dev/null
cmp -s "$work/Marrowind.DEU" "$work/Marrowind.DEU.created" && { echo "the import changed nothing"; exit 1; }
pairs+=("$work/Marrowind.DEU.created=$template" "$work/Marrowind.DEU=$work/Marrowind.DEU.created")

# The same through qor_unicows.dll: a copy of the tool that Wine reports as
# Windows 98 takes the update library beside it.
mkdir -p "$work/9x"
cp "$tool" "$work/9x/qortrx9x.exe"
cp "$build/lib/QorTrx/qor_unicows.dll" "$work/9x/"
cp "$build/setup/Marrowind.exe" "$work/9x/Marrowind.exe"
app='HKCU\Software\Wine\AppDefaults\qortrx9x.exe'
wine reg add "$app" /v Version /d win98 /f >/dev/null 2>&1
trap 'wine reg delete "$app" /f >/dev/null 2>&1 || true' EXIT
"$root/scripts/wine-run" "$work/9x/qortrx9x.exe" create "$(win "$work/9x/Marrowind.exe")" DEU >/dev/null
cp "$work/9x/Marrowind.DEU" "$work/9x/Marrowind.DEU.created"
"$root/scripts/wine-run" "$work/9x/qortrx9x.exe" import "$(win "$work/9x/Marrowind.DEU")" "$(win "$work/de.po")" >/dev/null
pairs+=("$work/9x/Marrowind.DEU.created=$template" "$work/9x/Marrowind.DEU=$work/9x/Marrowind.DEU.created")

/usr/bin/python3 "$root/scripts/check-pe-images" --lister "$lister" "${pairs[@]}"
rm -rf "$work"
