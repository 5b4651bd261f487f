#!/usr/bin/python3
"""LibreOffice Base's database layer, headless, against our driver through a data source over
ODBC, on copies of a real Access file: its table list and columns, a row set over the table (what
Base's table view and forms run), one with a filter and one with a parameter, and a row deleted
the way Base deletes it. LibreOffice writes its own statements, with names in the quotes that
the driver names. MDBTools' mdb-export and mdb-count read the file as an independent oracle.

Table "Table" of the file has ID (an AutoNumber primary key) and Unicode (text in many scripts,
one row with every character from 1 to 255), eight rows."""

import csv
import io
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import uno

DRIVER = "Microsoft Access Driver (*.mdb, *.accdb)"
ACCESS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "jet", "files",
                           "testUnicodeCompV2003.mdb")
# com.sun.star.sdb.CommandType
TABLE, COMMAND = 0, 2


def exported(path):
    """Table "Table" as mdb-export reads it: rows of (ID, Unicode) as text."""
    output = subprocess.run(["mdb-export", "-H", path, "Table"], check=True,
                            capture_output=True).stdout.decode()
    return [tuple(row) for row in csv.reader(io.StringIO(output, newline=""))]


def rows_of(row_set):
    """Every row of an executed row set, as (ID, Unicode) text."""
    rows = []
    while row_set.next():
        rows.append((str(row_set.getInt(1)), row_set.getString(2)))
    return rows


class LibreOfficeBaseTest(unittest.TestCase):
    """One headless LibreOffice for the class, with a profile of its own, reached over a pipe;
    two data sources, one for reading and one for the delete, each over its own copy."""

    @classmethod
    def setUpClass(cls):
        assert "ODBCSYSINI" in os.environ, "CTest points ODBCSYSINI at the build"
        cls.folder = tempfile.mkdtemp(prefix="liteaccess-libreoffice-")
        with open(os.path.join(cls.folder, "odbc.ini"), "w") as ini:
            for name in ("LiteRead", "LiteDelete"):
                path = os.path.join(cls.folder, name + ".mdb")
                shutil.copy(ACCESS_FILE, path)
                ini.write("[%s]\nDriver=%s\nDBQ=%s\n" % (name, DRIVER, path))
        environment = dict(os.environ, ODBCINI=os.path.join(cls.folder, "odbc.ini"))
        pipe = "liteaccess-%d" % os.getpid()
        cls.office = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "-env:UserInstallation=" + uno.systemPathToFileUrl(
                 os.path.join(cls.folder, "profile")),
             "--accept=pipe,name=%s;urp;" % pipe],
            env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + 30
        while True:
            try:
                cls.context = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:  # not listening yet
                if time.monotonic() > deadline or cls.office.poll() is not None:
                    cls.tearDownClass()
                    raise
                time.sleep(0.1)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.service("com.sun.star.frame.Desktop").terminate()
        except Exception:  # never started, or already gone
            pass
        try:
            cls.office.wait(timeout=20)
        except subprocess.TimeoutExpired:
            cls.office.kill()
            cls.office.wait()
        shutil.rmtree(cls.folder)

    @classmethod
    def service(cls, name):
        return cls.context.ServiceManager.createInstanceWithContext(name, cls.context)

    def connect(self, name):
        source = self.service("com.sun.star.sdb.DatabaseContext").createInstance()
        source.URL = "sdbc:odbc:" + name
        connection = source.getConnection("", "")
        self.addCleanup(connection.close)
        return connection

    def row_set(self, connection, command_type, command):
        row_set = self.service("com.sun.star.sdb.RowSet")
        row_set.ActiveConnection = connection
        row_set.CommandType = command_type
        row_set.Command = command
        self.addCleanup(row_set.dispose)
        return row_set

    def test_tables_and_columns(self):
        connection = self.connect("LiteRead")
        listed = subprocess.run(["mdb-tables", "-1", os.path.join(self.folder, "LiteRead.mdb")],
                                check=True, capture_output=True).stdout.decode().split()
        self.assertEqual(list(connection.getTables().getElementNames()), listed)
        table = connection.getTables().getByName("Table")
        self.assertEqual(list(table.getColumns().getElementNames()), ["ID", "Unicode"])

    def test_row_sets(self):
        connection = self.connect("LiteRead")
        path = os.path.join(self.folder, "LiteRead.mdb")
        # Each case: the row set's command, its properties and parameters, and its rows.
        for name, command_type, command, properties, parameters, expected in [
                ("the table", TABLE, "Table", {}, [], exported(path)),
                ("a filter", TABLE, "Table",
                 {"Filter": "\"Unicode\" = 'Мир'", "ApplyFilter": True}, [], [("3", "Мир")]),
                ("a parameter", COMMAND, 'SELECT "ID", "Unicode" FROM "Table" WHERE "ID" = ?', {},
                 [5], [("5", "漢字仮名交じり文")])]:
            with self.subTest(name):
                row_set = self.row_set(connection, command_type, command)
                for key, value in properties.items():
                    setattr(row_set, key, value)
                for number, value in enumerate(parameters, 1):
                    row_set.setInt(number, value)
                row_set.execute()
                self.assertEqual(rows_of(row_set), expected)

    def test_deletes_one_row_as_base_does(self):
        path = os.path.join(self.folder, "LiteDelete.mdb")
        before = exported(path)
        row_set = self.row_set(self.connect("LiteDelete"), TABLE, "Table")
        row_set.execute()
        while row_set.next() and row_set.getInt(1) != 2:
            pass
        self.assertEqual(row_set.getInt(1), 2)
        # The row set deletes by the table's primary key, its value in a parameter.
        row_set.deleteRow()
        self.assertTrue(row_set.rowDeleted())
        self.assertEqual(exported(path), [row for row in before if row[0] != "2"])
        count = subprocess.run(["mdb-count", path, "Table"], check=True, capture_output=True)
        self.assertEqual(count.stdout, b"7\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
