#!/usr/bin/env bash
# Drives the Win32 window under Wine on a display of its own (Xvfb), unattended.
#   gui_test.sh CASE EXE WINE_RUN PROBE CHOOSER
# CASE: with-file, without-file, convert, draws, enter, place, open-fails, export, sheet-dialog,
# workbook-sheet, edit-save or help. PROBE reads what the window's controls show from outside its process
# (tests/win/probe.cpp); CHOOSER shows the window's sheet dialog alone (tests/win/sheet_chooser.cpp). Each run has a Wine prefix of its own, and so a
# registry with its own recent files, made afresh and removed at the end: cases, and two runs of
# one case, may run side by side.
set -euo pipefail

case_name=$1
exe=$(realpath "$2")
wine_run=$(realpath "$3")
probe_exe=$(realpath "$4")
chooser_exe=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/fixtures
spreadsheet_fixtures=$here/../convert/fixtures
examples=$here/../../examples
main_title='^Kavro Syntax Checker GUI$'
caption='Kavro Syntax Checker GUI'
# Control ids of win/resource.h.
report_edit=1000 summary_label=1002 findings_list=1008 severity_filter=1009 findings_count=1011
record_view=1012 record_fields=1015 next_step_label=1016 side_file_name=1020 side_file_open=1030
hints_label=1003 sheet_label=1050 sheet_list=1051
sheet_title='Choose a sheet'
# The record editor's window and its controls.
editor_title='Record editor'
editor_heading=1060 editor_position=1061 editor_verdict=1062 editor_fields=1064 editor_value=1066
editor_fix_first=1070 save_corrected=32800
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

# The server is waited for as well as killed: a window started again while the old server is still
# going down can attach to it and never show.
stop_window() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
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
# text, and puts the focus there, on the finding's field; another finding of that record moves it
# to that finding's field. Escape then closes the idle window.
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
    wait_for_window "^$editor_title\$" >/dev/null
    [[ $(probe_editor focus) == "$editor_value" ]] || fail "Return did not put the focus on the editor"
    line=$(probe cell $findings_list $row 2)
    [[ $(probe text $record_view) == "$(sed -n "${line}p" "$fixtures/faulty.csv" | tr -d '\r')"* ]] ||
        fail "the record's raw text is not line $line of the file"
    [[ $(probe_editor text $editor_heading) == "Record $(probe cell $findings_list $row 1), line $line" ]] ||
        fail "the editor shows $(probe_editor text $editor_heading), not the finding's record"
    field=$(probe cell $findings_list $row 4)  # the Field column, after Edit
    local marked
    marked=$(probe selected $record_fields)
    [[ -n $marked && $(probe cell $record_fields "$marked" 1) == "$field" ]] ||
        fail "the field marked ($marked) is not '$field'"
    marked=$(probe_editor selected $editor_fields)
    [[ -n $marked && $(probe_editor cell $editor_fields "$marked" 1) == "$field" ]] ||
        fail "the editor selected field $marked, not '$field'"
    [[ -n $(probe_editor cell $editor_fields "$marked" 4) ]] || fail "the field's findings are not shown"
    # Another finding of the open record, on another field (its VIN's advice): Enter on it, back
    # in the window, moves the editor to that field.
    local other rows
    rows=$(probe count $findings_list)
    for ((other = row + 1; other < rows; ++other)); do
        [[ $(probe cell $findings_list $other 1) == "$(probe cell $findings_list $row 1)" &&
            $(probe cell $findings_list $other 4) != "$field" ]] && break
    done
    ((other < rows)) || fail "record $(probe cell $findings_list $row 1) has no finding on another field"
    local x y width height
    # The editor is moved off the window's list, for the click to reach the list.
    read -r _ _ width height <<<"$(probe_editor rect)"
    probe_editor move "$(probe rect | cut -d' ' -f3)" 0 "$width" "$height"
    sleep 1
    read -r x y <<<"$(probe spot $findings_list $other)"
    xdotool mousemove "$x" "$y" click 1
    sleep 1
    [[ $(probe focus) == "$findings_list" && $(probe selected $findings_list) == "$other" ]] ||
        fail "a click on row $other did not choose it (focus $(probe focus), selected $(probe selected $findings_list))"
    field=$(probe cell $findings_list $other 4)
    keys Return
    marked=$(probe_editor selected $editor_fields)
    [[ -n $marked && $(probe_editor cell $editor_fields "$marked" 1) == "$field" ]] ||
        fail "the editor selected field $marked, not '$field' of the other finding"
    [[ $(probe_editor focus) == "$editor_value" ]] || fail "the focus is not on the editor's value"
    # Escape closes the editor first, and then the window.
    keys Escape
    sleep 1
    [[ -z $(xdotool search --onlyvisible --name "^$editor_title\$" 2>/dev/null) ]] ||
        fail "Escape did not close the editor"
    window_exists || fail "Escape in the editor closed the window"
    press_keys "$(wait_for_window "$main_title")" Escape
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

