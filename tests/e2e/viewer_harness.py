"""What the end-to-end tests need to run the real viewer: a private X server, a sandbox folder
holding a copy of the executable, the viewer process itself, watchers for its windows, and real
key presses.

Every wait has a deadline, and every process started here is ended by the ExitStack that the
test hands in, so a test that goes wrong fails instead of hanging.
"""

import atexit
import hashlib
import os
import select
import shutil
import sqlite3
import stat
import subprocess
import tempfile
import time

# Deadlines, in seconds. They are generous because CTest runs several tests at once on small
# machines; a passing run never waits for them.
START_TIMEOUT = 20
DIALOG_TIMEOUT = 10
EXIT_TIMEOUT = 10
# How long after the viewer has exited a watcher may still be reading the X events it sent.
WATCH_GRACE = 0.5
# How long a watcher takes, at most, to connect to the X server and listen.
WATCHER_START = 0.1

ERROR_CAPTION = "Error"
MAIN_WINDOW = "Form1"
CONFIRM_CAPTION = "Confirm"
# The default error box carries the application title: the executable's name.
ERROR_BOX_CAPTION = "tableview"


class Tools:
    """Paths of the build's products that the tests use, filled from the command line."""

    viewer = None
    xwin = None
    odbc = None
    sample_sql = None
    make_db = None
    artifacts = None
    mdbtools_driver = None
    access_file = None
    jet_check = None  # the delete fuzz tool, whose --check mode checks a changed Access file


def missing_programs():
    """Names of the programs the tests call from PATH that are not installed."""
    return [name for name in ("Xvfb", "xdotool", "sqlite3", "openbox", "xprop")
            if shutil.which(name) is None]


class XServer:
    """A private Xvfb on the first free display, so that parallel tests never share windows."""

    def __init__(self, stack, log_path):
        read_end, write_end = os.pipe()
        log = open(log_path, "wb")
        stack.callback(log.close)
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write_end)
        stack.callback(stop_process, self.process)
        try:
            self.display = ":" + read_line(read_end, START_TIMEOUT, "Xvfb's display number")
        finally:
            os.close(read_end)


def read_line(fd, seconds, what):
    """Reads one line from a pipe within `seconds`."""
    deadline = time.monotonic() + seconds
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError("timed out waiting for " + what)
        chunk = os.read(fd, 64)
        if not chunk:
            raise AssertionError("no " + what + ": the process ended")
        data += chunk
    return data.decode().strip()


def stop_process(process):
    """Ends a process this harness started, if it is still running, and reaps it. SIGTERM
    first, so that Xvfb removes its socket and lock file."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
    process.wait(timeout=EXIT_TIMEOUT)
    for stream in (process.stdout, process.stderr):
        if stream:
            stream.close()


class Sandbox:
    """A fresh folder tree for one run of the viewer:

    app/      a copy of the executable (a copy, because the viewer resolves its own path and a
              symlink would lead it back to the build folder), Connect.ini and databases
    cwd/      the viewer's current directory, which must stay empty
    scratch/  logs, SQL fixtures and screenshots, never seen by the viewer
    """

    def __init__(self, stack):
        self.root = tempfile.mkdtemp(prefix="tableview-e2e-")
        stack.callback(shutil.rmtree, self.root, True)
        self.app = self.subfolder("app")
        self.cwd = self.subfolder("cwd")
        self.scratch = self.subfolder("scratch")
        self.runtime = self.subfolder("runtime")
        os.chmod(self.runtime, 0o700)
        self.viewer = os.path.join(self.app, "tableview")
        shutil.copy2(Tools.viewer, self.viewer)
        self.odbc = Tools.odbc

    def subfolder(self, name):
        path = os.path.join(self.root, name)
        os.mkdir(path)
        return path

    def app_path(self, name):
        return os.path.join(self.app, name)

    def write_settings(self, text):
        """Writes app/Connect.ini; `text` may name {app}, the executable's folder."""
        with open(self.app_path("Connect.ini"), "w", encoding="utf-8") as f:
            f.write(text.format(app=self.app))

    def make_database(self, name, sql_text=None):
        """Builds app/NAME from `sql_text`, or copies the bundled sample when it is None."""
        target = self.app_path(name)
        if sql_text is None:
            shutil.copyfile(sample_database(), target)
        else:
            sql = os.path.join(self.scratch, name + ".sql")
            with open(sql, "w", encoding="utf-8") as f:
                f.write(sql_text)
            build_database(sql, target)
        return target

    def register_access_driver(self, library):
        """Points the driver manager at a folder whose odbcinst.ini registers `library`, and
        nothing else, under the Access driver's name."""
        self.odbc = self.subfolder("odbc-own")
        with open(os.path.join(self.odbc, "odbcinst.ini"), "w") as f:
            f.write("[Microsoft Access Driver (*.mdb, *.accdb)]\nDriver=%s\n" % library)
        open(os.path.join(self.odbc, "odbc.ini"), "w").close()

    def use_empty_driver_list(self):
        """Points the driver manager at a folder whose odbcinst.ini registers no driver."""
        self.odbc = self.subfolder("odbc-empty")
        open(os.path.join(self.odbc, "odbcinst.ini"), "w").close()
        open(os.path.join(self.odbc, "odbc.ini"), "w").close()


