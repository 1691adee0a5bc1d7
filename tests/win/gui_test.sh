#!/usr/bin/env bash
# Drives the Win32 window under Wine on a display of its own (Xvfb), unattended.
#   gui_test.sh CASE EXE WINE_RUN PROBE
# CASE: with-file, without-file, convert, draws, enter, place, open-fails or export. PROBE reads what the window's
# controls show from outside its process (tests/win/probe.cpp). Each run has a Wine prefix of its own, and so a
# registry with its own recent files, made afresh and removed at the end: cases, and two runs of
# one case, may run side by side.
set -euo pipefail

case_name=$1
exe=$(realpath "$2")
wine_run=$(realpath "$3")
probe_exe=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/fixtures
spreadsheet_fixtures=$here/../convert/fixtures
main_title='^Kavro Syntax Checker GUI$'
caption='Kavro Syntax Checker GUI'
# Control ids of win/resource.h.
report_edit=1000 summary_label=1002 findings_list=1008 severity_filter=1009 findings_count=1011
record_view=1012 record_fields=1015 next_step_label=1016 side_file_name=1020 side_file_open=1030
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

# What the window's control shows, through the probe: probe COMMAND [ARGUMENT...].
probe() { "$wine_run" "$probe_exe" "$caption" "$@" 2>/dev/null | tr -d '\r'; }

window_exists() { "$wine_run" "$probe_exe" "$caption" rect >/dev/null 2>&1; }

# Keys to the window already in front.
keys() {
    xdotool key "$@"
    sleep 1
}

wait_for_window_gone() {
    for _ in $(seq 1 $((timeout_s * 2))); do
        window_exists || return 0
        sleep 0.5
    done
    fail "the window is still open after ${timeout_s} s"
}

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

# After a check of four records with errors and a warning, the window shows what the model says:
# the summary names the file, the next step names the OK file, a row a side file, and the
# findings table holds a row a finding, its count line, severities spelled as the filter spells
# them, and a Message column that takes the rest of the width; at a small and a large size every
# button stays inside the window.
case_draws() {
    cp "$fixtures/faulty.csv" "$scratch/work/faulty.csv"
    start_window faulty.csv
    wait_for_file "$scratch/work/faulty.csv.WARNING.txt"
    wait_for_idle_window
    local summary next rows count choices
    summary=$(probe text $summary_label)
    [[ $summary == *faulty.csv* && $summary == *"4 records"* ]] ||
        fail "the summary does not name the file and its records: $summary"
    next=$(probe text $next_step_label)
    [[ $next == *faulty.csv.OK.txt* ]] || fail "the next step does not name the OK file: $next"
    local side names=""
    for side in 0 1 2; do names+="$(probe text $((side_file_name + side)))|"; done
    for kind in OK ERROR WARNING; do
        [[ $names == *"faulty.csv.$kind.txt|"* ]] || fail "no row for the $kind file: $names"
    done
    rows=$(probe count $findings_list)
    ((rows >= 3)) || fail "the findings table holds $rows rows"
    count=$(probe text $findings_count)
    [[ $count == "$rows of $rows findings shown"* ]] || fail "count line '$count' for $rows rows"
    choices="|$(probe combo $severity_filter)|"
    local row severity
    for ((row = 0; row < rows; ++row)); do
        severity=$(probe cell $findings_list $row 0)
        [[ $choices == *"|$severity|"* ]] || fail "severity '$severity' is not a filter choice: $choices"
    done
    local size width sum
    for size in "480 360" "1280 800"; do
        # shellcheck disable=SC2086  # the table's rows are argument lists
        probe move 0 0 $size
        sleep 1
        for side in 0 1 2; do
            [[ $(probe within $((side_file_open + side))) == 1 ]] ||
                fail "[$size] the Open button of row $side is outside the window"
        done
        read -r width sum <<<"$(probe columns $findings_list)"
        ((sum >= width - 2 && sum <= width)) ||
            fail "[$size] the columns take $sum of the list's $width pixels"
    done
}