# What the record editor shows, through the probe.
probe_editor() { "$wine_run" "$probe_exe" "$editor_title" "$@" 2>/dev/null | tr -d '\r'; }

# The rejected records that a summary line counts.
rejected_in() { grep -o '[0-9]* rejected' <<<"$1" | grep -o '[0-9]*' || echo 0; }

# The first row of the editor's fields with findings; none when the record passes.
first_marked_row() {
    local rows row
    rows=$(probe_editor count $editor_fields)
    for ((row = 0; row < rows; ++row)); do
        if [[ -n $(probe_editor cell $editor_fields $row 4) ]]; then
            echo $row
            return
        fi
    done
}

# Mends the selected field: by its first fix where one applies, else by typing a value that
# the field's rule takes.
mend_selected_field() {
    local row=$1 fix rule
    for fix in 0 1 2 3; do
        if [[ $(probe_editor visible $((editor_fix_first + fix))) == 1 ]]; then
            probe_editor click $((editor_fix_first + fix))
            sleep 1
            return
        fi
    done
    rule=$(probe_editor cell $editor_fields "$row" 2)
    xdotool key --delay 100 End shift+Home
    case $rule in
        *"in quotes"*) xdotool type --delay 50 '"Mended"' ;;
        Whole* | Decimal* | "1 or 0"*) xdotool type --delay 50 1 ;;
        *) xdotool type --delay 50 Mended ;;
    esac
    sleep 1
}

