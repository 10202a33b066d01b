#!/bin/sh
# Runs a Windows program under Wine: wine-run.sh WINE STATE_DIR PROGRAM [ARGUMENT]...
#
# STATE_DIR holds the Wine prefix and the home folder Wine sees, so a run depends on nothing of
# the user's: no home folder, no display, no network. The prefix is made on first use and reused;
# concurrent first runs wait for the one that makes it.
set -eu

wine=$1
state=$2
shift 2

case $wine in
*-NOTFOUND | "")
    echo "wine-run.sh: Wine is not installed (Debian: apt-get install wine64); reconfigure after installing it" >&2
    exit 1
    ;;
esac

server="${wine%/*}/wineserver"

export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
export HOME="$state/home"
# No Mono or Gecko installers, no menu entries or file associations, no graphical windows.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -e "$WINEPREFIX/.stagra-ready" ]; then
    mkdir -p "$state" "$HOME"
    (
        flock 9
        if [ ! -e "$WINEPREFIX/.stagra-ready" ]; then
            "$wine" wineboot --init >"$state/wineboot.log" 2>&1 9>&- || {
                echo "wine-run.sh: could not create the Wine prefix $WINEPREFIX; see $state/wineboot.log" >&2
                exit 1
            }
            # Its server, started without a stay, is on its way out: let it go before ours starts.
            [ ! -x "$server" ] || "$server" -w
            touch "$WINEPREFIX/.stagra-ready"
        fi
    ) 9>"$state/lock"
fi

# Wine's server and its resident programs outlive the program they start, holding open whatever
# output they inherit. Started here, apart from the program, they hold none of the caller's, so
# a test runner sees the program end when it ends; and they stay a few seconds after the last
# program, so that a run of many programs starts them once (Debian's launcher would not keep
# them at all).
if [ -x "$server" ] && "$server" -p3 </dev/null >/dev/null 2>&1; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi

exec "$wine" "$@"
