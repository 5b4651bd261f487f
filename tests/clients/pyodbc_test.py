#!/usr/bin/python3
"""pyodbc (a Unicode ODBC client we did not write) against our driver: a select, the primary
key lookup, and the parameterised delete the viewer runs, with its row counts; real Access
files read through the driver, compared with MDBTools' mdb-export; and pandas over pyodbc on a
copy of a real Access file: the tables and columns, selects by a literal and by a parameter, and
a delete by a parameter, with the file read again by mdb-export and mdb-count."""

import csv
import datetime
import decimal
import io
import os
import shutil
import sqlite3
import subprocess
import tempfile
import unittest
import warnings

import pandas
import pyodbc

DRIVER = "Microsoft Access Driver (*.mdb, *.accdb)"


class PyodbcClientTest(unittest.TestCase):
    def setUp(self):
        self.assertIn("ODBCSYSINI", os.environ, "CTest points ODBCSYSINI at the build")
        self.folder = tempfile.mkdtemp(prefix="liteaccess-pyodbc-")
        self.path = os.path.join(self.folder, "test.db")
        with sqlite3.connect(self.path) as db:
            db.executescript(
                "CREATE TABLE test(id LONG PRIMARY KEY, name TEXT(50), paid CURRENCY,"
                " born DATETIME);"
                "INSERT INTO test VALUES(1, 'Anna', 12.5, '2001-02-03 04:05:06'),"
                " (2, 'Иван', 3, NULL), (3, 'Carl', NULL, NULL), (4, 'Dora', 0.25, NULL),"
                " (5, 'Emil', 100, '1999-12-31 23:59:59');")
        db.close()
        self.connection = pyodbc.connect(
            "DRIVER={%s};DBQ=%s;ExtendedAnsiSQL=1" % (DRIVER, self.path))

    def tearDown(self):
        self.connection.close()
        shutil.rmtree(self.folder)

    def stored_ids(self):
        db = sqlite3.connect(self.path)
        try:
            return [row[0] for row in db.execute("SELECT id FROM test ORDER BY id")]
        finally:
            db.close()

    def test_select(self):
        cursor = self.connection.cursor()
        rows = cursor.execute("SELECT id, name, born FROM test ORDER BY id").fetchall()
        self.assertEqual([tuple(row)[:2] for row in rows],
                         [(1, "Anna"), (2, "Иван"), (3, "Carl"), (4, "Dora"), (5, "Emil")])
        self.assertEqual(rows[0].born.isoformat(), "2001-02-03T04:05:06")
        self.assertIsNone(rows[1].born)
        self.assertEqual([d[0] for d in cursor.description], ["id", "name", "born"])

    def test_primary_keys(self):
        keys = self.connection.cursor().primaryKeys("test").fetchall()
        self.assertEqual([(k.table_name, k.column_name, k.key_seq) for k in keys],
                         [("test", "id", 1)])

    def test_parameterised_delete(self):
        cursor = self.connection.cursor()
        cursor.execute("DELETE FROM test WHERE id = ?", 5)
        self.assertEqual(cursor.rowcount, 1)
        cursor.execute("DELETE FROM test WHERE id = ?", 5)
        self.assertEqual(cursor.rowcount, 0)
        # pyodbc works in a manual transaction: nothing is written before the commit.
        self.assertEqual(self.stored_ids(), [1, 2, 3, 4, 5])
        self.connection.commit()
        self.assertEqual(self.stored_ids(), [1, 2, 3, 4])

    def test_text_parameter(self):
        cursor = self.connection.cursor()
        row = cursor.execute("SELECT id FROM test WHERE name = ?", "Иван").fetchone()
        self.assertEqual(row.id, 2)


ACCESS_FILES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "jet", "files")


def exported(path, table):
    """The table as mdb-export prints it, dates in ISO form: a header and rows of text."""
    output = subprocess.run(["mdb-export", "-T", "%Y-%m-%d %H:%M:%S", path, table],
                            check=True, capture_output=True).stdout.decode()
    # Read as written: a carriage return inside a value stays one.
    rows = list(csv.reader(io.StringIO(output, newline="")))
    return rows[0], rows[1:]


