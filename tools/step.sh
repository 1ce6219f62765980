# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# What the build-and-test scripts share: a step that tells its time, and the way a step says that
# it cannot run here. Sourced (bash) with the name their messages begin with:
#   source tools/step.sh windows
#   step COMMAND...        runs COMMAND and prints how long it took
#   skipStep REASON...     prints "NAME skipped: REASON" and ends the script with status 77, which
#                          tools/build-and-test.sh counts as skipped and shows with its reason
# Also sourced inside the Debian 13 system (tools/debian13/inside.sh), from its copy of the tree.

stepsOf=${1:?usage: source tools/step.sh NAME}

step() {
    local started=$SECONDS
    "$@"
    echo "$stepsOf: '$*' took $((SECONDS - started)) s" >&2
}

skipStep() {
    echo "$stepsOf skipped: $*" >&2
    exit 77
}
