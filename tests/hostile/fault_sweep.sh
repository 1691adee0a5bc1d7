#!/usr/bin/env bash
# Fault-injection sweep over the writing and publishing of output files, driven by strace.
#
#   fault_sweep.sh check|convert error|kill CASE PROGRAM STOCK_CSV
#
# For every system call that the tool makes to write and put its output in place, and for every
# N, one run fails the Nth call (EIO, and ENOSPC for the calls that write) or kills the process
# at it (SIGKILL), until a run no longer reaches an Nth call. strace counts calls per system call
# and per thread, so "the Nth call" is the Nth of each thread at once. So that every call is
# reached on its own as well, the writes to standard output and error are swept again counted
# alone (strace -P), and a call that several threads make is swept again in the main thread
# alone; a call that no run reached fails the sweep.
#
# After an error: the three side files (or OUT) are exactly the earlier or exactly the new ones,
# exit status 3, a line "PROGRAM: FILE: REASON" on standard error with the system's text for the
# error, and nothing but the input and those files in the folder. A report that fails at its
# first write leaves the earlier set; once the report has failed, nothing is put in place. Only
# the folder is judged after a fault in the loader's or the runtime's own calls; a file whose own
# removal failed may stay if the next check removes it; a run that ends as a clean one would
# (the same files, exit status and report) after a fault that wrote nothing, such as a failed
# close of the input, is noted as absorbed. After a kill: no files of two checks side by side,
# no partial file under a final name; the next ordinary check puts the whole new set in place,
# exits and reports as a clean one and leaves nothing else. A killed conversion leaves OUT old or
# new and whole; what else it leaves is noted, and must go with the next conversion.
#
# Exits 77 (skipped) where strace is missing or may not trace.
set -uo pipefail

readonly SKIPPED=77
tool=${1:?tool}
mode=${2:?mode}
case_name=${3:?case}
program=${4:?program}
stock=${5:?stock.csv}

if ! command -v strace >/dev/null; then
    echo "strace is not installed; skipped" >&2
    exit "$SKIPPED"
fi
if ! strace -f -qq -o /dev/null -e inject=getpid:error=EIO true 2>/dev/null; then
    echo "strace may not trace here (ptrace not permitted); skipped" >&2
    exit "$SKIPPED"
fi

program=$(realpath "$program")
stock=$(realpath "$stock")
work=$(mktemp -d "${TMPDIR:-/tmp}/kavro-fault-sweep.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The calls that write files or put them in place, of both today's and a transactional design;
# only those the tool makes on the case are swept.
candidates=(rename renameat renameat2 unlink unlinkat link linkat symlink symlinkat
            open openat openat2 creat write writev pwrite64 pwritev pwritev2 close close_range
            fsync fdatasync syncfs sync_file_range ftruncate fallocate flock fcntl mkdir mkdirat
            rmdir copy_file_range sendfile)
writing_calls=" write writev pwrite64 pwritev pwritev2 fsync fdatasync ftruncate fallocate sync_file_range copy_file_range sendfile "
publishing_calls="rename,renameat,renameat2,link,linkat,unlink,unlinkat"
fd_calls=" write writev pwrite64 pwritev pwritev2 close fsync fdatasync syncfs sync_file_range ftruncate fallocate flock fcntl copy_file_range sendfile "
sides=(OK ERROR WARNING)

# Records of examples/stock.csv by line number: 1, 2, 3 and 5 are clean, 4 and 6 draw warnings,
# 8 and 10 are rejected. "2x5000" is line 2 five thousand times, for output that takes several
# writes.
records() {
    local item line times
    for item in "$@"; do
        line=${item%x*}
        times=1
        [[ $item == *x* ]] && times=${item#*x}
        sed -n "${line}p" "$stock" | awk -v times="$times" '{for (i = 0; i < times; ++i) print}'
    done
}

case "$tool:$case_name" in
    # Earlier and new sets both have all three files, each with other content.
    check:all) before=(1 4 8) after=(2 6 10) ;;
    # The new set is an OK file alone: ERROR and WARNING are stale and must go.
    check:to-ok-only) before=(1 4 8) after=(3) ;;
    # The new set is an ERROR file alone: OK and WARNING are stale.
    check:to-error-only) before=(1 4 8) after=(10) ;;
    # The earlier set is an OK file alone; the new one has all three.
    check:from-ok-only) before=(5) after=(2 6 10) ;;
    # A new set of megabytes, written in several blocks.
    check:large) before=(1 4 8) after=(2x5000 6 10) ;;
    # OUT exists and is replaced; OUT does not exist yet; OUT of megabytes, in several blocks.
    convert:replace | convert:create) before=() after=(1 2 3) ;;
    convert:large) before=() after=(1x2000 2x2000 3x2000) ;;
    *) echo "unknown case $tool:$case_name" >&2; exit 64 ;;