def build_database(sql, target):
    subprocess.run([Tools.make_db, sql, target], check=True, timeout=60,
                   stdout=subprocess.DEVNULL)


_sample = None


def sample_database():
    """The bundled sample, built once per run from its SQL; tests use copies of it."""
    global _sample
    if _sample is None:
        folder = tempfile.mkdtemp(prefix="tableview-e2e-sample-")
        atexit.register(shutil.rmtree, folder, True)
        build_database(Tools.sample_sql, os.path.join(folder, "sample.db"))
        _sample = os.path.join(folder, "sample.db")
    return _sample


# SQLite's own companions of a database in write-ahead-log mode: they come and go with the
# connections to it and are not files the viewer makes.
SQLITE_COMPANIONS = ("-wal", "-shm")


def snapshot(folder):
    """Every file under `folder`, by relative path, with a digest of its bytes; a FIFO or a
    symbolic link is listed by its kind and never opened, since it may never end."""
    result = {}
    for parent, _, files in os.walk(folder):
        for name in files:
            if name.endswith(SQLITE_COMPANIONS):
                continue
            path = os.path.join(parent, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                digest = "link to " + os.readlink(path)
            elif not stat.S_ISREG(mode):
                digest = "special file"
            else:
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            result[os.path.relpath(path, folder)] = digest
    return result


def stored_ids(database, timeout=0):
    """The ids in table test, read through a connection of our own."""
    db = sqlite3.connect("file:%s?mode=ro" % database, uri=True, timeout=timeout)
    try:
        return {row[0] for row in db.execute("SELECT id FROM test")}
    finally:
        db.close()


# Variables of the test's own environment that would reach past the private X server or the
# chosen driver registration.
UNWANTED_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "ODBCINI", "ODBCINSTINI", "ODBCSEARCH")


