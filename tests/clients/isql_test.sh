#!/usr/bin/env bash
# unixODBC's own command-line clients against our driver: isql (ANSI calls) and iusql
# (Unicode calls). Both read a data source from a temporary odbc.ini; the driver comes from
# ODBCSYSINI, which CTest points at the build's odbc folder.
#
# isql cannot bind parameters and has no primary-key command, so the key lookup uses its
# `help <table>` command (SQLColumns) and a SELECT by key, and the delete is a literal one whose
# row count isql prints.
set -euo pipefail

: "${ODBCSYSINI:?ODBCSYSINI must point at the odbc folder of the build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

db="$work/test.db"
sqlite3 "$db" <<'SQL'
CREATE TABLE test(id LONG PRIMARY KEY, name TEXT(50), paid CURRENCY);
INSERT INTO test VALUES(1, 'Anna', 12.5), (2, 'Иван', 3), (3, 'Carl', NULL),
                       (4, 'Dora', 0.25), (5, 'Emil', 100);
SQL

cat > "$work/odbc.ini" <<INI
[LiteTest]
Driver=Microsoft Access Driver (*.mdb, *.accdb)
DBQ=$db
INI
export ODBCINI="$work/odbc.ini"

failures=0
passes=0
# check NAME EXPECTED ACTUAL
check() {
    if [ "$2" == "$3" ]; then
        passes=$((passes + 1))
    else
        failures=$((failures + 1))
        printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fi
}

# Runs statements in batch mode with '|' between columns; prints only the result lines.
run_isql() {
    local client=$1 input=$2
    printf '%s\n' "$input" | "$client" -b -d'|' LiteTest 2>&1
}

# Runs a statement that returns no rows; isql then prints its row count (but not with -d).
row_count() {
    local client=$1 input=$2
    printf '%s\n' "$input" | "$client" -b LiteTest 2>&1 | grep SQLRowCount || true
}

check "isql select" \
"1|Anna|12.5000
2|Иван|3.0000
3|Carl|
4|Dora|0.2500
5|Emil|100.0000" \
    "$(run_isql isql 'SELECT id, name, paid FROM test ORDER BY id')"
check "isql key lookup" "Иван" "$(run_isql isql 'SELECT name FROM test WHERE id = 2')"

# iusql reads text through the UTF-16 calls but prints each UTF-16 unit as one byte, so its
# checks keep to Latin text.
check "iusql select" \
"1|Anna|12.5000
3|Carl|
4|Dora|0.2500
5|Emil|100.0000" \
    "$(run_isql iusql 'SELECT id, name, paid FROM test WHERE id <> 2 ORDER BY id')"
check "iusql key lookup" "Dora" "$(run_isql iusql 'SELECT name FROM test WHERE id = 4')"

for client in isql iusql; do

    # Columns of the table (SQLColumns); column 4 is COLUMN_NAME, column 5 DATA_TYPE.
    check "$client help test" \
"id|4
name|-9
paid|2" \
        "$(run_isql "$client" 'help test' | awk -F'|' 'NF > 5 { print $4 "|" $5 }')"
done

# A DELETE prints its row count; the second time nothing matches.
check "isql delete" "SQLRowCount returns 1" "$(row_count isql 'DELETE FROM test WHERE id = 5')"
check "isql delete again" "SQLRowCount returns 0" \
    "$(row_count isql 'DELETE FROM test WHERE id = 5')"
check "iusql delete" "SQLRowCount returns 1" "$(row_count iusql 'DELETE FROM test WHERE id = 4')"
check "rows left" "1,2,3" "$(sqlite3 "$db" 'SELECT group_concat(id) FROM test')"

# A connection string instead of a data source (-k: SQLDriverConnect).
driver="DRIVER={Microsoft Access Driver (*.mdb, *.accdb)}"
check "isql -k" "3" "$(printf 'SELECT COUNT(*) FROM test\n' |
    isql -b -d'|' -k "$driver;DBQ=$db;ExtendedAnsiSQL=1" 2>&1)"

