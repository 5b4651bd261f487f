#pragma once

// The ODBC headers of unixODBC, included in one place so every file sees the same definitions.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
