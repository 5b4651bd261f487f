#!/usr/bin/python3
"""End-to-end tests of tableview: the real executable, copied into a fresh folder with its own
Connect.ini, runs on a private Xvfb and is driven with real key presses through xdotool. The
tests check which windows appear, the exit code, the files beside the executable, and the
database afterwards, read with sqlite3.

Run through CTest, which passes the build's paths:
    viewer_test.py --viewer EXE --xwin XWIN --odbc DIR --sample-sql SQL --make-db TOOL
                   [--artifacts DIR] [--mdbtools-driver SO --access-file ACCDB]
                   [--jet-check TOOL]
                   [unittest arguments]
"""

import argparse
import contextlib
import hashlib
import os
import shutil
import subprocess
import re
import signal
import sqlite3
import sys
import tempfile
import time
import unittest

import viewer_harness as harness
from viewer_harness import (CONFIRM_CAPTION, DIALOG_TIMEOUT, ERROR_BOX_CAPTION, ERROR_CAPTION,
                            EXIT_TIMEOUT, MAIN_WINDOW, START_TIMEOUT, UNWANTED_VARIABLES, Sandbox,
                            Session, snapshot, stop_process, stored_ids)

SAMPLE_SETTINGS = "[Database]\nMyDatabase={app}/sample.db\n"
SAMPLE_ROWS = 120

NOT_A_DATABASE = "Orders to check on Monday:\n" + "- call the supplier about the paper\n" * 60
WITHOUT_TEST_TABLE = ("CREATE TABLE orders (id COUNTER PRIMARY KEY NOT NULL, item TEXT(50));\n"
                      "INSERT INTO orders (id, item) VALUES (1, 'Paper'), (2, 'Pens');\n")

# Start-up failures: (case, Connect.ini text or None for no file, databases to put beside the
# executable as {file name: content}, whether the driver manager has our driver registered).
# Content is "sample" for the bundled sample, or SQL text, or raw text for a non-database file.
# Every case except the one it names has a valid sample database at hand, so that only the
# named fault stands between the viewer and its table.
STARTUP_FAILURES = [
    ("no settings file", None, {"sample.db": "sample"}, True),
    ("no [Database] section",
     "[Databases]\nMyDatabase={app}/sample.db\n[Data base]\nMyDatabase={app}/sample.db\n",
     {"sample.db": "sample"}, True),
    ("no MyDatabase key",
     "[Database]\nDatabase={app}/sample.db\nMyDatabase2={app}/sample.db\n",
     {"sample.db": "sample"}, True),
    ("empty value", "[Database]\nMyDatabase=\n", {"sample.db": "sample"}, True),
    ("missing database file", "[Database]\nMyDatabase={app}/missing.db\n",
     {"sample.db": "sample"}, True),
    ("file that is not a database", "[Database]\nMyDatabase={app}/notes.db\n",
     {"notes.db": ("text", NOT_A_DATABASE)}, True),
    ("database without table test", "[Database]\nMyDatabase={app}/orders.db\n",
     {"orders.db": ("sql", WITHOUT_TEST_TABLE)}, True),
    ("no database driver registered", SAMPLE_SETTINGS, {"sample.db": "sample"}, False),
    # Settings files that never end: the reader refuses them rather than reading forever.
    ("settings file is a FIFO", ("fifo",), {"sample.db": "sample"}, True),
    ("settings file links to /dev/zero", ("link", "/dev/zero"), {"sample.db": "sample"}, True),
]


def prepare(sandbox, settings, databases):
    for name, content in databases.items():
        if content == "sample":
            sandbox.make_database(name)
        elif content[0] == "sql":
            sandbox.make_database(name, content[1])
        else:
            with open(sandbox.app_path(name), "w", encoding="utf-8") as f:
                f.write(content[1])
    if isinstance(settings, tuple):
        target = sandbox.app_path("Connect.ini")
        if settings[0] == "fifo":
            os.mkfifo(target)
        else:
            os.symlink(settings[1], target)
    elif settings is not None:
        sandbox.write_settings(settings)


