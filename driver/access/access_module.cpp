#include "access/access_module.h"

#include "access/access_collation.h"
#include "access/access_tables.h"
#include "access/columns.h"
#include "access/scan_plan.h"
#include "engine/sql_tokens.h"

#include "jet/database.h"
#include "jet/delete_plan.h"
#include "jet/lock_file.h"
#include "jet/row_delete.h"

#include <new>
#include <utility>

namespace liteaccess::access {

namespace {

using namespace detail;

std::string schemaOf(const jet::Format &format, const jet::TableDef &def,
                     const std::vector<size_t> &readable)
{
    std::string schema = "CREATE TABLE x(";
    for (size_t i = 0; i < readable.size(); ++i) {
        const jet::ColumnDef &column = def.columns[readable[i]];
        schema += (i ? ", " : "") + doubleQuoted(column.name) + " " + declaration(format, column);
        if (textual(column))
            schema += " COLLATE ACCESS";
        if (!nullable(column))
            schema += " NOT NULL";
    }
    return schema + ")";
}

int connect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **error)
{
    auto *module = static_cast<AccessModule *>(aux);
    if (!module->internal() || module->pendingName().empty()) {
        *error = sqlite3_mprintf("The tables of an Access file cannot be declared by hand.");
        return SQLITE_ERROR;
    }
    auto table = std::make_unique<Table>();
    table->module = module;
    table->name = module->pendingName();
    try {
        table->def = std::make_shared<const jet::TableDef>(module->database().table(table->name));
    } catch (const jet::JetError &e) {
        *error = module->keep(e);
        return SQLITE_ERROR;
    }
    table->readable = readableColumns(*table->def);
    if (table->readable.empty()) {
        *error = module->keep(jet::JetError(
            jet::ErrorKind::Unsupported,
            "Table '" + table->name + "' has no column whose values this driver reads."));
        return SQLITE_ERROR;
    }
    const std::string schema
        = schemaOf(module->database().file().format(), *table->def, table->readable);
    if (const int rc = sqlite3_declare_vtab(db, schema.c_str()); rc != SQLITE_OK)
        return rc;
    *out = &table.release()->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab *vtab)
{
    delete &tableOf(vtab);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    const Table &table = tableOf(vtab);
    return guarded(vtab, [&] {
        const ScanPlan plan
            = planScan(table.module->database().file().format(), *table.def, table.readable, info);
        info->idxStr = sqlite3_mprintf("%s", plan.encode().c_str());
        info->needToFreeIdxStr = 1;
        return info->idxStr ? SQLITE_OK : SQLITE_NOMEM;
    });
}

// Deletes one row, with what Access deletes along with it; refuses INSERT and UPDATE.
int update(sqlite3_vtab *vtab, int argc, sqlite3_value **argv, sqlite3_int64 *)
{
    Table &table = tableOf(vtab);
    return guarded(vtab, [&] {
        if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_INTEGER)
            throw jet::JetError(jet::ErrorKind::Unsupported,
                                "Rows cannot be "
                                    + std::string(sqlite3_value_type(argv[0]) == SQLITE_NULL
                                                      ? "inserted into"
                                                      : "changed in")
                                    + " table '" + table.name
                                    + "': this driver only reads Access files and deletes "
                                      "rows from them.");
        jet::Database &database = table.module->database();
        jet::PageFile &file = database.file();
        try {
            // The definition is read again: an earlier delete may have changed it.
            const jet::TableDef def = database.table(table.name);
            // Whether the file can be written (its permissions, other programs' locks) is asked
            // once a transaction, not once a row; the commit checks again under its own lock.
            AccessModule::Transaction &transaction = table.module->transaction();
            std::string refusal;
            if (!transaction.writable)
                refusal = jet::whyNotWritable(file.path());
            transaction.writable = refusal.empty();
            if (refusal.empty())
                refusal = jet::whyNotDeletable(file.format(), def);
            if (!refusal.empty())
                throw jet::JetError(jet::ErrorKind::Unsupported, refusal);
            const jet::RowId row = rowOf(sqlite3_value_int64(argv[0]));
            // SQLite names every row of the statement before it deletes the first, so a row
            // the cascade of another of them took along (a relationship of the table with
            // itself) is deleted already, as asked.
            if (jet::deletedByStagedChange(file, row))
                return SQLITE_OK;
            jet::stageDeletes(file, jet::planDeletes(database, table.name, def, {row}));
            table.def = std::make_shared<const jet::TableDef>(database.table(table.name));
        } catch (const jet::JetError &error) {
            throw jet::JetError(
                error.kind(), "No row of table '" + table.name + "' was deleted. " + error.what());
        }
        return SQLITE_OK;
    });
}

// SQLite's transactions on the file's staged pages: a transaction stages its deletes, its
// commit writes them through the journal in xSync (where a failure can still be reported, and
// the transaction is then rolled back), and a rollback drops them. Savepoints keep the staged
// pages as they were, so that a statement that fails midway takes back only its own deletes.
int begin(sqlite3_vtab *vtab)
{
    AccessModule::Transaction &transaction = tableOf(vtab).module->transaction();
    return guarded(vtab, [&] {
        if (!transaction.change)
            transaction.change.emplace(tableOf(vtab).module->database().file());
        return SQLITE_OK;
    });
}

