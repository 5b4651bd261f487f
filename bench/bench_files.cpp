/*
 * Prepares input files before anything is timed. largeAccessFile returns a file already in the
 * folder as it stands, or else has the zstd program unpack it there, and warmPageCache reads a
 * file through and discards the data. Neither throws for a missing file: the first returns an
 * empty path, the second just returns.
 */
#include "bench_files.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

std::string largeAccessFile(const std::string &folder, const std::string &name)
{
    namespace fs = std::filesystem;
    const std::string path = fs::absolute(fs::path(folder) / name).lexically_normal().string();
    if (fs::is_regular_file(path))
        return path;
    const std::string packed = std::string(TV_LARGE_ACCESS_FILES) + "/" + name + ".zst";
    if (!fs::is_regular_file(packed)) {
        std::fprintf(stderr, "%s is missing, and so is %s to make it from\n", path.c_str(),
                     packed.c_str());
        return {};
    }
    // Decompressed beside the final name and renamed into place, so that an interrupted run
    // leaves no short file behind.
    const std::string temporary = path + ".part";
    // Passed without a shell, so paths with spaces stay whole. The -f lets zstd overwrite a .part
    // file left by an interrupted run.
    std::vector<std::string> words = {"zstd", "-q", "-d", "-f", packed, "-o", temporary};
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "zstd", nullptr, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    std::error_code error;
    // The rename is tried only after zstd exits with 0; a failed spawn leaves status at -1 and
    // lands here too.
    if (status != 0 || (fs::rename(temporary, path, error), error)) {
        fs::remove(temporary, error);
        std::fprintf(stderr, "cannot decompress %s into %s (is zstd installed?)\n", packed.c_str(),
                     path.c_str());
        return {};
    }
    return path;
}

void warmPageCache(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    std::vector<char> buffer(1 << 20);
    while (read(fd, buffer.data(), buffer.size()) > 0) { }
    close(fd);
}

} // namespace bench
