"""Runs a command on a private Xvfb whose X resources are set first, as a desktop sets them.

    run_in_xvfb.py [--resource "NAME: VALUE"]... -- COMMAND [ARGUMENT]...

The server takes the first free display (Xvfb -displayfd), so runs in parallel never share
one. The command sees DISPLAY and the xcb platform, and its exit code is returned; the server
is stopped afterwards, whatever happened.
"""

import argparse
import os
import select
import subprocess
import sys
import time

START_TIMEOUT = 20


def read_display(fd):
    """The display number that Xvfb writes to `fd` once it accepts connections."""
    deadline = time.monotonic() + START_TIMEOUT
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise SystemExit("Xvfb did not start within %d seconds" % START_TIMEOUT)
        chunk = os.read(fd, 64)
        if not chunk:
            raise SystemExit("Xvfb ended before it started")
        data += chunk
    return ":" + data.decode().strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--resource", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    read_end, write_end = os.pipe()
    # -noreset: without it the server resets when its last client leaves, and the resources
    # set below would be gone before the command connects.
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        display = read_display(read_end)
        os.close(read_end)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        if args.resource:
            subprocess.run(["xrdb", "-nocpp", "-merge"], input="\n".join(args.resource) + "\n",
                           text=True, env=env, check=True, timeout=START_TIMEOUT)
        return subprocess.run(command, env=env).returncode
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


if __name__ == "__main__":
    sys.exit(main())
