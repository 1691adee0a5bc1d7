#!/usr/bin/env bash
# Drives the Win32 window under Wine on a display of its own (Xvfb), unattended.
#   gui_test.sh CASE EXE WINE_RUN
# CASE: with-file, without-file or convert. Each run has a Wine prefix of its own, and so a
# registry with its own recent files, made afresh and removed at the end: cases, and two runs of
# one case, may run side by side.
set -euo pipefail

case_name=$1
exe=$(realpath "$2")
wine_run=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/fixtures
spreadsheet_fixtures=$here/../convert/fixtures
main_title='^Kavro Syntax Checker GUI$'
timeout_s=${KAVRO_GUI_TEST_TIMEOUT:-120}

scratch=$(mktemp -d)
prefix_root=$(mktemp -d "${KAVRO_GUI_TEST_PREFIX_ROOT:-$PWD}/wine-gui-$case_name.XXXXXX")
export KAVRO_WINEPREFIX=$prefix_root/prefix
export WINEPREFIX=$KAVRO_WINEPREFIX
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
xvfb_pid=
window_pid=

cleanup() {
    [[ -n $window_pid ]] && kill "$window_pid" 2>/dev/null || true
    if [[ -d $WINEPREFIX ]]; then
        "$wineserver" -k 2>/dev/null || true
        "$wineserver" -w 2>/dev/null || true
    fi
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch" "$prefix_root"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    exit 1
}

start_display() {
    # Xvfb picks a free display and writes its number to the descriptor.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" \
        >/dev/null 2>&1 </dev/null &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
        [[ -s $scratch/display ]] && break
        sleep 0.2
    done
    [[ -s $scratch/display ]] || fail "Xvfb did not start"
    export DISPLAY=:$(cat "$scratch/display")
}

# Starts the window in `$scratch/work` with the given arguments.
start_window() {
    (cd "$scratch/work" && exec "$wine_run" "$exe" "$@" </dev/null >/dev/null 2>&1) &
    window_pid=$!
}

stop_window() {
    "$wineserver" -k 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    window_pid=
}

# Waits until a window whose title matches `$1` shows; prints its id.
wait_for_window() {
    local id
    for _ in $(seq 1 $((timeout_s * 2))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        if [[ -n $id ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.5
    done
    fail "no window titled $1 within ${timeout_s} s"
}

wait_for_file() {
    for _ in $(seq 1 $((timeout_s * 2))); do
        [[ -e $1 ]] && return 0
        sleep 0.5
    done
    fail "$1 was not written within ${timeout_s} s"
}

# The main window, with its check ended: the caption is the normal one again.
wait_for_idle_window() { wait_for_window "$main_title" >/dev/null; }

# A click puts the window in front for Wine, which has no window manager to ask; keys then reach
# it.
press_keys() {
    local window=$1
    shift
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    sleep 0.5
    xdotool key "$@"
}

# Started with a file whose name lies outside every ANSI code page, the window checks it at once
# and writes side files byte for byte as the checker's rules have them; the file joins the
# recent files in the application's settings key.
case_with_file() {
    local input='склад 在庫.csv'
    cp "$fixtures/faulty.csv" "$scratch/work/$input"
    start_window "$input"
    wait_for_file "$scratch/work/$input.WARNING.txt"
    wait_for_idle_window
    for kind in OK ERROR WARNING; do
        cmp "$fixtures/expected/faulty.$kind.txt" "$scratch/work/$input.$kind.txt" ||
            fail "$kind file differs from the expected bytes"
    done
    local key='HKCU\Software\Kavro Syntax Application\Kavro Syntax Checker GUI\Recent File List'
    "$wine_run" reg query "$key" /v File1 2>/dev/null | tr -d '\r' | grep -q "$(basename "$scratch")" ||
        fail "the file is not the first of the recent files in the registry"
}

# Without a file, and with an option that makes the request another one than opening a file,
# the file-open dialog comes up over the main window, and nothing is checked.
case_without_file() {
    cp "$fixtures/faulty.csv" "$scratch/work/faulty.csv"
    local arguments
    for arguments in "" "/p faulty.csv" "-P faulty.csv" "/pt faulty.csv printer driver port"; do
        # shellcheck disable=SC2086  # the table's rows are argument lists
        start_window $arguments
        local main open owner
        main=$(wait_for_window "$main_title")
        open=$(wait_for_window '^Open$')
        owner=$(xprop -id "$open" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true)
        [[ -n $owner && $((owner)) -eq $((main)) ]] ||
            fail "[$arguments] the Open dialog does not belong to the main window"
        stop_window
        [[ ! -e $scratch/work/faulty.csv.OK.txt && ! -e $scratch/work/faulty.csv.ERROR.txt ]] ||
            fail "[$arguments] a file was checked"
    done
}

# File > Convert for import on a spreadsheet's ';' export, which the check rejects whole: the
# converted file is written where the answer to "where to save" says, and checked at once, so
# that its side files appear with the records accepted again.
case_convert() {
    local input=calc-semicolon.csv output=calc-semicolon.import.csv
    cp "$spreadsheet_fixtures/$input" "$scratch/work/$input"
    start_window "/convert-to:$output" "$input"
    wait_for_file "$scratch/work/$input.ERROR.txt"
    local main
    main=$(wait_for_window "$main_title")
    [[ ! -e $scratch/work/$input.OK.txt ]] || fail "the export itself had records accepted"
    press_keys "$main" ctrl+i
    wait_for_file "$scratch/work/$output.OK.txt"
    wait_for_idle_window
    local accepted
    accepted=$(grep -c $'\r$' "$scratch/work/$output.OK.txt" || true)
    ((accepted >= 100)) || fail "only $accepted records of the converted file were accepted"
    cmp -s "$scratch/work/$input" "$scratch/work/$output" && fail "the converted file is the export"
    return 0
}

mkdir -p "$scratch/work"
start_display
case $case_name in
    with-file) case_with_file ;;
    without-file) case_without_file ;;
    convert) case_convert ;;
    *) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
