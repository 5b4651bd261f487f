<?php
// PHP's odbc extension (Debian's php-odbc, ANSI calls: text comes and goes as UTF-8) against our
// driver on a copy of a real Access file: it lists the tables and columns, selects everything,
// by a literal and by a parameter (odbc_prepare describes its parameters), and deletes one row by
// a parameter. MDBTools' mdb-export and mdb-count read the file as an independent oracle, before
// and after the delete.

const DRIVER = 'Microsoft Access Driver (*.mdb, *.accdb)';
// Table "Table" of the file: ID (an AutoNumber primary key) and Unicode (text in many scripts,
// one row with every character from 1 to 255), eight rows.
const FIXTURE = __DIR__ . '/../jet/files/testUnicodeCompV2003.mdb';
// mdb-export's separators: strings that occur nowhere in the table's text.
const COL = '<col>';
const ROW = "<row>\n";

if (getenv('ODBCSYSINI') === false) {
    fwrite(STDERR, "ODBCSYSINI must point at the odbc folder of the build\n");
    exit(1);
}
$folder = sys_get_temp_dir() . '/liteaccess-php-' . bin2hex(random_bytes(6));
mkdir($folder, 0700);
$path = "$folder/test.mdb";
copy(FIXTURE, $path);
register_shutdown_function(function () use ($folder, $path) {
    @unlink($path);
    @rmdir($folder);
});

$passes = 0;
$failures = 0;

// Compares two values, printing both when they differ.
function check(string $name, $expected, $actual): void
{
    global $passes, $failures;
    if ($expected === $actual) {
        $passes++;
        return;
    }
    $failures++;
    echo "FAIL $name\n--- expected\n", var_export($expected, true), "\n--- got\n",
        var_export($actual, true), "\n";
}

// The output of an MDBTools command; stops the test if it fails.
function mdbtools(string ...$command): string
{
    $process = proc_open($command, [1 => ['pipe', 'w']], $pipes);
    $text = stream_get_contents($pipes[1]);
    fclose($pipes[1]);
    if ($process === false || proc_close($process) !== 0) {
        fwrite(STDERR, "$command[0] failed\n");
        exit(1);
    }
    return $text;
}

// The table's rows as mdb-export reads them from the file: [ID, Unicode] each, as text.
function exported(string $path): array
{
    $text = mdbtools('mdb-export', '-H', '-Q', '-d', COL, '-R', ROW, $path, 'Table');
    $lines = explode(ROW, $text);
    array_pop($lines); // after the last row's separator
    return array_map(fn($line) => explode(COL, $line), $lines);
}

// The rows of an executed result, every value as text (as this extension hands them out), or
// the driver's message if it did not execute. A fetch that fails ends the rows, so they differ.
function rows($result, $connection)
{
    if ($result === false)
        return odbc_errormsg($connection);
    $rows = [];
    while (odbc_fetch_into($result, $row))
        $rows[] = $row;
    return $rows;
}

$before = exported($path);
check('rows in the file', 8, count($before));

$connection = odbc_connect('DRIVER={' . DRIVER . "};DBQ=$path", '', '');
if ($connection === false) {
    echo 'connect failed: ', odbc_errormsg(), "\n";
    exit(1);
}

// SQLTables, user tables only; mdb-tables lists the same.
$tables = rows(odbc_tables($connection, null, null, '%', 'TABLE'), $connection);
check('tables', preg_split('/\s+/', mdbtools('mdb-tables', '-1', $path), -1, PREG_SPLIT_NO_EMPTY),
      is_array($tables) ? array_column($tables, 2) : $tables);

// SQLColumns: names and ODBC types (a long integer and Unicode text).
$columns = rows(odbc_columns($connection, null, null, 'Table', '%'), $connection);
check('columns', [['ID', '4'], ['Unicode', '-9']],
      is_array($columns) ? array_map(fn($c) => [$c[3], $c[4]], $columns) : $columns);

// Each statement with its parameters and the rows it must give.
$selects = [
    ['SELECT * FROM [Table]', [], $before],
    ["SELECT ID, Unicode FROM [Table] WHERE Unicode = 'Мир'", [], [['3', 'Мир']]],
    ['SELECT ID, Unicode FROM [Table] WHERE ID = ?', [5], [['5', '漢字仮名交じり文']]],
];
foreach ($selects as [$sql, $parameters, $expected]) {
    $statement = @odbc_prepare($connection, $sql);
    $result = $statement !== false && @odbc_execute($statement, $parameters) ? $statement : false;
    check($sql, $expected, rows($result, $connection));
}

// The delete by a parameter, committed at once (auto-commit): one row, then none.
foreach (['delete' => 1, 'delete again' => 0] as $name => $count) {
    $delete = @odbc_prepare($connection, 'DELETE FROM [Table] WHERE ID = ?');
    $done = $delete !== false && @odbc_execute($delete, [2]);
    check($name, $count, $done ? odbc_num_rows($delete) : odbc_errormsg($connection));
}
odbc_close($connection);

check('rows left', array_values(array_filter($before, fn($row) => $row[0] !== '2')),
      exported($path));
check('mdb-count', "7\n", mdbtools('mdb-count', $path, 'Table'));

echo "$passes passed, $failures failed\n";
exit($failures ? 1 : 0);