esac

failures=0
runs=0
notes=()

fail() {
    failures=$((failures + 1))
    echo "FAIL $*"
}

# The folder's entries, one a line, sorted.
listing() { (cd "$1" && LC_ALL=C ls -A); }

# --- the check's side files -------------------------------------------------------------------

# "OK=A ERROR=B WARNING=-": for each side file, whose content it has (A earlier, B new, ? neither)
# or - where it is absent.
check_state() {
    local dir=$1 side file state=""
    for side in "${sides[@]}"; do
        file="$dir/in.csv.$side.txt"
        if [[ ! -e $file && ! -L $file ]]; then
            state+="$side=- "
        elif [[ -f $work/refA/in.csv.$side.txt ]] && cmp -s "$file" "$work/refA/in.csv.$side.txt"; then
            state+="$side=A "
        elif [[ -f $work/refB/in.csv.$side.txt ]] && cmp -s "$file" "$work/refB/in.csv.$side.txt"; then
            state+="$side=B "
        else
            state+="$side=? "
        fi
    done
    echo "${state% }"
}

# The state of a whole set from reference folder refA or refB.
whole_set() {
    local letter=$1 side state=""
    for side in "${sides[@]}"; do
        if [[ -f $work/ref$letter/in.csv.$side.txt ]]; then state+="$side=$letter "; else state+="$side=- "; fi
    done
    echo "${state% }"
}

# The listing a folder holding the input and the side files of `state` has.
expected_listing() {
    local state=$1 side
    {
        echo in.csv
        for side in "${sides[@]}"; do
            [[ $state == *"$side=-"* ]] || echo "in.csv.$side.txt"
        done
    } | LC_ALL=C sort
}

prepare_check() {
    records "${before[@]}" >"$work/A.csv"
    records "${after[@]}" >"$work/B.csv"
    mkdir "$work/refA" "$work/refB"
    cp "$work/A.csv" "$work/refA/in.csv"
    (cd "$work/refA" && "$program" in.csv >/dev/null 2>&1)
    cp "$work/B.csv" "$work/refB/in.csv"
    (cd "$work/refB" && "$program" in.csv >"$work/refB.out" 2>"$work/refB.err")
    echo $? >"$work/refB.status"
    # The folder as the earlier check left it, with the new version of the input in place.
    cp -a "$work/refA" "$work/template"
    cp "$work/B.csv" "$work/template/in.csv"
    set_a=$(whole_set A)
    set_b=$(whole_set B)
    local side
    for side in "${sides[@]}"; do
        if [[ -f $work/refA/in.csv.$side.txt && -f $work/refB/in.csv.$side.txt ]] &&
            cmp -s "$work/refA/in.csv.$side.txt" "$work/refB/in.csv.$side.txt"; then
            echo "case $case_name: the earlier and new $side files are alike" >&2
            exit 1
        fi
    done
    tool_args=(in.csv)
}

# --- the converter's OUT ----------------------------------------------------------------------

convert_state() {
    local file=$1/out.csv
    if [[ ! -e $file && ! -L $file ]]; then
        echo "OUT=-"
    elif [[ -f $work/old.out ]] && cmp -s "$file" "$work/old.out"; then
        echo "OUT=A"
    elif cmp -s "$file" "$work/refB/out.csv"; then
        echo "OUT=B"
    else
        echo "OUT=?"
    fi
}

