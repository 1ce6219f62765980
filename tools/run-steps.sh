# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Runs the steps that tools/build-and-test.sh lists, one after another or side by side, and ends
# with one table: each step, whether it ran, skipped (with its reason) or failed, and its seconds;
# then, for each pass of tests, how many test cases skipped, grouped by their reasons.
# Sourced (bash) from the top of the work tree, which then lists its steps and passes:
#   addStep NAME AFTER COMMAND...  a step; it starts once the steps named in AFTER (joined by
#                                  commas, or - for none) have ended, and only if none failed
#   addPass NAME STEP OUTPUT...    a pass of tests that STEP runs, whose output is in the files
#                                  OUTPUT (from the top of the tree; step:S is step S's own log)
#   runSteps                       runs them, prints the table and returns 1 if a step failed,
#                                  or skipped in CI (CI=true) where .ci/allowed-skips does not
#                                  allow it
# A step skips by ending with status 77 after printing "WHO skipped: REASON" (tools/step.sh).
# Each step's output goes to build-steps/NAME.log, and all of it to standard output: side by side,
# each log whole when its step ends, so that steps' lines never interleave; one after another, as
# it comes.
# Side by side where the machine has 8 cores or more; STEPS_SIDE_BY_SIDE=yes or =no decides.

stepLogs=build-steps
allowedSkips=.ci/allowed-skips
coresForSideBySide=8

stepNames=()
declare -A stepAfter=() stepCommand=() stepShown=() stepResult=() stepSeconds=() stepNote=() stepStarted=()
passNames=()
declare -A passStep=() passOutput=()

# The list's order is one the steps can run in, one after another.
listedBefore() {
    [ -n "${stepCommand[$1]+listed}" ] ||
        { echo "build-and-test: '$1' is not a step listed before '$2'" >&2; exit 2; }
}

addStep() {
    local name=$1 after=$2 before
    shift 2
    stepNames+=("$name")
    stepAfter[$name]=${after//,/ }
    [ "$after" != - ] || stepAfter[$name]=
    for before in ${stepAfter[$name]}; do
        listedBefore "$before" "$name"
    done
    stepCommand[$name]=${*@Q}
    stepShown[$name]=$*
}

addPass() {
    local name=$1 step=$2
    shift 2
    listedBefore "$step" "the pass '$name'"
    passNames+=("$name")
    passStep[$name]=$step
    passOutput[$name]=${*@Q}
}

case ${STEPS_SIDE_BY_SIDE:-} in
yes | no) stepsSideBySide=$STEPS_SIDE_BY_SIDE ;;
*) stepsSideBySide=$([ "$(nproc)" -ge "$coresForSideBySide" ] && echo yes || echo no) ;;
esac
sideBySide() {
    [ "$stepsSideBySide" = yes ]
}

# The files a pass's output is in, one a line.
passFiles() {
    local file
    eval "set -- ${passOutput[$1]}"
    for file in "$@"; do
        case $file in
        step:*) echo "$stepLogs/${file#step:}.log" ;;
        *) echo "$file" ;;
        esac
    done
}

# Whether step NAME can start now: "yes", "wait", or the step that failed before it.
readiness() {
    local before
    for before in ${stepAfter[$1]}; do
        case ${stepResult[$before]:-} in
        '' | running) echo wait; return ;;
        failed | 'not run') echo "$before"; return ;;
        esac
    done
    echo yes
}

