# Sourced by the scripts: the private Wine prefix in the build tree, headless
# unless a display is wanted. Creates the prefix once.
MARROWIND_ROOT="${MARROWIND_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export WINEPREFIX="${WINEPREFIX:-$MARROWIND_ROOT/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=d;mshtml=d;winemenubuilder.exe=d}"

marrowind_wine_prefix() {
    if [ -f "$WINEPREFIX/.marrowind-ready" ]; then
        return 0
    fi
    mkdir -p "$WINEPREFIX"
    echo "Creating the Wine prefix in $WINEPREFIX ..." >&2
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    # The null graphics driver gives windows and message boxes without an X
    # server; scripts/run switches it off when a display is wanted.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.marrowind-ready"
}

# Headless (null driver) or on the display given in DISPLAY.
marrowind_wine_display() {
    if [ "${1:-headless}" = display ] && [ -n "${DISPLAY:-}" ]; then
        wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
    else
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    fi
}