prepare_convert() {
    # LF line ends, which the converter turns into CR LF: OUT differs from IN.
    records "${after[@]}" | tr -d '\r' >"$work/conv.csv"
    mkdir "$work/template" "$work/refB"
    cp "$work/conv.csv" "$work/template/conv.csv"
    if [[ $case_name != create ]]; then
        printf 'an earlier conversion\r\n' >"$work/old.out"
        cp "$work/old.out" "$work/template/out.csv"
        set_a="OUT=A"
    else
        set_a="OUT=-"
    fi
    cp "$work/conv.csv" "$work/refB/conv.csv"
    (cd "$work/refB" && "$program" conv.csv out.csv >"$work/refB.out" 2>"$work/refB.err")
    echo $? >"$work/refB.status"
    [[ -f $work/refB/out.csv ]] || { echo "the converter wrote no OUT on the case" >&2; exit 1; }
    set_b="OUT=B"
    tool_args=(conv.csv out.csv)
}

state_of() { if [[ $tool == check ]]; then check_state "$1"; else convert_state "$1"; fi; }

listing_for() {
    if [[ $tool == check ]]; then
        expected_listing "$1"
    else
        { echo conv.csv; [[ $1 == "OUT=-" ]] || echo out.csv; } | LC_ALL=C sort
    fi
}

# --- one run under strace ---------------------------------------------------------------------

# The system calls the tool makes on the case, out of the candidates.
swept_calls() {
    local dir=$work/discover
    rm -rf "$dir"
    cp -a "$work/template" "$dir"
    (cd "$dir" && strace -f -qq -c -o "$work/discover.count" "$program" "${tool_args[@]}" >/dev/null 2>&1)
    local call
    for call in "${candidates[@]}"; do
        if awk -v c="$call" '$NF == c {found = 1} END {exit !found}' "$work/discover.count"; then
            echo "$call"
        fi
    done
    # Every call of each thread, as "thread call n", the first thread to appear being 1.
    local traced
    traced=execve,$(IFS=,; echo "${candidates[*]}")
    (cd "$dir" && rm -rf ./* && cp -a "$work/template/." . &&
        strace -f -qq -o "$work/discover.calls" -e trace="$traced" "$program" "${tool_args[@]}" >/dev/null 2>&1)
    call_instances <"$work/discover.calls" >"$work/expected.hits"
    # Whether the design creates its temporaries unnamed, so that a kill leaves none.
    (cd "$dir" && strace -f -qq -e trace=open,openat,openat2 -o "$work/discover.opens" \
        "$program" "${tool_args[@]}" >/dev/null 2>&1)
}

# "thread call n" for each call of a log, the thread that made the execve being 1 and the others
# numbered in the order of their first call (ids can wrap around), or "fd1 call n" for the nth
# write to standard output (fd2: error); with INJECTED=1 only for the calls that were failed or
# killed.
call_instances() {
    awk -v only_injected="${INJECTED:-0}" '
        match($0, /^[0-9]+ +(<\.\.\. )?[a-z0-9_]+/) {
            tid = $1 + 0
            if (!(tid in first)) first[tid] = ++seen
            if (main == "" && $2 ~ /^execve\(/) main = tid
            name = $2
            if (name == "<...") next
            sub(/\(.*/, "", name)
            where = "t" tid
            if ($2 ~ /^(write|writev|pwrite64|pwritev2?)\([12][<,]/) where = "fd" substr($2, index($2, "(") + 1, 1)
            n = ++count[where " " name]
            if (only_injected && $0 !~ /\(INJECTED\)|= \?$|<unfinished \.\.\.>$/) next
            lines[++found] = where " " name " " n
        }
        END {
            for (tid in first) {
                rank = tid == main ? 1 : 2
                if (tid != main) for (other in first) if (other != main && first[other] < first[tid]) ++rank
                thread["t" tid] = rank
            }
            for (i = 1; i <= found; ++i) {
                split(lines[i], field, " ")
                if (field[1] in thread) field[1] = thread[field[1]]
                print field[1], field[2], field[3]
            }
        }'
}