def as_exported(value):
    """A value pyodbc hands out, written as mdb-export writes it."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(value, float):
        return "%.15g" % value
    return str(value)


class PyodbcAccessFileTest(unittest.TestCase):
    """Real Access files, which the driver opens by their header."""

    def connect(self, name):
        path = os.path.join(ACCESS_FILES, name)
        connection = pyodbc.connect("DRIVER={%s};DBQ=%s" % (DRIVER, path))
        self.addCleanup(connection.close)
        return path, connection

    def test_rows_match_mdb_export(self):
        for name, table in [("testV2010.accdb", "Table1"), ("binIdxTestV2010.accdb", "Test"),
                            ("testUnicodeCompV2003.mdb", "Table")]:
            with self.subTest(file=name):
                path, connection = self.connect(name)
                header, expected = exported(path, table)
                cursor = connection.cursor().execute("SELECT * FROM [%s]" % table)
                columns = [d[0] for d in cursor.description]
                self.assertEqual(columns, header)
                binary = {i for i, d in enumerate(cursor.description) if d[1] is bytearray}
                rows = [[as_exported(v) for i, v in enumerate(row) if i not in binary]
                        for row in cursor.fetchall()]
                self.assertEqual(rows, [[v for i, v in enumerate(row) if i not in binary]
                                        for row in expected])

    def test_typed_values(self):
        _, connection = self.connect("testV2010.accdb")
        row = connection.cursor().execute("SELECT * FROM Table1").fetchall()[1]
        self.assertEqual(row.A, "abcdefg")
        self.assertEqual(row.E, 333333333)
        self.assertEqual(row.F, 444.555)
        self.assertEqual(row.G, datetime.datetime(1974, 9, 21))
        self.assertEqual(row.H, decimal.Decimal("3.5000"))
        self.assertIs(row.I, True)

    def test_calculated_columns(self):
        # mdb-export misreads calculated columns; these are the values Access shows.
        _, connection = self.connect("calcFieldTestV2010.accdb")
        rows = connection.cursor().execute("SELECT * FROM Table1").fetchall()
        self.assertEqual([r.LastFirst for r in rows],
                         ["Wayne, Bruce", "Simpson, Bart", "Doe, John", "User, Test"])
        self.assertEqual([r.MonthlySalary for r in rows],
                         [decimal.Decimal(v) for v in ("83333.3333", "-0.0833", "0.0000",
                                                       "8.3333")])
        self.assertEqual([r.IsRich for r in rows], [True, False, False, False])
        self.assertEqual(rows[0].BigNumTest,
                         decimal.Decimal("56505085819.424791296572280180"))

    def test_deletes_a_row_named_by_parameters(self):
        folder = tempfile.mkdtemp(prefix="liteaccess-pyodbc-")
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "delTestV2000.mdb")
        shutil.copy(os.path.join(ACCESS_FILES, "delTestV2000.mdb"), path)
        connection = pyodbc.connect("DRIVER={%s};DBQ=%s" % (DRIVER, path))
        self.addCleanup(connection.close)
        cursor = connection.cursor()
        with self.assertRaises(pyodbc.Error) as refused:
            cursor.execute("UPDATE [Table] SET a = 'q'")
        self.assertIn("can only have rows deleted", str(refused.exception))
        cursor.execute("DELETE FROM [Table] WHERE a = ? AND b = ?", "z", "y")
        self.assertEqual(cursor.rowcount, 1)
        connection.commit()
        self.assertEqual(exported(path, "Table"), (["a", "b"], [["v", "u"]]))


class PandasAccessFileTest(unittest.TestCase):
    """pandas' read_sql over a pyodbc connection to a copy of a real Access file. Its table
    "Table" has ID (an AutoNumber primary key) and Unicode (text in many scripts, one row with
    every character from 1 to 255), eight rows."""

    def setUp(self):
        folder = tempfile.mkdtemp(prefix="liteaccess-pandas-")
        self.addCleanup(shutil.rmtree, folder)
        self.path = os.path.join(folder, "test.mdb")
        shutil.copy(os.path.join(ACCESS_FILES, "testUnicodeCompV2003.mdb"), self.path)
        self.connection = pyodbc.connect("DRIVER={%s};DBQ=%s" % (DRIVER, self.path))
        self.addCleanup(self.connection.close)

    def test_lists_tables_and_columns(self):
        cursor = self.connection.cursor()
        tables = [t.table_name for t in cursor.tables(tableType="TABLE")]
        listed = subprocess.run(["mdb-tables", "-1", self.path], check=True,
                                capture_output=True).stdout.decode().split()
        self.assertEqual(tables, listed)
        columns = [(c.column_name, c.data_type) for c in cursor.columns(table="Table")]
        self.assertEqual(columns, [("ID", pyodbc.SQL_INTEGER), ("Unicode", pyodbc.SQL_WVARCHAR)])

    def test_read_sql(self):
        header, rows = exported(self.path, "Table")
        for sql, params, expected in [
                ("SELECT * FROM [Table]", None, rows),
                ("SELECT ID, Unicode FROM [Table] WHERE Unicode = 'Мир'", None, [["3", "Мир"]]),
                ("SELECT ID, Unicode FROM [Table] WHERE ID = ?", [5], [["5", "漢字仮名交じり文"]])]:
            with self.subTest(sql=sql), warnings.catch_warnings():
                # A plain DBAPI connection is what this test gives pandas; it warns of that.
                warnings.filterwarnings("ignore", "pandas only supports SQLAlchemy", UserWarning)
                frame = pandas.read_sql(sql, self.connection, params=params)
                self.assertEqual(list(frame.columns), header)
                self.assertEqual(str(frame.dtypes["ID"]), "int64")
                self.assertEqual([[str(v) for v in row] for row in frame.itertuples(index=False)],
                                 expected)

    def test_deletes_one_row_by_a_parameter(self):
        header, rows = exported(self.path, "Table")
        cursor = self.connection.cursor()
        cursor.execute("DELETE FROM [Table] WHERE ID = ?", 2)
        self.assertEqual(cursor.rowcount, 1)
        self.connection.commit()
        self.assertEqual(exported(self.path, "Table"),
                         (header, [row for row in rows if row[0] != "2"]))
        count = subprocess.run(["mdb-count", self.path, "Table"], check=True,
                               capture_output=True).stdout
        self.assertEqual(count, b"7\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
