#!/usr/bin/env bash
# The Windows installer as a user's machine takes it: msiexec under Wine, in a Wine prefix made
# afresh for the run, with HOME and the XDG folders inside it and the menu builder off, so that
# nothing reaches the machine's own menus or Wine set-up.
#   msi_test.sh CASE MSI OLDER_MSI RUN_VERB STAGE
# CASE: package (the package's own tables and its guide, without Wine), install (install, files,
# keys, the checker and the Explorer's verb, then removal) or upgrade (an older build replaced, a
# downgrade refused). OLDER_MSI is the same package one release before; RUN_VERB starts a verb's
# command line as the Explorer does (run_verb.cpp); STAGE is the install tree the package was made
# of.
set -euo pipefail

case_name=$1
msi=$(realpath "$2")
older_msi=$(realpath "$3")
run_verb=$(realpath "$4")
stage=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../../examples
product='Kavro Syntax Checker'
gui_exe='Kavro Syntax Checker GUI.exe'
classes='HKCU\Software\Classes'
verb='KavroSyntaxChecker.CheckForImport'
prog_id='KavroSyntaxChecker.Input'
settings_key='HKCU\Software\Kavro\Kavro Syntax Checker'
file_types=(.csv .txt .xlsx .ods)
timeout_s=${KAVRO_MSI_TEST_TIMEOUT:-120}

fail() {
    echo "FAIL ($case_name): $*" >&2
    exit 1
}

# A table of the package as msiinfo exports it, its three heading lines left out.
msi_table() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }
msi_property() { msi_table "$1" Property | awk -F'\t' -v name="$2" '$1 == name { print $2 }'; }

# Windows Installer's own comparison: the first three fields of a version only.
installer_version_number() {
    local major minor build
    IFS=. read -r major minor build _ <<<"$1"
    echo $(((major << 24) | (minor << 16) | build))
}

case_package() {
    # Word count bit 8: no elevated rights needed, so Windows asks for no administrator.
    local word_count
    word_count=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\) .*/\1/p')
    [[ -n $word_count ]] || fail "no word count in the summary information"
    ((word_count & 8)) || fail "the package asks for elevated rights (word count $word_count)"
    # Without ALLUSERS the install is the user's own.
    local all_users
    all_users=$(msi_property "$msi" ALLUSERS)
    [[ -z $all_users ]] || fail "ALLUSERS is $all_users: a per-machine install"

    local new_version old_version
    new_version=$(msi_property "$msi" ProductVersion)
    old_version=$(msi_property "$older_msi" ProductVersion)
    (($(installer_version_number "$old_version") < $(installer_version_number "$new_version"))) ||
        fail "Windows Installer sees $old_version as no older than $new_version"
    [[ $(msi_property "$msi" UpgradeCode) == "$(msi_property "$older_msi" UpgradeCode)" ]] ||
        fail "the older build has another upgrade code"
    [[ $(msi_property "$msi" ProductCode) != "$(msi_property "$older_msi" ProductCode)" ]] ||
        fail "the older build has the same product code"

    # The guide is opened from the install folder alone: its pictures are inside the page, and
    # it leads to no file beside it.
    local outside
    outside=$(grep -oE '(src|href)="[^"]*"' "$stage/doc/user-guide.html" |
        grep -vE '="(data:|#|https?:|mailto:)' || true)
    [[ -z $outside ]] || fail "the guide needs files beside it: $outside"

    # The default program of a type is the default value of its extension's key: none is set.
    local taken
    taken=$(msi_table "$msi" Registry |
        awk -F'\t' '$3 ~ /^Software\\Classes\\\.[^\\]*$/ && $4 == "" { print $3 }')
    [[ -z $taken ]] || fail "the package sets the default program of: $taken"
}

# --- Wine ---------------------------------------------------------------------------------

wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
root=
xvfb_pid=

