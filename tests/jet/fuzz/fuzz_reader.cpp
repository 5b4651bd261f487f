// libFuzzer harness for the Jet/ACE reader: each input is a whole database file. It is opened,
// every row of every table decoded and every index checked against the rows; a JetError is the
// expected end of a bad input, anything else (a crash, a sanitizer report, a hang) is a fault.

#include "jet/database.h"
#include "jet/index_check.h"
#include "jet/table_reader.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace liteaccess::jet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader opens files by name, so the input goes to an anonymous in-memory file.
    const int fd = ::memfd_create("jet-fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    try {
        const Database db("/proc/self/fd/" + std::to_string(fd));
        for (const TableEntry &entry : db.allTables()) {
            try {
                const TableDef table = db.table(entry.name);
                std::vector<Value> cells(table.columns.size());
                TableReader reader(db.file(), table);
                while (reader.next(cells)) { }
                checkIndexes(db.file(), table);
            } catch (const JetError &) {
                // one damaged table does not stop the others
            }
        }
    } catch (const JetError &) { }
    ::close(fd);
    return 0;
}
