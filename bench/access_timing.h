#pragma once

// What the Access benchmarks share: running MDBTools' mdb-export as the reader to compare with,
// and timing a read per row.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace accessbench {

// Runs mdb-export on the table with its output thrown away.
inline void runMdbExport(const std::string &file, const std::string &table)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "mdb-export";
    std::vector<char *> argv = {program.data(), const_cast<char *>(file.c_str()),
                                const_cast<char *>(table.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "mdb-export", &actions, nullptr, argv.data(), environ) == 0) {
        int status;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Seconds per row of `read`, repeated until one run of it takes at least `minimumSeconds`.
template <typename Read> double perRow(Read read, std::size_t rows, double minimumSeconds = 0.2)
{
    using Clock = std::chrono::steady_clock;
    std::size_t repeats = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        read();
        ++repeats;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minimumSeconds);
    return elapsed / double(repeats * std::max<std::size_t>(rows, 1));
}

} // namespace accessbench