class StartupFailureTest(unittest.TestCase):
    """Whatever stops the viewer from reaching its table, the user sees the one error dialog,
    and after it is dismissed the viewer ends with exit code 0, never showing its main window
    and leaving every file as it was."""

    def test_every_failure_shows_the_error_dialog_and_ends(self):
        for case, settings, databases, driver_registered in STARTUP_FAILURES:
            with self.subTest(case), contextlib.ExitStack() as stack:
                sandbox = Sandbox(stack)
                prepare(sandbox, settings, databases)
                if not driver_registered:
                    sandbox.use_empty_driver_list()
                files_before = snapshot(sandbox.app)

                session = Session(stack, sandbox,
                                  "startup-" + re.sub("[^a-z0-9]+", "-", case.lower()))
                main_window = session.watch(MAIN_WINDOW)
                session.start_viewer()
                session.wait_window(ERROR_CAPTION, START_TIMEOUT)
                # The dialog waits for the user.
                session.assert_viewer_running()
                self.assertTrue(session.is_mapped(ERROR_CAPTION))

                session.focus(ERROR_CAPTION)
                session.keys("Return")
                self.assertEqual(session.viewer_exit_code(), 0)
                self.assertFalse(main_window.seen(), "the main window was shown")
                self.assertEqual(snapshot(sandbox.app), files_before,
                                 "files beside the executable were created or changed")
                self.assertEqual(snapshot(sandbox.cwd), {},
                                 "files appeared in the current directory")


def open_main_window(session):
    """Starts the viewer and waits for its main window, then focuses it; returns the watcher of
    the start-up error dialog."""
    error_dialog = session.watch(ERROR_CAPTION)
    session.start_viewer()
    session.wait_window(MAIN_WINDOW, START_TIMEOUT)
    session.focus(MAIN_WINDOW)
    return error_dialog


