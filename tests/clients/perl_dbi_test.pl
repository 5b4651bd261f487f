#!/usr/bin/perl
# Perl's DBI with DBD::ODBC (Debian's libdbd-odbc-perl, built for the ANSI calls, so text comes
# and goes as UTF-8 bytes) against our driver on a copy of a real Access file: it lists the
# tables and columns, selects everything, by a literal and by a parameter, and deletes one row by
# a parameter. MDBTools' mdb-export and mdb-count read the file as an independent oracle, before
# and after the delete.
use strict;
use warnings;
use utf8;

use DBI;
use Data::Dumper;
use Encode qw(decode encode);
use File::Copy qw(copy);
use File::Spec;
use File::Temp qw(tempdir);
use FindBin;

binmode STDOUT, ':encoding(UTF-8)';
$Data::Dumper::Useqq = 1;
$Data::Dumper::Terse = 1;
$Data::Dumper::Indent = 0;

my $driver = 'Microsoft Access Driver (*.mdb, *.accdb)';
# Table "Table" of the file: ID (an AutoNumber primary key) and Unicode (text in many scripts,
# one row with every character from 1 to 255), eight rows.
my $fixture = File::Spec->catfile($FindBin::Bin, '..', 'jet', 'files', 'testUnicodeCompV2003.mdb');
# mdb-export's separators: strings that occur nowhere in the table's text.
my ($col, $row) = ('<col>', "<row>\n");

die "ODBCSYSINI must point at the odbc folder of the build\n" unless $ENV{ODBCSYSINI};
my $folder = tempdir('liteaccess-perl-XXXXXX', TMPDIR => 1, CLEANUP => 1);
my $path = File::Spec->catfile($folder, 'test.mdb');
copy($fixture, $path) or die "cannot copy $fixture: $!\n";

my ($passes, $failures) = (0, 0);

# check(NAME, EXPECTED, ACTUAL): compares two structures, printing both when they differ.
sub check {
    my ($name, $expected, $actual) = @_;
    my ($want, $got) = (Dumper($expected), Dumper($actual));
    if ($want eq $got) {
        $passes++;
    } else {
        $failures++;
        print "FAIL $name\n--- expected\n$want\n--- got\n$got\n";
    }
}

# The output of an MDBTools command, decoded; dies if the command fails.
sub mdbtools {
    open(my $pipe, '-|', @_) or die "cannot run $_[0]: $!\n";
    local $/;
    my $text = <$pipe>;
    close($pipe) or die "$_[0] failed\n";
    return decode('UTF-8', $text);
}

# The table's rows as mdb-export reads them from the file: [ID, Unicode] each.
sub exported {
    my $text = mdbtools('mdb-export', '-H', '-Q', '-d', $col, '-R', $row, $path, 'Table');
    return [map { [split /\Q$col\E/, $_, -1] } split /\Q$row\E/, $text];
}

my @before = @{exported()};
check('rows in the file', 8, scalar @before);

my $dbh = DBI->connect("dbi:ODBC:DRIVER={$driver};DBQ=$path", '', '',
                       {RaiseError => 0, PrintError => 0, AutoCommit => 1});
die "connect failed: $DBI::errstr\n" unless $dbh;

# SQLTables, user tables only; mdb-tables lists the same.
my $tables = $dbh->table_info(undef, undef, '%', 'TABLE');
check('tables', [split ' ', mdbtools('mdb-tables', '-1', $path)],
      $tables ? [map { $_->[2] } @{$tables->fetchall_arrayref}] : $DBI::errstr);

# SQLColumns: names and ODBC types (a long integer and Unicode text).
my $columns = $dbh->column_info(undef, undef, 'Table', '%');
check('columns', [['ID', 4], ['Unicode', -9]],
      $columns ? [map { [$_->{COLUMN_NAME}, $_->{DATA_TYPE}] }
                  @{$columns->fetchall_arrayref({})}]
               : $DBI::errstr);

# Each statement with its parameters and the rows it must give.
my @selects = (
    ['SELECT * FROM [Table]', [], \@before],
    ["SELECT ID, Unicode FROM [Table] WHERE Unicode = 'Мир'", [], [[3, 'Мир']]],
    ['SELECT ID, Unicode FROM [Table] WHERE ID = ?', [5], [[5, '漢字仮名交じり文']]],
);
for my $case (@selects) {
    my ($sql, $parameters, $expected) = @$case;
    my $rows = $dbh->selectall_arrayref(encode('UTF-8', $sql), undef, @$parameters);
    check($sql, $expected,
          $DBI::err ? $DBI::errstr : [map { [map { decode('UTF-8', $_) } @$_] } @$rows]);
}

# The delete by a parameter, committed at once (AutoCommit): one row, then none.
check('delete', 1, $dbh->do('DELETE FROM [Table] WHERE ID = ?', undef, 2) // $DBI::errstr);
check('delete again', '0E0', $dbh->do('DELETE FROM [Table] WHERE ID = ?', undef, 2)
                                 // $DBI::errstr);
check('disconnect', 1, $dbh->disconnect ? 1 : $DBI::errstr);

check('rows left', [grep { $_->[0] != 2 } @before], exported());
check('mdb-count', "7\n", mdbtools('mdb-count', $path, 'Table'));

print "$passes passed, $failures failed\n";
exit($failures ? 1 : 0);