class Session:
    """One X server with the programs that run on it: the viewer, watchers, xwin and xdotool."""

    def __init__(self, stack, sandbox, name):
        self.stack = stack
        self.sandbox = sandbox
        self.name = name
        self.server = XServer(stack, os.path.join(sandbox.scratch, "xvfb.log"))
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("QT_") and key not in UNWANTED_VARIABLES}
        env.update(DISPLAY=self.server.display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=sandbox.runtime, ODBCSYSINI=sandbox.odbc)
        self.env = env
        self.viewer = None
        self.viewer_ended_at = None

    # --- the desktop -----------------------------------------------------------------------

    def start_window_manager(self):
        """Starts openbox on the display and waits until it manages windows."""
        log = open(os.path.join(self.sandbox.scratch, "openbox.log"), "wb")
        self.stack.callback(log.close)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                              stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.stack.callback(stop_process, wm)
        deadline = time.monotonic() + START_TIMEOUT
        while "window id" not in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                capture_output=True, text=True, timeout=DIALOG_TIMEOUT).stdout:
            if wm.poll() is not None or time.monotonic() > deadline:
                self.fail("the window manager did not start")
            time.sleep(0.05)

    def lose_display(self):
        """Ends the X server at once, as the end of a desktop session does."""
        self.server.process.kill()
        self.server.process.wait(timeout=EXIT_TIMEOUT)

    # --- the viewer ------------------------------------------------------------------------

    def start_viewer(self):
        # Watchers started just before need a moment to connect to the X server; the viewer
        # takes longer than that to map anything, so nothing it maps is missed.
        time.sleep(WATCHER_START)
        log = open(os.path.join(self.sandbox.scratch, "viewer.log"), "wb")
        self.stack.callback(log.close)
        self.viewer = subprocess.Popen([self.sandbox.viewer], cwd=self.sandbox.cwd, env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.stack.callback(stop_process, self.viewer)
        return self.viewer

    def viewer_exit_code(self, seconds=EXIT_TIMEOUT):
        """Waits for the viewer to end and returns its exit code; fails if it does not end."""
        try:
            code = self.viewer.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.fail("the viewer was still running %s s later" % seconds)
        if self.viewer_ended_at is None:
            self.viewer_ended_at = time.monotonic()
        return code

    def assert_viewer_running(self):
        if self.viewer.poll() is not None:
            self.fail("the viewer ended with exit code %s" % self.viewer.returncode)

    def viewer_log(self):
        with open(os.path.join(self.sandbox.scratch, "viewer.log"), "rb") as f:
            return f.read().decode(errors="replace")

    # --- windows ---------------------------------------------------------------------------

    def watch(self, title):
        """Starts watching for a window called `title`; see Watcher."""
        return Watcher(self, title)

    def xwin(self, *args, timeout=DIALOG_TIMEOUT):
        return subprocess.run([Tools.xwin, *args], env=self.env, capture_output=True,
                              text=True, timeout=timeout + 5)

    def wait_window(self, title, seconds=DIALOG_TIMEOUT):
        """Waits until a window called `title` is mapped; fails with a screenshot if not."""
        if self.xwin("wait", title, str(seconds), timeout=seconds).returncode != 0:
            self.fail("no window called %r appeared within %s s" % (title, seconds))

    def frame(self, title):
        """The window called `title` with its frame, the work area, and the frame's widths:
        ((x, y, width, height), (x, y, width, height), (left, right, top, bottom))."""
        result = self.xwin("frame", title)
        if result.returncode != 0:
            self.fail("no window called %r to measure" % title)
        return tuple(tuple(int(n) for n in line.split()) for line in result.stdout.split("\n")[:3])

    def is_mapped(self, title):
        result = self.xwin("watch", title, "0")
        return result.stdout.strip() == "mapped"

    def wait_gone(self, title, seconds=DIALOG_TIMEOUT):
        """Waits until no window called `title` is mapped."""
        deadline = time.monotonic() + seconds
        while self.is_mapped(title):
            if time.monotonic() > deadline:
                self.fail("the window %r was still there %s s later" % (title, seconds))
            time.sleep(0.05)

    def focus(self, title):
        """Gives a window the keyboard focus, as a window manager does for a new window."""
        if self.xwin("focus", title).returncode != 0:
            self.fail("cannot focus the window %r: it is not mapped" % title)

    def close(self, title):
        if self.xwin("close", title).returncode != 0:
            self.fail("cannot close the window %r: it is not mapped" % title)

    def keys(self, *keys):
        """Presses and releases each key, as real key events from the X server."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env, check=True,
                       timeout=DIALOG_TIMEOUT)

    # --- failure reports -------------------------------------------------------------------

    def fail(self, message):
        """Raises an assertion error naming a screenshot of the moment and the viewer's output."""
        shot = self.screenshot()
        log = self.viewer_log() if self.viewer else ""
        raise AssertionError("%s\nscreenshot: %s\nviewer output:\n%s" % (message, shot, log))

    def screenshot(self):
        folder = Tools.artifacts or self.sandbox.scratch
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "%s-%d.png" % (self.name, int(time.time() * 1000)))
        try:
            result = self.xwin("shot", path)
        except subprocess.TimeoutExpired:
            return "(none: xwin shot timed out)"
        return path if result.returncode == 0 else "(none: %s)" % result.stderr.strip()


class Watcher:
    """Watches, from its creation on, whether a window with a given title gets mapped.

    It catches a window that is mapped only for an instant, because the X server reports every
    mapping to it as an event. Start it before the viewer, and ask `seen()` only after the viewer
    has exited or the moment of interest has passed.
    """

    def __init__(self, session, title):
        self.session = session
        self.title = title
        self.process = subprocess.Popen([Tools.xwin, "wait", title, "3600"], env=session.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        session.stack.callback(stop_process, self.process)

    def seen(self):
        """Whether the window was mapped; it reads the X events of the last WATCH_GRACE
        seconds first."""
        since = self.session.viewer_ended_at or time.monotonic()
        time.sleep(max(0.0, since + WATCH_GRACE - time.monotonic()))
        code = self.process.poll()
        if code is None:
            self.process.terminate()
            self.process.wait(timeout=EXIT_TIMEOUT)
            return False
        if code != 0:
            raise AssertionError("the watcher for %r failed: %s"
                                 % (self.title, self.process.stderr.read().decode()))
        return True