cleanup() {
    if [[ -n $root ]]; then
        "$wineserver" -k 2>/dev/null || true
        "$wineserver" -w 2>/dev/null || true
        rm -rf "$root"
    fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

start_prefix() {
    root=$(mktemp -d "${KAVRO_MSI_TEST_ROOT:-$PWD}/msi-$case_name.XXXXXX")
    export WINEPREFIX=$root/prefix HOME=$root/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
    export XDG_RUNTIME_DIR=$root/runtime
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$root/work"
    chmod 700 "$XDG_RUNTIME_DIR"
    export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
    "$wine" wineboot --init >/dev/null 2>&1 </dev/null || true
    # One server for the whole run, not one started for each program.
    "$wineserver" -p
    local_app_data=$(unix_path "$(windows_variable LOCALAPPDATA)")
    app_data=$(unix_path "$(windows_variable APPDATA)")
    install_dir=$local_app_data/Programs/$product
    windows_install_dir=$(windows_path "$install_dir")
    shortcut="$app_data/Microsoft/Windows/Start Menu/Programs/$product.lnk"
}

start_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" \
        >/dev/null 2>&1 </dev/null &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
        [[ -s $root/display ]] && break
        sleep 0.2
    done
    [[ -s $root/display ]] || fail "Xvfb did not start"
    DISPLAY=:$(cat "$root/display")
    export DISPLAY
}

windows_variable() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

msiexec() {
    local status=0
    "$wine" msiexec "$@" </dev/null >/dev/null 2>&1 || status=$?
    return $status
}
install() { msiexec /i "$(windows_path "$1")" /qn; }
product_code() { msi_property "$1" ProductCode; }

# The registry trees that the package writes, read at once with `reg query /s` (one Wine program
# for each tree, where one for each value would cost a second a value) into lines of KEY, NAME and
# VALUE, key and name in lower case as the registry compares them, NAME empty for a key's
# default value. Keys are also listed alone, with no name, as lines "KEY".
uninstall_tree='Software\Microsoft\Windows\CurrentVersion\Uninstall'
read_registry() {
    local tree
    for tree in "$classes" "$settings_key" "HKCU\\$uninstall_tree" "HKLM\\$uninstall_tree"; do
        "$wine" reg query "$tree" /s 2>/dev/null || true
    done | tr -d '\r' | awk '
        /^HKEY_/ { key = tolower($0); print key; next }
        /^    / {
            line = substr($0, 5)
            split(line, parts, "    ")
            name = parts[1]
            rest = substr(line, length(name) + 5)
            match(rest, /^REG_[A-Z_]+/)
            value = substr(rest, RLENGTH + 1)
            sub(/^    /, "", value)
            if (name == "(Default)") {
                if (value == "(value not set)") next
                name = ""
            }
            print key "\t" tolower(name) "\t" value
        }' >"$root/registry.txt"
}

