#pragma once

#include "backend.h"
#include "jet_sql.h"

#include <functional>
#include <memory>
#include <vector>

namespace liteaccess {

namespace jet {
class Database;
}

// Prepares a searched delete on a table of an Access file, `DELETE FROM table WHERE ...` split
// into words, its conditions `column = ?` and `column IS NULL` joined by AND. Running it deletes
// every row whose stored values equal the parameters exactly, with its entries in the table's
// indexes, and the rows that cascading relationships take with it (delete_plan.h), and reports
// how many rows of the table went. The change is staged in the file's pages: it is written
// through the journal at once when `autocommit` says so, else when the transaction is committed. A
// table the driver cannot change safely, a read-only file or one open in another program is refused
// before anything is staged, and a row another row refers to with 23000. Throws 42000 for another
// clause and 42S02 for an unknown table and 42S22 for an unknown column.
std::unique_ptr<PreparedQuery> prepareJetDelete(std::shared_ptr<jet::Database> database,
                                                const std::vector<SqlWord> &words,
                                                std::function<bool()> autocommit);

} // namespace liteaccess