# Enter never closes the window: in the report and in a filter it does nothing; in the findings
# list it shows the selected finding's record, its fields with the finding's marked and its raw
# text, and puts the focus there. Escape then closes the idle window.
case_enter() {
    cp "$fixtures/faulty.csv" "$scratch/work/faulty.csv"
    start_window faulty.csv
    wait_for_file "$scratch/work/faulty.csv.WARNING.txt"
    local main
    main=$(wait_for_window "$main_title")
    press_keys "$main" shift
    # Rows: where the focus is, the keys that put it there, its control.
    local where reach focus
    while IFS='|' read -r where reach focus; do
        # shellcheck disable=SC2086  # the keys are a list
        keys $reach
        [[ $(probe focus) == "$focus" ]] || fail "the focus is not in the $where"
        keys Return
        window_exists || fail "Return in the $where closed the window"
    done <<ROWS
report|ctrl+Tab ctrl+Tab|$report_edit
severity filter|ctrl+Tab alt+s|$severity_filter
ROWS
    keys ctrl+Tab ctrl+Tab Down
    [[ $(probe focus) == "$findings_list" ]] || fail "Ctrl+Tab did not put the focus on the findings"
    local row=0 line field
    # A finding about the whole file has no record to show.
    if [[ -z $(probe cell $findings_list 0 1) ]]; then
        keys Down
        row=1
    fi
    [[ $(probe selected $findings_list) == "$row" ]] || fail "row $row is not selected"
    keys Return
    window_exists || fail "Return in the findings closed the window"
    [[ $(probe focus) == "$record_fields" ]] || fail "Return did not show the record's fields"
    line=$(probe cell $findings_list $row 2)
    [[ $(probe text $record_view) == "$(sed -n "${line}p" "$fixtures/faulty.csv" | tr -d '\r')"* ]] ||
        fail "the record's raw text is not line $line of the file"
    field=$(probe cell $findings_list $row 4)  # the Field column, after Edit
    local marked
    marked=$(probe selected $record_fields)
    [[ -n $marked && $(probe cell $record_fields "$marked" 1) == "$field" ]] ||
        fail "the field marked ($marked) is not '$field'"
    keys Escape
    wait_for_window_gone
}

# The window opens where it closed, and never beyond the screen: a place stored off the screen is
# pulled back onto it.
case_place() {
    cp "$fixtures/faulty.csv" "$scratch/work/faulty.csv"
    local key='HKCU\Software\Kavro Syntax Application\Kavro Syntax Checker GUI\Window'
    start_window faulty.csv
    wait_for_idle_window
    probe move 100 80 900 700
    sleep 1
    probe close
    wait_for_window_gone
    stop_window
    start_window faulty.csv
    wait_for_idle_window
    [[ $(probe rect) == "100 80 900 700" ]] || fail "the window came back at $(probe rect)"
    probe close
    wait_for_window_gone
    stop_window
    "$wine_run" reg add "$key" /v Left /t REG_DWORD /d 3000 /f >/dev/null 2>&1
    "$wine_run" reg add "$key" /v Height /t REG_DWORD /d 5000 /f >/dev/null 2>&1
    start_window faulty.csv
    wait_for_idle_window
    local left top width height
    read -r left top width height <<<"$(probe rect)"
    ((left >= 0 && left + width <= 1280 && top >= 0 && top + height <= 1024)) ||
        fail "the window stands at $left $top $width $height, beyond the 1280x1024 screen"
}

# Open says why it failed: a side file removed after the check gives a message that names it and
# the system's reason.
case_open_fails() {
    cp "$fixtures/faulty.csv" "$scratch/work/faulty.csv"
    start_window faulty.csv
    wait_for_file "$scratch/work/faulty.csv.WARNING.txt"
    wait_for_idle_window
    local name
    name=$(probe text $side_file_name)
    name=${name##*\\}
    rm "$scratch/work/$name"
    probe click $side_file_open
    local message=""
    for _ in $(seq 1 $((timeout_s * 2))); do
        message=$(probe message || true)
        [[ -n $message ]] && break
        sleep 0.5
    done
    [[ $message == *"$name"* ]] || fail "the message does not name $name: $message"
    ((${#message} > ${#name} + 20)) || fail "the message gives no reason: $message"
}

# File > Export findings (Ctrl+E) proposes NAME.findings.csv beside the file; Return in the save
# dialog writes a row a finding after the heading, in UTF-8 with a byte-order mark.
case_export() {
    cp "$fixtures/faulty.csv" "$scratch/work/faulty.csv"
    start_window faulty.csv
    wait_for_file "$scratch/work/faulty.csv.WARNING.txt"
    local main rows
    main=$(wait_for_window "$main_title")
    rows=$(probe count $findings_list)
    press_keys "$main" ctrl+e
    wait_for_window '^Export findings$' >/dev/null
    keys Return
    local exported=$scratch/work/faulty.csv.findings.csv
    wait_for_file "$exported"
    sleep 1
    [[ $(head -c 3 "$exported" | od -An -tx1 | tr -d ' ') == efbbbf ]] ||
        fail "the export does not begin with a byte-order mark"
    # A record ends at a line end outside quotes; a message may hold line breaks.
    local records
    records=$(awk '{ quotes += gsub(/"/, "&") } quotes % 2 == 0 { ++records } END { print records }' \
        "$exported")
    ((records == rows + 1)) || fail "the export has $records records for $rows findings"
}

mkdir -p "$scratch/work"
start_display
case $case_name in
    with-file) case_with_file ;;
    without-file) case_without_file ;;
    convert) case_convert ;;
    draws) case_draws ;;
    enter) case_enter ;;
    place) case_place ;;
    open-fails) case_open_fails ;;
    export) case_export ;;
    *) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
