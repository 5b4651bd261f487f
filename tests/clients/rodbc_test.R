# R's RODBC (Debian's r-cran-rodbc, ANSI calls: text comes and goes as UTF-8) against our driver
# on a copy of a real Access file: it lists the tables and columns, selects everything and by a
# literal, deletes one row by a parameter, and closes the channel without a warning, so that the
# script ends with status 0. MDBTools' mdb-export and mdb-count read the file as an independent
# oracle, before and after the delete.
#
# sqlQuery has no parameters, so there is no select by a parameter here. The delete binds its
# value all the same, through odbcUpdate: RODBC's own prepare-bind-execute call, which sqlUpdate
# and sqlSave run, and which executes any statement with markers once per row of a data frame.
suppressPackageStartupMessages(library(RODBC))

driver <- "Microsoft Access Driver (*.mdb, *.accdb)"
# Table "Table" of the file: ID (an AutoNumber primary key) and Unicode (text in many scripts,
# one row with every character from 1 to 255), eight rows.
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", args[grep("^--file=", args)])))
fixture <- file.path(here, "..", "jet", "files", "testUnicodeCompV2003.mdb")
# mdb-export's separators: strings that occur nowhere in the table's text.
col <- "<col>"
row <- "<row>\n"

if (Sys.getenv("ODBCSYSINI") == "") stop("ODBCSYSINI must point at the odbc folder of the build")
folder <- tempfile("liteaccess-r-")
dir.create(folder)
path <- file.path(folder, "test.mdb")
stopifnot(file.copy(fixture, path))

passes <- 0
failures <- 0

# Compares two values, printing both when they differ.
check <- function(name, expected, actual) {
    if (identical(expected, actual)) {
        passes <<- passes + 1
    } else {
        failures <<- failures + 1
        cat("FAIL", name, "\n", paste(all.equal(expected, actual), collapse = "\n"),
            "\n--- expected\n")
        str(expected)
        cat("--- got\n")
        str(actual)
    }
}

# The output of an MDBTools command, as one string, byte for byte (reading it as lines would
# take a carriage return for a line's end).
mdbtools <- function(command, ...) {
    out <- file.path(folder, "mdbtools.out")
    stopifnot(system2(command, shQuote(c(...)), stdout = out) == 0)
    text <- readChar(out, file.size(out), useBytes = TRUE)
    Encoding(text) <- "UTF-8"
    text
}

# The table's rows as mdb-export reads them from the file: a data frame of ID and Unicode.
exported <- function() {
    text <- mdbtools("mdb-export", "-H", "-Q", "-d", col, "-R", row, path, "Table")
    fields <- strsplit(strsplit(text, row, fixed = TRUE)[[1]], col, fixed = TRUE)
    fields <- fields[lengths(fields) == 2]
    data.frame(ID = as.integer(sapply(fields, `[`, 1)), Unicode = sapply(fields, `[`, 2))
}

# A query's rows with plain row names, as text marked UTF-8, or the driver's message.
rows <- function(result) {
    if (!is.data.frame(result)) return(paste(result, collapse = " "))
    rownames(result) <- NULL
    result[] <- lapply(result, function(v) if (is.character(v)) enc2utf8(v) else v)
    result
}

before <- exported()
check("rows in the file", 8L, nrow(before))

channel <- odbcDriverConnect(sprintf("DRIVER={%s};DBQ=%s", driver, path), DBMSencoding = "UTF-8")
stopifnot(inherits(channel, "RODBC"))

# SQLTables, user tables only; mdb-tables lists the same.
tables <- sqlTables(channel, tableType = "TABLE")
check("tables", strsplit(trimws(mdbtools("mdb-tables", "-1", path)), "\n")[[1]],
      if (is.data.frame(tables)) tables$TABLE_NAME else tables)

# SQLColumns: names and ODBC types (a long integer and Unicode text).
columns <- sqlColumns(channel, "Table")
check("columns", data.frame(COLUMN_NAME = c("ID", "Unicode"), DATA_TYPE = c(4L, -9L)),
      if (is.data.frame(columns)) columns[c("COLUMN_NAME", "DATA_TYPE")] else columns)

# Each statement with the rows it must give.
selects <- list(
    list("SELECT * FROM [Table]", before),
    list("SELECT ID, Unicode FROM [Table] WHERE Unicode = 'Мир'",
         data.frame(ID = 3L, Unicode = "Мир")))
for (case in selects) {
    check(case[[1]], case[[2]], rows(sqlQuery(channel, case[[1]], as.is = TRUE)))
}

# The delete with its value bound, committed at once (auto-commit). odbcUpdate takes the
# marker's column as a row of sqlColumns (name, type, size, digits) and returns 1 on success.
key <- sqlColumns(channel, "Table")[1, c(4L, 5L, 7L, 9L)]
deleted <- RODBC:::odbcUpdate(channel, "DELETE FROM [Table] WHERE ID = ?",
                              data.frame(ID = 2L), key)
check("delete", 1L, if (deleted == 1L) deleted else odbcGetErrMsg(channel))

# odbcClose warns, rather than fails, when the driver refuses the disconnect.
closing <- tryCatch({
    odbcClose(channel)
    "closed"
}, warning = function(w) conditionMessage(w))
check("close", "closed", closing)

check("rows left", rows(before[before$ID != 2L, ]), rows(exported()))
check("mdb-count", "7\n", mdbtools("mdb-count", path, "Table"))
unlink(folder, recursive = TRUE)

cat(passes, "passed,", failures, "failed\n")
quit(status = if (failures == 0) 0 else 1)
