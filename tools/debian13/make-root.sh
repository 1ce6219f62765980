#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Makes the Debian 13 system of tools/debian13/root.sh (with debootstrap, if there is none yet)
# and installs there what its two passes need (tools/debian13/install-packages.sh), so that the
# Debian 13 pass and the Windows tests under Wine can then run in it side by side: neither has
# anything left to install there. Where it cannot be made or entered, says why and skips.
# Usage: tools/debian13/make-root.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/step.sh debian13-root
source tools/debian13/root.sh

refusal=$(debian13Refusal)
[ -z "$refusal" ] || skipStep "$refusal"
failure=$(makeDebian13Root) || skipStep "$failure"
step runInDebian13Root "$PWD/tools/debian13/install-packages.sh"