def centred(area, size):
    """Where a frame of `size` goes to be centred on `area`: each half rounded down, never left
    of or above the area."""
    return (max(area[0] + (area[2] - size[0]) // 2, area[0]),
            max(area[1] + (area[3] - size[1]) // 2, area[1]))


class Viewer:
    """The viewer running on the sample database, its main window on the screen."""

    def __init__(self, stack, name, window_manager=False):
        self.sandbox = Sandbox(stack)
        self.database = self.sandbox.make_database("sample.db")
        self.sandbox.write_settings(SAMPLE_SETTINGS)
        self.ids_before = stored_ids(self.database)
        self.files_before = snapshot(self.sandbox.app)
        self.session = Session(stack, self.sandbox, name)
        if window_manager:
            self.session.start_window_manager()
        self.error_dialog = self.session.watch(ERROR_CAPTION)
        self.error_box = self.session.watch(ERROR_BOX_CAPTION)
        self.session.start_viewer()
        self.session.wait_window(MAIN_WINDOW, START_TIMEOUT)


class ViewerTestCase(unittest.TestCase):
    def start_viewer(self, name, stack=None, window_manager=False):
        """Starts the viewer; what it starts ends with `stack`, or else with the test."""
        if stack is None:
            stack = contextlib.ExitStack()
            self.addCleanup(stack.close)
        viewer = Viewer(stack, name, window_manager)
        self.assertEqual(len(viewer.ids_before), SAMPLE_ROWS)
        return viewer

    def close_and_expect_code_0(self, viewer):
        viewer.session.close(MAIN_WINDOW)
        self.assertEqual(viewer.session.viewer_exit_code(), 0)


class OpenAndCloseTest(ViewerTestCase):
    def test_closing_the_window_ends_with_code_0(self):
        viewer = self.start_viewer("close")
        self.close_and_expect_code_0(viewer)
        self.assertFalse(viewer.error_dialog.seen(), "the start-up error dialog was shown")
        self.assertFalse(viewer.error_box.seen(), "an error box was shown")
        self.assertEqual(snapshot(viewer.sandbox.app), viewer.files_before,
                         "browsing changed or created files")
        self.assertEqual(snapshot(viewer.sandbox.cwd), {})

    def test_sigterm_ends_at_once_with_code_0(self):
        viewer = self.start_viewer("sigterm")
        viewer.session.viewer.send_signal(signal.SIGTERM)
        self.assertEqual(viewer.session.viewer_exit_code(seconds=3), 0)

    def test_losing_the_display_ends_with_code_0(self):
        # The X server ends under the running viewer, as at the end of a desktop login.
        viewer = self.start_viewer("display-lost")
        viewer.session.assert_viewer_running()
        viewer.session.lose_display()
        self.assertEqual(viewer.session.viewer_exit_code(), 0)
        self.assertIn("X11 connection broke", viewer.session.viewer_log(),
                      "the viewer ended for another reason than the lost display")


def unanswered_display():
    """The name of a display that no X server on this machine answers."""
    number = 4242
    while any(os.path.exists(path % number) for path in ("/tmp/.X11-unix/X%d", "/tmp/.X%d-lock")):
        number += 1
    return ":%d" % number


# Starting the viewer where it has no display to show its window on: (case, the environment's
# changes). Without QT_QPA_PLATFORM, Qt takes its X11 platform.
NO_DISPLAY = [
    ("DISPLAY not set", {}),
    ("X11 asked for, DISPLAY not set", {"QT_QPA_PLATFORM": "xcb"}),
    ("no X server at DISPLAY", {"DISPLAY": unanswered_display()}),
]


class NoDisplayTest(unittest.TestCase):
    """Without a display the viewer says so on standard error and ends with exit code 1, where
    Qt would abort; a platform that needs no display, asked for by name, still runs."""

    def start(self, stack, changes):
        sandbox = Sandbox(stack)
        sandbox.make_database("sample.db")
        sandbox.write_settings(SAMPLE_SETTINGS)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("QT_") and key not in UNWANTED_VARIABLES}
        env.update(XDG_RUNTIME_DIR=sandbox.runtime, ODBCSYSINI=sandbox.odbc, **changes)
        viewer = subprocess.Popen([sandbox.viewer], cwd=sandbox.cwd, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        stack.callback(stop_process, viewer)
        return sandbox, viewer

    def test_says_that_no_display_was_found(self):
        for case, changes in NO_DISPLAY:
            with self.subTest(case), contextlib.ExitStack() as stack:
                sandbox, viewer = self.start(stack, changes)
                try:
                    _, errors = viewer.communicate(timeout=EXIT_TIMEOUT)
                except subprocess.TimeoutExpired:
                    self.fail("the viewer was still running %s s later" % EXIT_TIMEOUT)
                self.assertEqual(viewer.returncode, 1, errors)
                self.assertTrue(errors.startswith("tableview: no display found: "), errors)
                self.assertEqual(snapshot(sandbox.cwd), {})

    def test_the_offscreen_platform_still_runs(self):
        with contextlib.ExitStack() as stack:
            _, viewer = self.start(stack, {"QT_QPA_PLATFORM": "offscreen"})
            with self.assertRaises(subprocess.TimeoutExpired, msg="the viewer ended"):
                viewer.wait(timeout=2)
            viewer.terminate()
            _, errors = viewer.communicate(timeout=EXIT_TIMEOUT)
            self.assertEqual(viewer.returncode, 0, errors)
            self.assertNotIn("no display", errors)


class PlacementTest(ViewerTestCase):
    """Under a window manager, the frame it puts around a window is what is centred on the
    work area: the main window's, and the start-up error dialog's."""

    def assert_frame_centred(self, session, title):
        # The frame's size is known only once the window manager has framed the window, so the
        # window may move once more after it appears.
        deadline = time.monotonic() + DIALOG_TIMEOUT
        while True:
            frame, area, widths = session.frame(title)
            if frame[:2] == centred(area, frame[2:]) or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertGreater(widths[2], 0, "the window manager put no frame around %r" % title)
        self.assertEqual(frame[:2], centred(area, frame[2:]),
                         "the frame of %r (%s) is not centred on the work area %s"
                         % (title, frame, area))

    def test_main_window_frame_is_centred(self):
        viewer = self.start_viewer("centred-main", window_manager=True)
        self.assert_frame_centred(viewer.session, MAIN_WINDOW)
        self.close_and_expect_code_0(viewer)

    def test_startup_error_frame_is_centred(self):
        with contextlib.ExitStack() as stack:
            sandbox = Sandbox(stack)
            session = Session(stack, sandbox, "centred-error")
            session.start_window_manager()
            session.start_viewer()
            session.wait_window(ERROR_CAPTION, START_TIMEOUT)
            self.assert_frame_centred(session, ERROR_CAPTION)
            session.focus(ERROR_CAPTION)
            session.keys("Return")
            self.assertEqual(session.viewer_exit_code(), 0)


class DeleteTest(ViewerTestCase):
    def confirm_delete(self, viewer, key):
        """Ctrl+Delete on the current record, then `key` in the confirmation."""
        session = viewer.session
        ids = stored_ids(viewer.database, timeout=5)
        session.focus(MAIN_WINDOW)
        session.keys("ctrl+Delete")
        session.wait_window(CONFIRM_CAPTION)
        self.assertEqual(stored_ids(viewer.database, timeout=5), ids,
                         "a record was deleted before the user confirmed")
        session.focus(CONFIRM_CAPTION)
        session.keys(key)
        session.wait_gone(CONFIRM_CAPTION)

    def test_ok_deletes_the_current_record(self):
        viewer = self.start_viewer("delete-ok")
        viewer.session.focus(MAIN_WINDOW)
        viewer.session.keys("Down", "Down")
        self.confirm_delete(viewer, "Return")

        # The deletion goes to the database at once, while the viewer keeps running.
        deadline = time.monotonic() + DIALOG_TIMEOUT
        while 3 in stored_ids(viewer.database, timeout=5):
            if time.monotonic() > deadline:
                viewer.session.fail("record 3 is still in the database")
            time.sleep(0.05)
        viewer.session.assert_viewer_running()

        self.close_and_expect_code_0(viewer)
        self.assertEqual(stored_ids(viewer.database), viewer.ids_before - {3})
        self.assertFalse(viewer.error_box.seen(), "an error box was shown")

    def test_cancel_keeps_every_record(self):
        viewer = self.start_viewer("delete-cancel")
        viewer.session.focus(MAIN_WINDOW)
        viewer.session.keys("Down", "Down")
        self.confirm_delete(viewer, "Escape")
        viewer.session.assert_viewer_running()

        self.close_and_expect_code_0(viewer)
        self.assertEqual(stored_ids(viewer.database), viewer.ids_before)
        self.assertEqual(snapshot(viewer.sandbox.app), viewer.files_before)
        self.assertFalse(viewer.error_box.seen(), "an error box was shown")

    def test_deleting_a_record_another_connection_removed(self):
        # Record 1 is removed behind the viewer's back; deleting it in the viewer then finds no
        # row, which the default error box reports, and the viewer carries on. The other
        # connection deletes once every row has been fetched, and also while the viewer still
        # has rows to fetch, as another user may do at any time.
        for case, fetch_every_row in (("after every row was fetched", True),
                                      ("while rows remain to be fetched", False)):
            with self.subTest(case), contextlib.ExitStack() as stack:
                viewer = self.start_viewer("vanished-" + ("fetched" if fetch_every_row
                                                          else "unfetched"), stack)
                session = viewer.session
                if fetch_every_row:
                    session.focus(MAIN_WINDOW)
                    session.keys("End", "Home")
                self.delete_behind_the_viewer(viewer, 1)

                self.confirm_delete(viewer, "Return")
                session.wait_window(ERROR_BOX_CAPTION)
                session.assert_viewer_running()
                session.focus(ERROR_BOX_CAPTION)
                session.keys("Return")
                session.wait_gone(ERROR_BOX_CAPTION)
                session.assert_viewer_running()
                self.assertTrue(session.is_mapped(MAIN_WINDOW))

                self.close_and_expect_code_0(viewer)
                self.assertEqual(stored_ids(viewer.database), viewer.ids_before - {1})

    def delete_behind_the_viewer(self, viewer, record_id):
        """Deletes a record through a connection of our own, as another user would; waits up
        to 5 s for the database to be free, then fails."""
        db = sqlite3.connect(viewer.database, timeout=5)
        try:
            with db:
                deleted = db.execute("DELETE FROM test WHERE id = ?", (record_id,)).rowcount
        except sqlite3.OperationalError as error:
            viewer.session.fail("another connection cannot delete a record while the viewer "
                                "has the database open: %s" % error)
        finally:
            db.close()
        self.assertEqual(deleted, 1)


class MdbtoolsDriverTest(unittest.TestCase):
    """A real Access file through MDBTools' ODBC driver, registered under the Access driver's
    name as a Linux user with Access files would do. The driver reads the file but can neither
    fetch row arrays nor delete: the viewer lists the rows, and a delete fails in the default
    error box, leaving the file byte for byte as it was."""

    def test_lists_the_rows_and_a_delete_changes_nothing(self):
        with contextlib.ExitStack() as stack:
            sandbox = Sandbox(stack)
            shutil.copyfile(harness.Tools.access_file, sandbox.app_path("Test.accdb"))
            sandbox.write_settings("[Database]\nMyDatabase={app}/Test.accdb\n")
            sandbox.register_access_driver(harness.Tools.mdbtools_driver)
            files_before = snapshot(sandbox.app)

            session = Session(stack, sandbox, "access-file")
            error_dialog = open_main_window(session)
            # End fetches every row and Home goes back; an error box on the way would take
            # the keys, and the confirmation below would never come.
            session.keys("End", "Home", "Down", "ctrl+Delete")
            session.wait_window(CONFIRM_CAPTION)
            session.focus(CONFIRM_CAPTION)
            session.keys("Return")
            session.wait_window(ERROR_BOX_CAPTION)
            session.assert_viewer_running()
            session.focus(ERROR_BOX_CAPTION)
            session.keys("Return")
            session.wait_gone(ERROR_BOX_CAPTION)
            session.assert_viewer_running()
            self.assertTrue(session.is_mapped(MAIN_WINDOW))

            session.close(MAIN_WINDOW)
            self.assertEqual(session.viewer_exit_code(), 0)
            self.assertFalse(error_dialog.seen(), "the start-up error dialog was shown")
            self.assertEqual(snapshot(sandbox.app), files_before,
                             "the Access file or the files beside it changed")
            self.assertEqual(snapshot(sandbox.cwd), {})


ACCESS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "jet", "files",
                           "binIdxTestV2010.accdb")
ACCESS_ROWS = 105
EMPTY_NOT_NULL = {201}
# Long enough for the viewer to connect, fetch its first block and paint it.
PAINT_WAIT = 2.0


def access_rows_as_sql():
    """The rows of table Test as mdb-export prints them, as SQL for an SQLite copy of the table
    with the same declared types. mdb-export quotes every value of a binary column and prints
    nothing for a Null, but prints nothing too for an empty value: in this file row 201 holds
    empty values (its null mask says present, its lengths are 0), which the grid paints apart
    from the Nulls of row 200, so that row is written by hand."""
    text = subprocess.run(["mdb-export", "-b", "hex", ACCESS_FILE, "Test"], check=True,
                          capture_output=True, text=True, timeout=60).stdout

    def blob(row_id, field):
        if field == "":
            return "X''" if row_id in EMPTY_NOT_NULL else "NULL"
        return "X'%s'" % field.strip('"')

    rows = [line.split(",") for line in text.splitlines()[1:]]
    values = ",\n".join("(%d, %s, %s)" % (int(r[0]), blob(int(r[0]), r[1]), blob(int(r[0]), r[2]))
                         for r in rows)
    return ("CREATE TABLE Test (ID LONG, BinAsc VARBINARY(200), BinDsc VARBINARY(200));\n"
            "INSERT INTO Test VALUES\n%s;\n" % values), len(rows)


class AccessFileTest(unittest.TestCase):
    """The viewer opens a real Access file through our driver, paints the same rows as it does
    for an SQLite file holding what mdb-export reads from it, and leaves the file untouched."""

    def paint(self, name, database, settings):
        with contextlib.ExitStack() as stack:
            sandbox = Sandbox(stack)
            if database.endswith(".sql"):
                sandbox.make_database("test.accdb", database[:-4])
            else:
                shutil.copyfile(database, sandbox.app_path("test.accdb"))
            sandbox.write_settings(settings)
            files_before = snapshot(sandbox.app)
            session = Session(stack, sandbox, name)
            error_dialog = open_main_window(session)
            time.sleep(PAINT_WAIT)
            digests = []
            # The first rows, then the last ones after fetching every row.
            for keys in ([], ["ctrl+End"]):
                if keys:
                    session.keys(*keys)
                    time.sleep(PAINT_WAIT)
                with open(session.screenshot(), "rb") as f:
                    digests.append(hashlib.sha256(f.read()).hexdigest())
            session.close(MAIN_WINDOW)
            self.assertEqual(session.viewer_exit_code(), 0)
            self.assertFalse(error_dialog.seen(), "the start-up error dialog was shown")
            self.assertEqual(snapshot(sandbox.app), files_before, "files were changed")
            self.assertNotEqual(digests[0], digests[1], "ctrl+End did not move to the last rows")
            return digests

    def test_paints_the_rows_mdb_export_reads(self):
        settings = "[Database]\nMyDatabase={app}/test.accdb\n"
        sql, count = access_rows_as_sql()
        self.assertEqual(count, ACCESS_ROWS)
        access = self.paint("access", ACCESS_FILE, settings)
        sqlite = self.paint("sqlite", sql + ".sql", settings)
        self.assertEqual(access, sqlite, "the Access file painted differently; the screenshots "
                         "are in the artifacts folder")


class AccessDeleteTest(unittest.TestCase):
    """Ctrl+Delete on a copy of a real, indexed Access file through our driver: OK deletes the
    current row, checked three ways (mdb-export and mdb-count, our reader's walk of every index,
    and which pages changed); Cancel changes nothing; a delete the driver refuses shows the
    default error box and leaves the file byte for byte as it was."""

    def delete_second_row(self, name, answer, read_only=False):
        """Starts the viewer on a copy of the file, moves to the row with ID 1 and answers the
        confirmation with `answer`; returns the sandbox, the file and its bytes before."""
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        sandbox = Sandbox(stack)
        database = sandbox.app_path("test.accdb")
        shutil.copyfile(ACCESS_FILE, database)
        if read_only:
            os.chmod(database, 0o444)
        sandbox.write_settings("[Database]\nMyDatabase={app}/test.accdb\n")
        before = snapshot(sandbox.app)
        session = Session(stack, sandbox, name)
        error_dialog = open_main_window(session)
        session.keys("Down", "ctrl+Delete")
        session.wait_window(CONFIRM_CAPTION)
        session.focus(CONFIRM_CAPTION)
        session.keys(answer)
        session.wait_gone(CONFIRM_CAPTION)
        self.addCleanup(lambda: self.assertFalse(error_dialog.seen(),
                                                 "the start-up error dialog was shown"))
        return session, sandbox, database, before

    def close(self, session):
        session.close(MAIN_WINDOW)
        self.assertEqual(session.viewer_exit_code(), 0)

    def test_ok_deletes_the_current_row(self):
        with tempfile.TemporaryDirectory() as folder:
            kept = os.path.join(folder, "before.accdb")
            shutil.copyfile(ACCESS_FILE, kept)
            lines_before = mdb_lines("mdb-export", kept, "Test")
            session, sandbox, database, _ = self.delete_second_row("access-delete-ok", "Return")
            error_box = session.watch(ERROR_BOX_CAPTION)
            self.close(session)
            self.assertFalse(error_box.seen(), "an error box was shown")
            lines_after = mdb_lines("mdb-export", database, "Test")
            gone = [line for line in lines_before if line not in lines_after]
            self.assertEqual(len(lines_after), len(lines_before) - 1)
            self.assertEqual(len(gone), 1)
            self.assertTrue(gone[0].startswith("1,"), gone)
            self.assertEqual(mdb_lines("mdb-count", database, "Test"), [str(ACCESS_ROWS - 1)])
            # Our reader finds every index whole and in order, and only the table's own pages
            # changed.
            check = subprocess.run([harness.Tools.jet_check, "--check", kept, database, "Test"],
                                   capture_output=True, text=True, timeout=60)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertEqual(sorted(os.listdir(sandbox.app)),
                             ["Connect.ini", "tableview", "test.accdb"])

    def test_cancel_changes_nothing(self):
        session, sandbox, _, before = self.delete_second_row("access-delete-cancel", "Escape")
        session.assert_viewer_running()
        self.close(session)
        self.assertEqual(snapshot(sandbox.app), before)

    def test_refused_delete_shows_the_error_box_and_changes_nothing(self):
        session, sandbox, _, before = self.delete_second_row("access-delete-refused", "Return",
                                                             read_only=True)
        session.wait_window(ERROR_BOX_CAPTION)
        session.screenshot()
        session.focus(ERROR_BOX_CAPTION)
        session.keys("Return")
        session.wait_gone(ERROR_BOX_CAPTION)
        session.assert_viewer_running()
        self.close(session)
        self.assertEqual(snapshot(sandbox.app), before)


def mdb_lines(program, path, table):
    """What an MDBTools program prints for the table, as lines."""
    return subprocess.run([program, path, table], check=True, capture_output=True, text=True,
                          timeout=60).stdout.splitlines()


def setUpModule():
    missing = harness.missing_programs()
    if missing:
        raise RuntimeError("the end-to-end tests need these programs: " + ", ".join(missing))


def main():
    parser = argparse.ArgumentParser(add_help=False)
    for option in ("--viewer", "--xwin", "--odbc", "--sample-sql", "--make-db"):
        parser.add_argument(option, required=True)
    for option in ("--artifacts", "--mdbtools-driver", "--access-file", "--jet-check"):
        parser.add_argument(option)
    args, rest = parser.parse_known_args()
    for name in ("viewer", "xwin", "odbc", "sample_sql", "make_db", "artifacts",
                 "mdbtools_driver", "access_file", "jet_check"):
        setattr(harness.Tools, name, getattr(args, name))
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