# Whether an injected call (one line of strace -y) concerns this run's folder or the standard
# streams, and not the loader or the runtime.
own_call() {
    local line=$1 run=$2 call
    call=$(sed -E 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/' <<<"$line")
    if [[ $fd_calls == *" $call "* ]]; then
        [[ $line =~ \(([0-9]+)[\<]([^\>]*)[\>] ]] || return 1
        local path=${BASH_REMATCH[2]}
        [[ $path == "$run" || $path == "$run/"* || $path == "$work/run.out" || $path == "$work/run.err" ]]
    else
        local quoted
        while read -r quoted; do
            [[ $quoted == /* && $quoted != "$run/"* ]] || return 0
        done < <(grep -oE '"[^"]*"' <<<"${line#*(}" | tr -d '"')
        return 1
    fi
}

# Whether the run's stream (1 or 2) was among the injected calls.
hit_stream() { grep -qE "^[0-9]+ +[a-z0-9]+\($1<" <<<"$2"; }

# Whether an injected call wrote data, or closed or synced a file that this run had written to.
hit_data() {
    local injected=$1 log=$2 line call fd
    while read -r line; do
        call=$(sed -E 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/' <<<"$line")
        [[ $line =~ \(([0-9]+[\<][^\>]*[\>]) ]] || continue
        fd=${BASH_REMATCH[1]}
        [[ $fd == 1\<* || $fd == 2\<* ]] && continue
        if [[ $writing_calls == *" $call "* ]]; then return 0; fi
        if [[ $call == close ]] && grep -F "($fd" "$log" | grep -qE '^[0-9]+ +(write|writev|pwrite64|pwritev2?)\('; then
            return 0
        fi
    done <<<"$injected"
    return 1
}

# Whether the fault hit standard output's first write, as on a full disk or /dev/full: the report
# is then known to be lost before anything is put in place.
first_report_write_failed() {
    local first
    first=$(grep -m1 -E '^[0-9]+ +(write|writev|pwrite64|pwritev2?)\(1<' "$work/run.log")
    [[ $first == *"(INJECTED)"* ]]
}

# Whether the new set was made final after standard output had failed. The checker's is final
# once its intent record is removed (before that a failure puts the earlier set back); the
# converter's once OUT has its name.
made_final_after_report_failed() {
    local final
    if [[ $tool == check ]]; then
        final='^(unlink|unlinkat)\(.*"in\.csv\.side-files\.intent"'
    else
        final='^(rename|renameat|renameat2|link|linkat)\(.*"out\.csv"'
    fi
    FINAL="$final" awk '
        /^[0-9]+ +(write|writev|pwrite64|pwritev2?)\(1</ && /\(INJECTED\)/ { failed = 1; next }
        failed && substr($0, index($0, $2)) ~ ENVIRON["FINAL"] && $0 ~ /= 0$/ { found = 1 }
        END { exit !found }' "$work/run.log"
}

# The names that injected unlink calls were to remove, one a line.
unlinked_names() {
    grep -E '^[0-9]+ +unlink(at)?\(' <<<"$1" | grep -oE '"[^"]*"' | tr -d '"' | xargs -r -n1 basename |
        LC_ALL=C sort -u
}

# Whether an ordinary check, after the run, puts the new set in place and leaves nothing else.
next_check_cleans_up() {
    [[ $tool == check ]] || return 1
    local copy=$work/next
    rm -rf "$copy"
    cp -a "$work/run" "$copy"
    (cd "$copy" && timeout 20 "$program" "${tool_args[@]}" >/dev/null 2>&1)
    [[ $(state_of "$copy") == "$set_b" && $(listing "$copy") == "$(listing_for "$set_b")" ]]
}

reason_text() {
    case $1 in
        EIO) echo "Input/output error" ;;
        ENOSPC) echo "No space left on device" ;;
    esac
}

# One run: the tool on a fresh copy of the template, with `inject` at the Nth `call`. Sets
# `reached` to 0 when the run made fewer than N such calls.
run_once() {
    local call=$1 n=$2 what=$3
    local run=$work/run
    rm -rf "$run"
    cp -a "$work/template" "$run"
    runs=$((runs + 1))
    # The writes and the steps that put files in place are traced as well, to tell which came
    # after the fault, and execve to number the threads from the first; only `call` is counted
    # for the injection.
    local trace="execve,$call,write,writev,pwrite64,pwritev,pwritev2,$publishing_calls"
    if ((main_only)); then
        run_main_thread_traced "$trace" "$call:$what:when=$n"
    else
        (cd "$run" && timeout 60 strace -f -qq -y -s 32 "${only_path[@]}" -o "$work/run.log" -e trace="$trace" \
            -e inject="$call:$what:when=$n" "$program" "${tool_args[@]}" >"$work/run.out" 2>"$work/run.err") \
            2>/dev/null # the shell's word of a killed process
        status=$?
    fi
    if [[ $mode == error ]]; then
        injected=$(grep -F '(INJECTED)' "$work/run.log")
    else
        injected=$(grep -E "^[0-9]+ +$call\(.*(= \?|<unfinished \.\.\.>)\$" "$work/run.log")
        grep -q 'killed by SIGKILL' "$work/run.log" || injected=""
    fi
    reached=1
    [[ -n $injected ]] || reached=0
    INJECTED=1 call_instances <"$work/run.log" | awk -v c="$call" '$2 == c' >>"$work/hits"
}

# The tool under strace with its main thread traced alone: it starts stopped, strace attaches to
# it without -f, and so the threads it starts are neither traced nor counted. Sets `status`.
run_main_thread_traced() {
    local trace=$1 inject=$2
    # The tool is started by a subshell that waits for it, so that its death by a signal is the
    # subshell's exit status and not a word of this shell's.
    rm -f "$work/tool.pid"
    (
        cd "$work/run" || exit
        bash -c 'kill -STOP $$ && exec "$@"' tool "$program" "${tool_args[@]}" \
            >"$work/run.out" 2>"$work/run.err" &
        echo $! >"$work/tool.pid"
        wait $!
    ) 2>/dev/null &
    local waiter=$!
    until [[ -s $work/tool.pid ]]; do sleep 0.005; done
    local tool_pid
    tool_pid=$(cat "$work/tool.pid")
    until [[ $(cut -d' ' -f3 "/proc/$tool_pid/stat" 2>/dev/null) == T ]]; do
        kill -0 "$tool_pid" 2>/dev/null || break
        sleep 0.005
    done
    timeout 60 strace -qq -y -s 32 -o "$work/run.log" -e trace="$trace" -e inject="$inject" \
        -p "$tool_pid" 2>/dev/null &
    local tracer=$!
    until grep -qE '^TracerPid:[[:space:]]+[1-9]' "/proc/$tool_pid/status" 2>/dev/null; do
        kill -0 "$tracer" 2>/dev/null || break
        sleep 0.005
    done
    kill -CONT "$tool_pid"
    wait "$tracer"
    # With one tracee strace names no thread; the log's lines get the main thread's id.
    sed -i "s/^/$tool_pid /" "$work/run.log"
    kill -KILL "$tool_pid" 2>/dev/null
    wait "$waiter"
    status=$?
}

describe() {
    local first
    first=$(head -1 <<<"$injected" | sed -E "s|$work/run/?||g; s|$work/||g; s/^[0-9]+ +//" | cut -c1-110)
    local more
    more=$(($(wc -l <<<"$injected") - 1))
    ((more > 0)) && first+=" (+$more in other threads)"
    echo "$first"
}

# --- what each run must end in ----------------------------------------------------------------

judge_error() {
    local call=$1 n=$2 errno=$3
    local run=$work/run state own=0 line
    state=$(state_of "$run")
    while read -r line; do
        own_call "$line" "$run" && own=1
    done <<<"$injected"
    local label
    label="$tool/$case_name $errno $call#$n$counted [$(describe)]"
    local listed expected
    listed=$(listing "$run")

    if [[ $state != "$set_a" && $state != "$set_b" ]]; then
        fail "$label: mixed or partial: $state (exit $status)"
        return
    fi
    expected=$(listing_for "$state")
    local left refused
    left=$(comm -23 <(echo "$listed") <(echo "$expected"))
    refused=$(unlinked_names "$injected")
    if [[ $listed != "$expected" ]]; then
        # A file whose own removal failed cannot be gone; the next check must remove it.
        if [[ -z $left || $left != "$refused" ]] || ! next_check_cleans_up; then
            fail "$label: left in the folder: $(tr '\n' ' ' <<<"$left")"
            return
        fi
    fi
    # A fault in the loader or the runtime, not in the tool's own files: the folder is all
    # that can be asked for.
    ((own)) || return

    if hit_stream 1 "$injected"; then
        if first_report_write_failed && [[ $state != "$set_a" ]]; then
            fail "$label: the report could not be written at all, yet the new files were put in place ($state)"
            return
        fi
        if ((${#only_path[@]} == 0)) && [[ $state != "$set_a" ]] && made_final_after_report_failed; then
            fail "$label: the report had failed, yet the new files were made final after that ($state)"
            return
        fi
    fi
    if hit_stream 2 "$injected"; then
        # Standard error itself failed: no reason can be read there. A side file that failed
        # at the same time still makes it exit 3.
        if hit_data "$injected" "$work/run.log"; then
            [[ $status == 3 ]] || fail "$label: exit $status, $state"
        else
            [[ $status == 3 || $status == "$(cat "$work/refB.status")" ]] ||
                fail "$label: exit $status after standard error failed"
        fi
        return
    fi
    local clean_status
    clean_status=$(cat "$work/refB.status")
    if [[ $state == "$set_b" && $status == "$clean_status" ]] && cmp -s "$work/run.out" "$work/refB.out" &&
        ! hit_data "$injected" "$work/run.log"; then
        # The tool got over a failure that changed nothing (a close of the input, a removal
        # that found nothing): the outcome is the clean one.
        notes+=("absorbed: $label")
        return
    fi
    if [[ $status != 3 ]]; then
        fail "$label: exit $status, $state"
        return
    fi
    local program_name reason
    program_name=$(basename "$program")
    reason=$(reason_text "$errno")
    if ! grep -qE "^$program_name: .*(in\.csv|conv\.csv|out\.csv|standard output).*: .*$reason" "$work/run.err"; then
        fail "$label: no '$program_name: FILE: $reason' line on standard error: $(head -c 200 "$work/run.err" | tr '\n' '|')"
    fi
}

# What a conversion after the run leaves beside IN and OUT: a temporary that a killed one left is
# the next one's to remove.
next_conversion_leaves() {
    (cd "$work/run" && timeout 20 "$program" "${tool_args[@]}" >/dev/null 2>&1)
    comm -23 <(listing "$work/run") <(listing_for "$set_b") | tr '\n' ' '
}

judge_kill() {
    local call=$1 n=$2
    local run=$work/run state
    state=$(state_of "$run")
    local label
    label="$tool/$case_name SIGKILL $call#$n$counted [$(describe)]"
    if [[ $state == *"=?"* ]]; then
        fail "$label: a partial file under a final name: $state"
        return
    fi
    if [[ $state == *"=A"* && $state == *"=B"* ]]; then
        fail "$label: mixed: $state"
        return
    fi
    local listed expected
    listed=$(listing "$run")
    expected=$(listing_for "$state")
    local left
    left=$(comm -23 <(echo "$listed") <(echo "$expected") | tr '\n' ' ')
    if [[ $tool == convert ]]; then
        if [[ $state == "OUT=-" && $set_a != "OUT=-" ]]; then
            fail "$label: OUT is gone"
        elif [[ -n $left ]]; then
            local after
            after=$(next_conversion_leaves)
            if [[ -n $after ]]; then
                fail "$label: left after the kill: $left, and still after the next conversion: $after"
            elif ! grep -q O_TMPFILE "$work/discover.opens"; then
                notes+=("left after a kill: $label: $left")
            elif [[ $set_a != "OUT=-" ]]; then
                # An unnamed file cannot replace a name in one step on Linux (linkat does not
                # replace, rename takes no descriptor): it is linked under a name of its own and
                # renamed, and a kill between the two leaves that name.
                notes+=("left by a kill between linkat and rename: $label: $left")
            else
                # With no OUT yet, the unnamed file can be linked as OUT itself.
                fail "$label: left after the kill, though temporaries are unnamed and OUT was absent: $left"
            fi
        fi
        return
    fi
    # The next ordinary check completes or undoes what the killed one left.
    (cd "$run" && timeout 20 "$program" "${tool_args[@]}" >"$work/next.out" 2>"$work/next.err")
    local next_status=$?
    local next_state
    next_state=$(state_of "$run")
    listed=$(listing "$run")
    expected=$(listing_for "$set_b")
    if [[ $next_state != "$set_b" ]]; then
        fail "$label: after the kill ($state, left: $left) the next check gave $next_state (exit $next_status)"
    elif [[ $listed != "$expected" ]]; then
        fail "$label: after the kill ($state) the next check left: $(comm -23 <(echo "$listed") <(echo "$expected") | tr '\n' ' ')"
    elif [[ $next_status != "$(cat "$work/refB.status")" ]] || ! cmp -s "$work/next.out" "$work/refB.out"; then
        fail "$label: after the kill ($state) the next check exits $next_status, or its report differs"
    fi
}

# Sweeps `call` over N; with a stream (run.out or run.err), only the calls on that stream are
# counted, so that the report's writes are reached apart from the side files' writes at the same
# N; with "main", only the main thread's.
sweep_call() {
    local call=$1 what=$2 errno=$3 stream=${4:-}
    local n=1
    only_path=()
    counted=""
    main_only=0
    if [[ $stream == main ]]; then
        main_only=1
        counted=" of the main thread"
    elif [[ -n $stream ]]; then
        only_path=(-P "$work/$stream")
        counted=" of those on $stream"
    fi
    while :; do
        run_once "$call" "$n" "$what"
        ((reached)) || break
        if [[ $mode == error ]]; then judge_error "$call" "$n" "$errno"; else judge_kill "$call" "$n"; fi
        n=$((n + 1))
    done
    echo "$call $what$counted: $((n - 1)) calls"
}

# Every N of `call`, and where it writes, every N of its writes to standard output and error.
sweep_all_of() {
    local call=$1 what=$2 errno=${3:-} stream
    sweep_call "$call" "$what" "$errno"
    if [[ $writing_calls == *" $call "* ]]; then
        for stream in run.out run.err; do sweep_call "$call" "$what" "$errno" "$stream"; done
    fi
    # Where other threads make the call too, the main thread's calls again on their own, since
    # a fault at the same N in another thread can end the run before them.
    if awk -v c="$call" '$2 == c && $1 ~ /^[0-9]+$/ && $1 > 1 {found = 1} END {exit !found}' \
        "$work/expected.hits"; then
        sweep_call "$call" "$what" "$errno" main
    fi
}

if [[ $tool == check ]]; then prepare_check; else prepare_convert; fi
mapfile -t calls < <(swept_calls)
echo "$tool/$case_name: earlier $set_a, new $set_b; calls swept: ${calls[*]}"
for call in "${calls[@]}"; do
    if [[ $mode == error ]]; then
        sweep_all_of "$call" error=EIO EIO
        [[ $writing_calls == *" $call "* ]] && sweep_all_of "$call" error=ENOSPC ENOSPC
    else
        sweep_all_of "$call" signal=SIGKILL
    fi
done
# Calls of a thread that no run reached, because a fault at the same N in another thread
# ended the run first.
touch "$work/hits"
for call in "${calls[@]}"; do
    awk -v c="$call" '$2 == c' "$work/expected.hits"
done | LC_ALL=C sort -u >"$work/expected.swept"
LC_ALL=C sort -u "$work/hits" >"$work/hits.sorted"
while read -r thread call n; do
    fail "$tool/$case_name $mode: call $n of $call in thread $thread was never reached"
    echo "   (threads are numbered in the order they first call; fd1 and fd2 are the streams)"
done < <(LC_ALL=C comm -23 "$work/expected.swept" "$work/hits.sorted")
for note in "${notes[@]}"; do echo "note: $note"; done
echo "$tool/$case_name $mode: $runs runs, $failures failed"
((failures == 0))