# A missing file: isql reports the driver's message and fails.
missing_out=$(printf 'SELECT 1\n' | isql -b -v -k "$driver;DBQ=$work/missing.accdb" 2>&1 || true)
check "missing file message" "yes" \
    "$(grep -q "\[LiteAccess\] The database file '$work/missing.accdb' does not exist." \
        <<<"$missing_out" && echo yes || echo "no: $missing_out")"
check "missing file not created" "no" "$([ -e "$work/missing.accdb" ] && echo yes || echo no)"

# A real Access file, read-only: its rows, its columns, and a refused UPDATE that leaves it as
# it was.
accdb="$work/test.accdb"
cp "$(dirname "$0")/../jet/files/testV2010.accdb" "$accdb"
accdb_before=$(sha256sum < "$accdb")
access_isql() {
    printf '%s\n' "$1" | isql -b -v -d'|' -k "$driver;DBQ=$accdb" 2>&1
}
check "access select" \
"a|b|0|0|0|0|1981-12-12 00:00:00|0.0000|0
abcdefg|hijklmnop|2|222|333333333|444.555|1974-09-21 00:00:00|3.5000|1" \
    "$(access_isql 'select * from [Table1]')"
# isql asks for ODBC 2, which calls a timestamp 11.
check "access help" "A|-9
B|-9
C|-6
D|5
E|4
F|8
G|11
H|2
I|-7" "$(access_isql 'help Table1' | awk -F'|' 'NF > 5 { print $4 "|" $5 }')"
check "access update refused" "can only have rows deleted" \
    "$(access_isql "UPDATE Table1 SET A = 'x'" | grep -o 'can only have rows deleted')"
check "access file unchanged" "$accdb_before" "$(sha256sum < "$accdb")"

# A copy of another real Access file: table "Table" with ID (an AutoNumber primary key) and
# Unicode (text in many scripts; row 8 holds every character from 1 to 255), eight rows. MDBTools
# reads the file as an independent oracle.
mdb="$work/unicode.mdb"
cp "$(dirname "$0")/../jet/files/testUnicodeCompV2003.mdb" "$mdb"
unicode_isql() {
    printf '%s\n' "$1" | isql -b -v -d'|' -k "$driver;DBQ=$mdb" 2>&1
}
# The user tables of `help` (SQLTables), as mdb-tables lists them.
check "unicode tables" "$(mdb-tables -1 "$mdb")" \
    "$(unicode_isql 'help' | awk -F'|' '$4 == "TABLE" { print $3 }')"
check "unicode help" "ID|4
Unicode|-9" "$(unicode_isql 'help Table' | awk -F'|' 'NF > 5 { print $4 "|" $5 }')"
# isql prints at most 300 bytes of a value, its last three as "...", so row 8 shows cut short.
shown=$(unicode_isql 'SELECT * FROM [Table]')
exported=$(mdb-export -H -Q -d '|' "$mdb" Table)
check "unicode select *" "$(LC_ALL=C; printf '%s...' "${exported:0:${#shown}-3}")" "$shown"
check "unicode select by a literal" "3|Мир" \
    "$(unicode_isql "SELECT ID, Unicode FROM [Table] WHERE Unicode = 'Мир'")"
# isql cannot bind a parameter, so its delete names the key as a literal.
check "unicode delete" "SQLRowCount returns 1" \
    "$(printf 'DELETE FROM [Table] WHERE ID = 2\n' | isql -b -k "$driver;DBQ=$mdb" 2>&1 |
        grep SQLRowCount || true)"
check "unicode rows left" "$(grep -v '^2|' <<<"$exported")" \
    "$(mdb-export -H -Q -d '|' "$mdb" Table)"
check "unicode mdb-count" "7" "$(mdb-count "$mdb" Table)"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