# The example file in the editor: F8 opens its first rejected record with the focus on the first
# failing field; each failing field is mended, by its fix or by typing, and judged as it changes
# until the record passes; Undo takes the last step back and Redo does it again. File > Save
# corrected file as... proposes NAME.fixed.csv; the new file is checked at once with one
# rejected record fewer, and only the edited record differs from the input. Closing the window
# before the save asks whether to let the edit go.
case_edit_save() {
    cp "$examples/stock.csv" "$scratch/work/stock.csv"
    start_window stock.csv
    wait_for_file "$scratch/work/stock.csv.ERROR.txt"
    local main before
    main=$(wait_for_window "$main_title")
    wait_for_idle_window
    before=$(rejected_in "$(probe text $summary_label)")
    ((before > 0)) || fail "the example has no rejected record: $(probe text $summary_label)"
    press_keys "$main" F8
    wait_for_window "^$editor_title\$" >/dev/null
    sleep 1
    [[ $(probe_editor text $editor_position) == "Rejected record 1 of $before" ]] ||
        fail "F8 opened '$(probe_editor text $editor_position)'"
    [[ $(probe_editor text $editor_verdict) == Rejected* ]] ||
        fail "the verdict is '$(probe_editor text $editor_verdict)'"
    [[ $(probe_editor focus) == "$editor_value" ]] || fail "the focus is not on the field's value"
    local heading line row steps=0
    heading=$(probe_editor text $editor_heading)
    line=${heading##*line }
    row=$(first_marked_row)
    [[ -n $row && $(probe_editor selected $editor_fields) == "$row" ]] ||
        fail "the first failing field ($row) is not selected"
    # A keystroke reaches the model: the list shows the new text and marks the field edited;
    # Undo brings the input's text back.
    local original
    original=$(probe_editor text $editor_value)
    xdotool key End
    xdotool type --delay 50 x
    sleep 1
    [[ $(probe_editor cell $editor_fields "$row" 3) == "${original}x" &&
        $(probe_editor cell $editor_fields "$row" 0) == *'*' ]] ||
        fail "typing did not reach the form: $(probe_editor cell $editor_fields "$row" 3)"
    xdotool key ctrl+z
    sleep 1
    [[ $(probe_editor text $editor_value) == "$original" &&
        $(probe_editor cell $editor_fields "$row" 0) != *'*' ]] ||
        fail "Undo left '$(probe_editor text $editor_value)' in the field"
    while [[ -n $row ]]; do
        ((++steps <= 31)) || fail "the record still fails after 31 mends"
        if [[ $(probe_editor focus) != "$editor_value" || $(probe_editor selected $editor_fields) != "$row" ]]; then
            # To the list, the failing row, and back to its value with Enter.
            xdotool key --delay 100 shift+Tab Home
            local down
            for ((down = 0; down < row; ++down)); do xdotool key --delay 50 Down; done
            xdotool key Return
            sleep 1
        fi
        [[ $(probe_editor selected $editor_fields) == "$row" ]] || fail "row $row could not be selected"
        mend_selected_field "$row"
        row=$(first_marked_row)
    done
    [[ $(probe_editor text $editor_verdict) == Passes* ]] ||
        fail "no field is marked, but the verdict is '$(probe_editor text $editor_verdict)'"
    xdotool key ctrl+z
    sleep 1
    [[ $(probe_editor text $editor_verdict) == Rejected* ]] || fail "Undo did not take the mend back"
    xdotool key ctrl+y
    sleep 1
    [[ $(probe_editor text $editor_verdict) == Passes* ]] || fail "Redo did not mend it again"
    # Closing the window with the edit unsaved asks first, over the editor; No (the default
    # button) keeps the window and the edit.
    probe close
    local question=""
    for _ in $(seq 1 $((timeout_s * 2))); do
        question=$(probe_editor message || true)
        [[ -n $question ]] && break
        sleep 0.5
    done
    [[ $question == *"One record is edited"* ]] || fail "closing with an edit asked '$question'"
    keys Return
    window_exists || fail "No to the question closed the window"
    [[ $(probe_editor text $editor_verdict) == Passes* ]] || fail "No to the question lost the edit"
    probe command $save_corrected
    wait_for_window '^Save corrected file as$' >/dev/null
    keys Return
    local fixed=$scratch/work/stock.fixed.csv
    wait_for_file "$fixed.OK.txt"
    wait_for_idle_window
    local summary
    summary=$(probe text $summary_label)
    [[ $summary == *stock.fixed.csv* ]] || fail "the summary does not name the new file: $summary"
    (($(rejected_in "$summary") == before - 1)) ||
        fail "the new file has $(rejected_in "$summary") rejected records, not $((before - 1))"
    local hunks
    hunks=$(diff "$scratch/work/stock.csv" "$fixed" | grep -E '^[0-9]' || true)
    [[ $hunks =~ ^${line}c${line}$ ]] || fail "the files differ beyond line $line: $hunks"
    [[ $(head -c 3 "$scratch/work/stock.fixed.changes.csv" | od -An -tx1 | tr -d ' ') == efbbbf ]] ||
        fail "no change list in UTF-8 with a byte-order mark"
}

# What the sheet dialog shows, through the probe.
probe_sheets() { "$wine_run" "$probe_exe" "$sheet_title" "$@" 2>/dev/null | tr -d '\r'; }

# The sheet dialog as it opens: the shared question, the sheets as given, `$2` selected and the
# keyboard focus on the list, so that arrows and Enter choose at once.
expect_sheet_dialog() {
    local names=$1 selected=$2
    [[ $(probe_sheets text $sheet_label) == *"several sheets"* ]] ||
        fail "the dialog does not ask which sheet: $(probe_sheets text $sheet_label)"
    [[ $(probe_sheets items $sheet_list) == "$names" ]] ||
        fail "the list holds '$(probe_sheets items $sheet_list)', not '$names'"
    [[ $(probe_sheets selected $sheet_list) == "$selected" ]] ||
        fail "row $(probe_sheets selected $sheet_list) is selected, not row $selected"
    [[ $(probe_sheets focus) == "$sheet_list" ]] || fail "the focus is not on the list of sheets"
}

# A click on the dialog's question puts it in front without touching the list.
front_sheet_dialog() {
    local x y
    read -r x y <<<"$(probe_sheets spot $sheet_label)"
    xdotool mousemove "$x" "$y" click 1
    sleep 0.5
}

# The sheet chooser's answer once it has ended: "chosen INDEX" or "cancelled".
chooser_answer() {
    for _ in $(seq 1 $((timeout_s * 2))); do
        if ! kill -0 "$window_pid" 2>/dev/null; then
            wait "$window_pid" || true
            window_pid=
            tr -d '\r' <"$scratch/answer"
            return 0
        fi
        sleep 0.5
    done
    fail "the sheet dialog is still open after ${timeout_s} s"
}

# The window's sheet dialog as the model's question reaches it: every way to answer it, with the
# sheets' names as a workbook gives them, in any script.
case_sheet_dialog() {
    # Rows: what is tried | proposed | sheets, between '|' | keys, or "double-click ROW" | answer.
    # One Wine server for every run: a run started while the last one's server shuts down could
    # wait for it past the time allowed. The probe's first call makes the prefix.
    window_exists || true
    "$wineserver" -w
    "$wineserver" -p
    local what proposed names how expected
    while IFS=';' read -r -u 3 what proposed names how expected; do
        echo "row: $what"
        local -a sheets
        IFS='|' read -r -a sheets <<<"$names"
        ("$wine_run" "$chooser_exe" "$proposed" "${sheets[@]}" </dev/null >"$scratch/answer" \
            2>/dev/null) &
        window_pid=$!
        wait_for_window "^$sheet_title\$" >/dev/null
        expect_sheet_dialog "$names" $((proposed < ${#sheets[@]} ? proposed : ${#sheets[@]} - 1))
        front_sheet_dialog
        if [[ $how == double-click* ]]; then
            local x y
            read -r x y <<<"$(probe_sheets spot $sheet_list "${how#double-click }")"
            xdotool mousemove "$x" "$y" click --repeat 2 --delay 100 1
        else
            # shellcheck disable=SC2086  # the keys are a list
            xdotool key --delay 200 $how
        fi
        local answer
        answer=$(chooser_answer)
        [[ $answer == "$expected" ]] || fail "[$what] the dialog answered '$answer', not '$expected'"
    done 3<<ROWS
Enter takes the proposed sheet;1;Read me|Stock;Return;chosen 1
arrows move the choice;1;Read me|Stock;Up Return;chosen 0
End goes to the last sheet;0;Read me|Stock|Notes;End Return;chosen 2
typing a name's start finds it;0;Read me|Stock|Notes;n Return;chosen 2
a proposal past the sheets selects the last;7;Read me|Stock;Return;chosen 1
OK by Tab and Enter;0;Read me|Stock;Down Tab Return;chosen 1
Escape cancels;1;Read me|Stock;Escape;cancelled
Cancel by Tab and Enter;1;Read me|Stock;Up Tab Tab Return;cancelled
a double click takes its row;1;Read me|Stock|Notes;double-click 2;chosen 2
names outside every ANSI code page;0;Склад 2026|在庫リスト|Prices & costs «new»;Down Down Return;chosen 2
ROWS
}

# A workbook with an empty sheet before its data sheet asks which to convert, over the window;
# Escape leaves the window as it was with nothing written, and the data sheet picked with the
# keyboard is converted and its check's report shown.
case_workbook_sheet() {
    local input=stock.xlsx output=stock.import.csv
    cp "$spreadsheet_fixtures/openpyxl-stock.xlsx" "$scratch/work/$input"
    local answer
    for answer in Escape "Up Down Return"; do
        start_window "/convert-to:$output" "$input"
        local main dialog
        main=$(wait_for_window "$main_title")
        dialog=$(wait_for_window "^$sheet_title\$")
        local owner
        owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true)
        [[ -n $owner && $((owner)) -eq $((main)) ]] ||
            fail "the sheet dialog does not belong to the main window"
        expect_sheet_dialog "Read me|Stock" 1
        # Over the window's middle, to a pixel of rounding.
        local ml mt mw mh dl dt dw dh dx dy
        read -r ml mt mw mh <<<"$(probe rect)"
        read -r dl dt dw dh <<<"$(probe_sheets rect)"
        dx=$(((2 * dl + dw) - (2 * ml + mw))) dy=$(((2 * dt + dh) - (2 * mt + mh)))
        ((dx * dx <= 4 && dy * dy <= 4)) ||
            fail "the dialog at $dl $dt $dw $dh is not over the middle of the window at $ml $mt $mw $mh"
        local before
        before=$(probe text $report_edit)
        front_sheet_dialog
        # shellcheck disable=SC2086  # the keys are a list
        xdotool key --delay 200 $answer
        [[ $answer != Escape ]] && break
        sleep 2
        wait_for_idle_window
        [[ ! -e $scratch/work/$output ]] || fail "Escape in the sheet dialog still converted"
        [[ $(probe text $report_edit) == "$before" ]] ||
            fail "Escape changed the report to: $(probe text $report_edit)"
        stop_window
    done
    wait_for_file "$scratch/work/$output.OK.txt"
    wait_for_idle_window
    local hints accepted
    hints=$(probe text $hints_label)
    [[ $hints == *"$input, sheet Stock:"* ]] || fail "the note does not name the sheet: $hints"
    [[ $(probe text $summary_label) == *"$output"* ]] ||
        fail "the summary does not name the converted file: $(probe text $summary_label)"
    accepted=$(grep -c $'\r$' "$scratch/work/$output.OK.txt" || true)
    ((accepted > 0)) || fail "no record of the converted sheet was accepted"
}

# Waits until the window owns a message box; prints its texts.
wait_for_message() {
    local message
    for _ in $(seq 1 $((timeout_s * 2))); do
        message=$(probe message || true)
        if [[ -n $message ]]; then
            echo "$message"
            return 0
        fi
        sleep 0.5
    done
    fail "no message box within ${timeout_s} s"
}

# The Help menu, with the program installed as the Windows packages lay it out (bin\ beside
# doc\), reached from the keyboard: without the guide, Alt+H U names the places it looked at;
# with it, F1 hands the guide to the program that the registry names for .html, here one that
# writes down what it was given. Alt+H A shows About with the version of CMake's project.
case_help() {
    local app=$scratch/app
    mkdir -p "$app/bin"
    cp "$exe" "$app/bin/"
    exe="$app/bin/$(basename "$exe")"
    cp "$fixtures/faulty.csv" "$scratch/work/faulty.csv"
    start_window faulty.csv
    wait_for_file "$scratch/work/faulty.csv.WARNING.txt"
    local main message
    main=$(wait_for_window "$main_title")
    wait_for_idle_window
    press_keys "$main" alt+h
    keys u
    message=$(wait_for_message)
    [[ $message == *"not installed"*'\app\doc\user-guide.html'*'\app\share\doc\kavro-syntax-checker\user-guide.md'* ]] ||
        fail "the missing guide is told as: $message"
    stop_window

    mkdir -p "$app/doc"
    echo '<html><body>guide</body></html>' >"$app/doc/user-guide.html"
    local opened=$scratch/opened.txt
    # Wine's HKEY_CLASSES_ROOT shows the machine's classes only, not the user's.
    local classes='HKLM\Software\Classes'
    "$wine_run" reg add "$classes\.html" /ve /d KavroTestViewer /f >/dev/null 2>&1
    "$wine_run" reg add "$classes\KavroTestViewer\shell\open\command" /ve \
        /d "cmd.exe /c echo %1> Z:${opened//\//\\}" /f >/dev/null 2>&1
    start_window faulty.csv
    wait_for_file "$scratch/work/faulty.csv.WARNING.txt"
    main=$(wait_for_window "$main_title")
    wait_for_idle_window
    press_keys "$main" F1
    wait_for_file "$opened"
    sleep 1
    [[ $(tr -d '\r"' <"$opened") == *'\app\doc\user-guide.html'* ]] ||
        fail "the viewer was given '$(cat "$opened")'"
    [[ -z $(probe message || true) ]] || fail "opening the guide told: $(probe message)"

    # The viewer may have taken the keyboard: a click gives it back to the window.
    press_keys "$main" alt+h
    keys a
    wait_for_window '^About Kavro Syntax Checker$' >/dev/null
    message=$(wait_for_message)
    [[ $message == *"Kavro Syntax Checker, version $KAVRO_PROJECT_VERSION"* ]] ||
        fail "About says: $message"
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
    sheet-dialog) case_sheet_dialog ;;
    workbook-sheet) case_workbook_sheet ;;
    edit-save) case_edit_save ;;
    help) case_help ;;
    *) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
