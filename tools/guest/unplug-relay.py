#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

"""Unplugs the guest's USB adapter when the guest asks, as a person pulls it out.

The guest writes "unplug adapter" on its virtio port host-control; the relay tells QEMU's monitor
to delete the device and answers "unplugged" once QEMU says it has gone. Nothing else the guest
writes reaches the monitor.

usage: unplug-relay.py MONITOR_SOCKET CONTROL_SOCKET
"""

import json
import socket
import sys
import time


def connect(path):
    """QEMU makes its sockets a moment after it starts."""
    for _ in range(600):
        try:
            client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            client.connect(path)
            return client.makefile("rw", buffering=1)
        except (FileNotFoundError, ConnectionRefusedError):
            client.close()
            time.sleep(0.05)
    sys.exit(f"unplug-relay: QEMU made no socket at {path}")


def ask(monitor, command):
    monitor.write(json.dumps(command) + "\n")


def main():
    monitor = connect(sys.argv[1])
    monitor.readline()  # QEMU's greeting
    ask(monitor, {"execute": "qmp_capabilities"})
    monitor.readline()
    control = connect(sys.argv[2])
    for request in control:
        if request.strip() != "unplug adapter":
            control.write("refused\n")
            continue
        ask(monitor, {"execute": "device_del", "arguments": {"id": "adapter"}})
        answer = "not unplugged"
        for line in monitor:
            message = json.loads(line)
            if "error" in message:
                answer = "not unplugged: " + message["error"].get("desc", "")
                break
            if message.get("event") == "DEVICE_DELETED" and \
                    message.get("data", {}).get("device") == "adapter":
                answer = "unplugged"
                break
        control.write(answer + "\n")


if __name__ == "__main__":
    main()