full_key() {
    local key=${1/#HKCU\\/HKEY_CURRENT_USER\\}
    key=${key/#HKLM\\/HKEY_LOCAL_MACHINE\\}
    echo "${key,,}"
}

# The value NAME (empty for the default one) of KEY as last read; fails when there is none.
reg_value() {
    local name=${2:-}
    # Through the environment: awk -v would take the keys' backslashes for escapes.
    KEY=$(full_key "$1") NAME=${name,,} awk -F'\t' '
        NF == 3 && $1 == ENVIRON["KEY"] && $2 == ENVIRON["NAME"] { print $3; found = 1; exit }
        END { exit !found }' "$root/registry.txt"
}

key_exists() { grep -qxF "$(full_key "$1")" "$root/registry.txt"; }

expect_value() {
    local key=$1 name=$2 expected=$3 actual
    actual=$(reg_value "$key" "$name") || fail "no value ${name:-(default)} in $key"
    [[ $actual == "$expected" ]] ||
        fail "$key ${name:-(default)} is [$actual], not [$expected]"
}

# The uninstall entry of a product code: Wine keeps a per-user product's under HKLM, Windows
# under HKCU.
uninstall_key() {
    local key
    for key in "HKCU\\$uninstall_tree\\$1" "HKLM\\$uninstall_tree\\$1"; do
        if key_exists "$key"; then
            echo "$key"
            return 0
        fi
    done
    return 1
}

# The keys that the Explorer reads, each with the value it must hold once installed: KEY|NAME|VALUE,
# NAME empty for the default value.
explorer_values() {
    local exe command ext
    exe="$windows_install_dir\\bin\\$gui_exe"
    command="\"$exe\" \"%1\""
    printf '%s|%s|%s\n' \
        "$classes\\$prog_id\\shell\\open\\command" "" "$command" \
        "$classes\\Applications\\$gui_exe" FriendlyAppName "$product" \
        "$classes\\Applications\\$gui_exe\\shell\\open\\command" "" "$command"
    for ext in "${file_types[@]}"; do
        printf '%s|%s|%s\n' \
            "$classes\\SystemFileAssociations\\$ext\\shell\\$verb" "" "Check for import" \
            "$classes\\SystemFileAssociations\\$ext\\shell\\$verb\\command" "" "$command" \
            "$classes\\$ext\\OpenWithProgids" "$prog_id" "" \
            "$classes\\Applications\\$gui_exe\\SupportedTypes" "$ext" ""
    done
}

installed_files() { (cd "$install_dir" && find . -type f | sort); }

expect_installed() {
    [[ -d $install_dir ]] || fail "nothing in $install_dir"
    local expected
    expected=$(cd "$stage" && find bin doc -type f | sed 's|^|./|' | sort)
    [[ $(installed_files) == "$expected" ]] ||
        fail "installed files differ from the package's:"$'\n'"$(installed_files)"
    cmp "$stage/doc/user-guide.html" "$install_dir/doc/user-guide.html" ||
        fail "the installed guide is not the built one"
}

expect_shortcut() {
    [[ -f $shortcut ]] || fail "no Start-menu shortcut at $shortcut"
    # A link keeps its target's path as text among its binary fields.
    grep -qaF "$windows_install_dir\\bin\\$gui_exe" "$shortcut" ||
        fail "the shortcut does not lead to the installed $gui_exe"
}

expect_keys() {
    local key name value
    while IFS='|' read -r key name value; do
        expect_value "$key" "$name" "$value"
    done < <(explorer_values)
    expect_value "$settings_key" InstallFolder "$windows_install_dir\\"
    # The user's default program for the types stays as it was: none, in a fresh prefix.
    local ext
    for ext in "${file_types[@]}"; do
        ! reg_value "$classes\\$ext" >/dev/null ||
            fail "the install took over $ext's default program"
    done
}

expect_uninstall_entry() {
    local code=$1 version=$2 key
    key=$(uninstall_key "$code") || fail "no uninstall entry for $code"
    expect_value "$key" DisplayName "$product"
    expect_value "$key" DisplayVersion "$version"
    expect_value "$key" InstallLocation "$windows_install_dir\\"
    [[ $(reg_value "$key" UninstallString) == *"/X$code"* ]] ||
        fail "the uninstall entry does not remove $code"
}

# The installed checker, run on the example file where a user keeps it: the report, the
# summary and the exit status of a file with rejected records.
expect_checker_report() {
    cp "$examples/stock.csv" "$root/work/stock.csv"
    local status=0
    (cd "$root/work" && "$wine" "$install_dir/bin/kavro-check.exe" stock.csv \
        >"$root/report.txt" 2>"$root/summary.txt" </dev/null) || status=$?
    ((status == 2)) || fail "kavro-check exited with $status, not 2 (records rejected)"
    cmp "$here/fixtures/stock.report.txt" "$root/report.txt" ||
        fail "the installed kavro-check's report differs from the expected bytes"
    # The advice, one line a kind, comes before the summary.
    [[ $(tr -d '\r' <"$root/summary.txt") == \
        "kavro-check: stock.csv: advice: 5 VINs fail their check digit (first on line 4)
kavro-check: stock.csv: advice: 5 VINs' year codes differ from the Year field (first on line 4)
stock.csv: 34 records: 25 accepted (6 with warnings), 9 rejected" ]] ||
        fail "kavro-check's summary: $(cat "$root/summary.txt")"
}

# "Check for import" on a file in the Explorer: the command line the registry holds, started
# with the file's path, shows the window, which checks that file.
expect_verb_checks() {
    start_display
    mkdir -p "$root/work/verb"
    cp "$examples/stock.csv" "$root/work/verb/stock.csv"
    # The window keeps the starter's output open: into a file, so that nothing waits for it.
    "$wine" "$run_verb" "${classes#HKCU\\}\\SystemFileAssociations\\.csv\\shell\\$verb" \
        "$(windows_path "$root/work/verb/stock.csv")" >"$root/verb.txt" 2>/dev/null </dev/null ||
        fail "the verb's command line did not start"
    echo "started: $(tr -d '\r' <"$root/verb.txt")"
    local shown=
    for _ in $(seq 1 $((timeout_s * 2))); do
        if xdotool search --onlyvisible --name "^Kavro Syntax Checker GUI\$" >/dev/null 2>&1 &&
            [[ -e $root/work/verb/stock.csv.WARNING.txt ]]; then
            shown=yes
            break
        fi
        sleep 0.5
    done
    [[ -n $shown ]] || fail "no window that checked the file within ${timeout_s} s"
    cmp <(tr -d '\r' <"$root/work/verb/stock.csv.ERROR.txt") \
        <(tr -d '\r' <"$root/work/stock.csv.ERROR.txt") ||
        fail "the window's ERROR file differs from the checker's"
    # Only the window was started; stopping it leaves the prefix's server for the rest.
    "$wine" taskkill /f /im "$gui_exe" >/dev/null 2>&1 || true
}

expect_removed() {
    local code=$1
    [[ ! -e $install_dir ]] || fail "left after removal:"$'\n'"$(find "$install_dir")"
    [[ ! -e $shortcut ]] || fail "the shortcut is left after removal"
    ! uninstall_key "$code" >/dev/null || fail "the uninstall entry is left after removal"
    local key name value
    while IFS='|' read -r key name value; do
        ! reg_value "$key" "$name" >/dev/null || fail "left after removal: $key ${name:-(default)}"
    done < <(explorer_values)
    for key in "$classes\\$prog_id" "$classes\\Applications\\$gui_exe" "$settings_key"; do
        ! key_exists "$key" || fail "left after removal: $key"
    done
    for ext in "${file_types[@]}"; do
        ! key_exists "$classes\\SystemFileAssociations\\$ext\\shell\\$verb" ||
            fail "left after removal: the verb on $ext"
    done
}

# Runs a step and says how long it took, for the cost of each step under Wine.
timed() {
    local started=$SECONDS status=0
    "$@" || status=$?
    echo "$1: $((SECONDS - started)) s"
    return $status
}

case_install() {
    timed start_prefix
    local code version
    code=$(product_code "$msi")
    version=$(msi_property "$msi" ProductVersion)
    timed install "$msi" || fail "msiexec /i exited with $?"
    expect_installed
    expect_shortcut
    timed read_registry
    expect_keys
    expect_uninstall_entry "$code" "$version"
    timed expect_checker_report
    timed expect_verb_checks
    timed msiexec /x "$code" /qn || fail "msiexec /x exited with $?"
    read_registry
    expect_removed "$code"
}

case_upgrade() {
    timed start_prefix
    local new_code old_code new_version old_version
    new_code=$(product_code "$msi")
    old_code=$(product_code "$older_msi")
    new_version=$(msi_property "$msi" ProductVersion)
    old_version=$(msi_property "$older_msi" ProductVersion)
    timed install "$older_msi" || fail "msiexec /i of the older build exited with $?"
    read_registry
    expect_uninstall_entry "$old_code" "$old_version"
    timed install "$msi" || fail "msiexec /i over the older build exited with $?"
    read_registry
    ! uninstall_key "$old_code" >/dev/null || fail "the older build is still installed beside"
    expect_uninstall_entry "$new_code" "$new_version"
    expect_installed
    expect_shortcut
    # A downgrade is refused and leaves the newer build as it was.
    local status=0
    timed install "$older_msi" || status=$?
    ((status != 0)) || fail "the older build installed over the newer one"
    read_registry
    ! uninstall_key "$old_code" >/dev/null || fail "the refused downgrade left an entry"
    expect_uninstall_entry "$new_code" "$new_version"
    expect_installed
    timed msiexec /x "$new_code" /qn || fail "msiexec /x exited with $?"
    read_registry
    expect_removed "$new_code"
}

case $case_name in
    package) case_package ;;
    install) case_install ;;
    upgrade) case_upgrade ;;
    *) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
