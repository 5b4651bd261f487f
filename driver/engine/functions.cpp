/*
 * Adds the Access functions to a connection by running four group registrars in turn.
 */
#include "functions.h"

namespace liteaccess {

void registerAccessFunctions(sqlite3 *db)
{
    functions::registerTextFunctions(db);
    functions::registerDateFunctions(db);
    functions::registerNumberFunctions(db);
    functions::registerFormatFunction(db);
}

} // namespace liteaccess