int sync(sqlite3_vtab *vtab)
{
    jet::PageFile &file = tableOf(vtab).module->database().file();
    return guarded(vtab, [&] {
        if (file.hasStaged())
            file.commitStaged();
        return SQLITE_OK;
    });
}

void endTransaction(sqlite3_vtab *vtab)
{
    AccessModule::Transaction &transaction = tableOf(vtab).module->transaction();
    transaction.savepoints.clear();
    transaction.change.reset();
    transaction.writable = false;
}

int commit(sqlite3_vtab *vtab)
{
    endTransaction(vtab);
    return SQLITE_OK;
}

int rollback(sqlite3_vtab *vtab)
{
    tableOf(vtab).module->database().file().dropStaged();
    endTransaction(vtab);
    return SQLITE_OK;
}

int savepoint(sqlite3_vtab *vtab, int level)
{
    AccessModule::Transaction &transaction = tableOf(vtab).module->transaction();
    const jet::PageFile &file = tableOf(vtab).module->database().file();
    return guarded(vtab, [&] {
        // Every table of the transaction is told; the first word at a level is the one kept.
        while (transaction.savepoints.size() <= size_t(level))
            transaction.savepoints.push_back(file.staged());
        return SQLITE_OK;
    });
}

int release(sqlite3_vtab *vtab, int level)
{
    AccessModule::Transaction &transaction = tableOf(vtab).module->transaction();
    if (transaction.savepoints.size() > size_t(level))
        transaction.savepoints.resize(size_t(level));
    return SQLITE_OK;
}

int rollbackTo(sqlite3_vtab *vtab, int level)
{
    AccessModule::Transaction &transaction = tableOf(vtab).module->transaction();
    jet::PageFile &file = tableOf(vtab).module->database().file();
    return guarded(vtab, [&] {
        if (transaction.savepoints.size() > size_t(level)) {
            file.restoreStaged(transaction.savepoints[size_t(level)]);
            transaction.savepoints.resize(size_t(level) + 1);
        }
        return SQLITE_OK;
    });
}

int rename(sqlite3_vtab *vtab, const char *)
{
    return fail(vtab,
                jet::JetError(jet::ErrorKind::Unsupported,
                              "The tables of an Access file cannot be renamed by this "
                              "driver."));
}

sqlite3_module makeModule()
{
    sqlite3_module module {};
    module.iVersion = 2; // savepoints
    module.xCreate = connect;
    module.xConnect = connect;
    module.xBestIndex = bestIndex;
    module.xDisconnect = disconnect;
    module.xDestroy = disconnect;
    module.xOpen = open;
    module.xClose = close;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = column;
    module.xRowid = rowid;
    module.xUpdate = update;
    module.xBegin = begin;
    module.xSync = sync;
    module.xCommit = commit;
    module.xRollback = rollback;
    module.xRename = rename;
    module.xSavepoint = savepoint;
    module.xRelease = release;
    module.xRollbackTo = rollbackTo;
    return module;
}

const sqlite3_module kModule = makeModule();

// Lets the module declare its tables and every statement read and delete; refuses the
// statements that would change the schema or attach other files, which on an Access file
// would change nothing but the engine's own memory.
int authorize(void *data, int action, const char *, const char *, const char *, const char *)
{
    const auto *module = static_cast<const AccessModule *>(data);
    if (module->internal())
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_DELETE:
    case SQLITE_INSERT: // refused by the table itself, with a message saying so
    case SQLITE_UPDATE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

} // namespace

AccessModule::AccessModule(sqlite3 *db, std::shared_ptr<jet::Database> database) :
    m_db(db), m_database(std::move(database)), m_transaction(std::make_unique<Transaction>())
{
    if (sqlite3_create_module_v2(db, "access", &kModule, this, nullptr) != SQLITE_OK)
        throw std::bad_alloc();
    const jet::Header &header = m_database->file().header();
    registerAccessCollation(
        db, jet::sortOrderFrom(header.format, header.sortOrder, header.sortVersion));
    sqlite3_set_authorizer(db, authorize, this);
}

AccessModule::~AccessModule() = default;

bool AccessModule::declare(const std::string &spelled)
{
    if (m_declared.contains(spelled))
        return false;
    const jet::TableEntry *entry = m_database->findTable(spelled);
    if (!entry)
        return false;
    m_pending = entry->name;
    m_internal = true;
    const std::string sql = "CREATE VIRTUAL TABLE main." + doubleQuoted(spelled) + " USING access";
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    m_internal = false;
    m_pending.clear();
    if (rc != SQLITE_OK) {
        if (m_error)
            throw jet::JetError(*std::exchange(m_error, std::nullopt));
        throw jet::JetError(jet::ErrorKind::Io, sqlite3_errmsg(m_db));
    }
    m_declared.insert(spelled);
    return true;
}

char *AccessModule::keep(const jet::JetError &error)
{
    m_error = error;
    return sqlite3_mprintf("%s", error.what());
}

std::optional<jet::JetError> AccessModule::takeError(const std::string &message)
{
    std::optional<jet::JetError> error = std::exchange(m_error, std::nullopt);
    if (error && message != error->what())
        return std::nullopt;
    return error;
}

} // namespace liteaccess::access