forgetEarlierOutput() {
    local pass file
    for pass in "${passNames[@]}"; do
        [ "${passStep[$pass]}" = "$1" ] || continue
        # What an earlier run left must not be counted for this one.
        while read -r file; do
            [[ $file == "$stepLogs"/* ]] || rm -f "$file"
        done < <(passFiles "$pass")
    done
}

declare -A runningStep=() # step name by process id
startStep() {
    local name=$1 log=$stepLogs/$1.log
    forgetEarlierOutput "$name"
    stepResult[$name]=running
    stepStarted[$name]=$SECONDS
    if sideBySide; then
        echo "build-and-test: '$name' starts: ${stepShown[$name]} (output in $log)"
        (eval "${stepCommand[$name]}") </dev/null >"$log" 2>&1 &
    else
        echo "build-and-test: '$name': ${stepShown[$name]}"
        ( (eval "${stepCommand[$name]}") </dev/null 2>&1 | tee "$log"; exit "${PIPESTATUS[0]}") &
    fi
    runningStep[$!]=$name
}

endStep() {
    local name=$1 status=$2 log=$stepLogs/$1.log
    stepSeconds[$name]=$((SECONDS - stepStarted[$name]))
    case $status in
    0) stepResult[$name]=ran ;;
    77)
        stepResult[$name]=skipped
        stepNote[$name]=$(sed -n 's/\r$//; s/^[^ ]* skipped: //p' "$log" | tail -n 1)
        [ -n "${stepNote[$name]}" ] || stepNote[$name]="(it gave no reason)"
        ;;
    *) stepResult[$name]=failed; stepNote[$name]="status $status" ;;
    esac
    if sideBySide; then
        echo "build-and-test: ──── '$name' ${stepResult[$name]} in ${stepSeconds[$name]} s; its output ($log): ────"
        cat "$log"
        echo "build-and-test: ──── the end of '$name' ────"
    else
        echo "build-and-test: '$name' ${stepResult[$name]} in ${stepSeconds[$name]} s"
    fi
}

# Ends every step still running, with everything it started, when the run is interrupted.
endTree() {
    local child
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        endTree "$child"
    done
    kill -TERM "$1" 2>/dev/null || true
}
interrupted() {
    local pid
    for pid in "${!runningStep[@]}"; do
        endTree "$pid"
    done
    exit 130
}

# Whether .ci/allowed-skips lets step NAME skip in CI with REASON: a line there names the step and
# the beginning of the reason it gives.
skipAllowed() {
    local step reason
    [ -f "$allowedSkips" ] || return 1
    while read -r step reason; do
        [ "$step" = "$1" ] && [ -n "$reason" ] && [[ $2 == "$reason"* ]] && return 0
    done < <(grep -v '^[[:space:]]*#' "$allowedSkips")
    return 1
}

# One row of the steps' table: step, result, seconds, note.
row() {
    local line
    line=$(printf '  %-18s %-8s %7s  %s' "$@")
    echo "${line%"${line##*[! ]}"}"
}

printTable() {
    local name pass status=0 note counted count files
    echo
    echo "build-and-test: the steps ($(sideBySide && echo side by side || echo one after another)," \
        "$(nproc) cores; CI: ${CI:-no})"
    row step result seconds
    for name in "${stepNames[@]}"; do
        note=${stepNote[$name]:-}
        [ -n "${stepResult[$name]:-}" ] || stepResult[$name]='not run'
        case ${stepResult[$name]} in
        ran) ;;
        skipped)
            if [ "${CI:-}" = true ]; then
                if skipAllowed "$name" "$note"; then
                    note+="  (allowed in CI by $allowedSkips)"
                else
                    note+="  (not allowed in CI: see $allowedSkips)"
                    status=1
                fi
            fi
            ;;
        *) status=1 ;;
        esac
        row "$name" "${stepResult[$name]}" "${stepSeconds[$name]:--}" "$note"
    done
    printf '  %-27s %7s\n' 'the whole run' "$SECONDS"

    echo "build-and-test: the test cases each pass skipped, by reason"
    for pass in "${passNames[@]}"; do
        name=${passStep[$pass]}
        case ${stepResult[$name]} in
        ran | failed)
            mapfile -t files < <(passFiles "$pass")
            if counted=$(python3 tools/skipped-tests.py "${files[@]}" 2>&1); then
                count=${counted%%$'\n'*}
                printf '  %-27s %5s  (step %s%s)\n' "$pass" "$count" "$name" \
                    "$([ "${stepResult[$name]}" = ran ] || echo ", which failed")"
                [ "$count" -eq 0 ] || sed '1d; s/^/    /' <<<"$counted"
            else
                printf '  %-27s %5s  (step %s: %s)\n' "$pass" '?' "$name" "$counted"
                [ "${stepResult[$name]}" = failed ] || status=1
            fi
            ;;
        *) printf '  %-27s %5s  (step %s %s)\n' "$pass" - "$name" "${stepResult[$name]}" ;;
        esac
    done
    return "$status"
}

runSteps() {
    local name readiness pid status
    mkdir -p "$stepLogs"
    trap interrupted INT TERM
    while :; do
        for name in "${stepNames[@]}"; do
            # One after another, each step waits for the one before it in the list.
            sideBySide || [ ${#runningStep[@]} -eq 0 ] || break
            [ -z "${stepResult[$name]:-}" ] || continue
            readiness=$(readiness "$name")
            case $readiness in
            yes) startStep "$name" ;;
            wait) ;;
            *) stepResult[$name]='not run' stepNote[$name]="'$readiness' failed" ;;
            esac
        done
        [ ${#runningStep[@]} -gt 0 ] || break
        status=0
        wait -n -p pid "${!runningStep[@]}" || status=$?
        endStep "${runningStep[$pid]}" "$status"
        unset "runningStep[$pid]"
    done
    trap - INT TERM
    printTable || {
        echo "build-and-test: FAILED: a step failed, did not run, skipped where CI does not allow it," \
            "or left no output to count (the table above says which)"
        return 1
    }
}
