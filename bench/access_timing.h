#pragma once

// What the Access benchmarks share: running MDBTools' mdb-export as the reader to compare with,
// counting the rows it wrote, and timing a read per row.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace accessbench {

// Runs mdb-export on the table and returns the rows of its CSV output (a line break inside a
// quoted value is part of the value), or -1 when it fails. Its process start is part of any
// time taken around it, which matters only for small tables.
inline long long runMdbExport(const std::string &file, const std::string &table)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    std::string program = "mdb-export";
    std::vector<char *> argv = {program.data(), const_cast<char *>(file.c_str()),
                                const_cast<char *>(table.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "mdb-export", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    long long lines = 0;
    bool quoted = false;
    std::vector<char> buffer(1 << 16);
    ssize_t n = 0;
    while (spawned == 0 && (n = read(ends[0], buffer.data(), buffer.size())) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[size_t(i)] == '"')
                quoted = !quoted;
            else if (buffer[size_t(i)] == '\n' && !quoted)
                ++lines;
        }
    }
    close(ends[0]);
    int status = -1;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    return status == 0 && lines > 0 ? lines - 1 : -1; // the first line names the columns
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
