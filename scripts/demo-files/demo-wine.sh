# The demo's Wine pieces, for scripts/demo --windows (sourced, not run): a
# Wine prefix of the demo's own, programs run in it with a bound, and its
# wineserver ended by demo_wine_stop.
DEMO_WINE_FILES="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
DEMO_WINE_PREFIX=""
DEMO_WINE_MAKER=""

# Starts making the prefix (some ten seconds), with the fonts the window
# needs, while the rest of the demo is set up; demo_wine_prefix_wait waits
# for it (each step of it has a bound of its own).
demo_wine_prefix() {
  DEMO_WINE_PREFIX="$1"
  bash "$DEMO_WINE_FILES/wine-prefix" "$DEMO_WINE_PREFIX" &
  DEMO_WINE_MAKER=$!
}

demo_wine_prefix_wait() {
  wait "$DEMO_WINE_MAKER" || { echo "the Wine prefix $DEMO_WINE_PREFIX could not be made" >&2; return 1; }
}

# demo_wine SECONDS PROGRAM ARGS...: runs PROGRAM in the prefix, killed
# after SECONDS.
demo_wine() {
  local limit="$1"
  shift
  WINEPREFIX="$DEMO_WINE_PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    timeout --kill-after=10 "$limit" wine "$@"
}

# The Windows path of a Unix one: Wine's Z: drive is the root.
demo_wine_path() {
  printf 'Z:%s' "${1//\//\\}"
}

demo_wine_stop() {
  [ -n "$DEMO_WINE_PREFIX" ] || return 0
  if [ -n "$DEMO_WINE_MAKER" ]; then kill "$DEMO_WINE_MAKER" 2>/dev/null || true; fi
  WINEPREFIX="$DEMO_WINE_PREFIX" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$DEMO_WINE_PREFIX" timeout 20 wineserver --wait >/dev/null 2>&1 || true
}
