#!/usr/bin/python3
"""pyodbc (a Unicode ODBC client we did not write) against our driver: a select, the primary
key lookup, and the parameterised delete the viewer runs, with its row counts."""

import os
import shutil
import sqlite3
import tempfile
import unittest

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
