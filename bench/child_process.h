/*
 * Isolates one measurement in a forked process and brings its result back as raw bytes over a
 * pipe. The parent reads until it has a whole Result or the pipe ends, then reaps the child.
 * Result must therefore be trivially copyable and have a char array named error, where failures
 * are reported.
 */
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// Runs `work` in a child process and returns what it produced. A child that dies (a crash in
// the driver, say) becomes an error text instead of taking the benchmark down with it.
template <typename Result, typename Work> Result inChildProcess(Work work)
{
    static_assert(std::is_trivially_copyable_v<Result>);
    Result result {};
    int pipeEnds[2];
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    if (pipe(pipeEnds) != 0) {
        std::snprintf(result.error, sizeof result.error, "pipe: %s", std::strerror(errno));
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const Result produced = work();
        const auto *bytes = reinterpret_cast<const char *>(&produced);
        size_t written = 0;
        while (written < sizeof produced) {
            const ssize_t n = write(pipeEnds[1], bytes + written, sizeof produced - written);
            if (n <= 0)
                _exit(1);
            written += static_cast<size_t>(n);
        }
        _exit(0);
    }
    // While the parent held this end open, a child that died early would never produce an end of
    // file, and the read below would hang.
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        std::snprintf(result.error, sizeof result.error, "fork: %s", std::strerror(errno));
        return result;
    }
    auto *bytes = reinterpret_cast<char *>(&result);
    size_t received = 0;
    while (received < sizeof result) {
        const ssize_t n = read(pipeEnds[0], bytes + received, sizeof result - received);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received += static_cast<size_t>(n);
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after reading, since a child whose result exceeds the pipe's capacity cannot
    // exit until it is drained.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (received != sizeof result) {
        // Drops a partly received result, so no half-filled fields accompany the error text.
        result = Result {};
        if (WIFSIGNALED(status))
            std::snprintf(result.error, sizeof result.error,
                          "the measuring process was killed by signal %d (%s)", WTERMSIG(status),
                          strsignal(WTERMSIG(status)));
        else
            std::snprintf(result.error, sizeof result.error,
                          "the measuring process ended without a result (status %d)",
                          WEXITSTATUS(status));
    }
    return result;
}

} // namespace bench
