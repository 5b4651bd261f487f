// The executable's own path, checked against the running test and against copies of a small
// probe program put in folders that the program must cope with, and the default title.

#include "qstring_printer.h"
#include "rtl/ExecutablePath.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so that the probe runs with the test's own environment, library search
// paths included.
extern char **environ;

namespace {

namespace fs = std::filesystem;

QString fromPath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

TEST(ExecutablePath, NamesTheRunningTest)
{
    // program_invocation_name is argv[0] as CTest started the test.
    const fs::path self = fs::canonical(program_invocation_name);
    const QString directory = rtl::ExecutableDirectory();
    ASSERT_FALSE(directory.isEmpty());
    EXPECT_TRUE(directory.startsWith(u'/')) << directory.toStdString();
    EXPECT_TRUE(directory.endsWith(u'/')) << directory.toStdString();

    const QString joined = directory + fromPath(self.filename());
    EXPECT_EQ(rtl::ExecutableFileName(), joined);
    const fs::path joinedPath = joined.toStdString();
    ASSERT_TRUE(fs::exists(joinedPath)) << joined.toStdString();
    EXPECT_TRUE(fs::equivalent(joinedPath, self));
}

// Runs `program` with no arguments and gives what it printed on standard output.
std::string runAndCapture(const fs::path &program)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string name = program.string();
    char *argv[] = {const_cast<char *>(name.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, name.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    // A read of 0 means that no writing end is left open. The parent's was closed above, as
    // otherwise this loop would wait for ever after the probe exits. After a failed spawn there is
    // no child, so the loop ends at once.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (spawned != 0)
        return "spawn failed";
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code has meaning only after a normal exit, so a probe killed by a signal is caught
    // by the first test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "probe failed: " + output;
    return output;
}

class ExecutablePathCopy : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Links in the temporary folder's path are resolved here because the probe must report the
        // resolved path, which the tests compare letter by letter.
        m_root = fs::canonical(m_dir.path().toStdString());
        // A folder whose path is well over the 260 characters of old Windows buffers, and
        // over the reader's first buffer, with a blank and non-ASCII letters in its names.
        m_folder = m_root;
        // Each pass adds 44 bytes, the slash and the UTF-8 name: a root of 20 bytes takes seven
        // passes, 20 + 7 * 44 = 328. Many folders are needed because file systems commonly limit
        // one name to 255 bytes.
        while (m_folder.string().size() <= 320)
            m_folder /= "Table Viewer B\u00fccher \u2014 a long folder name";
        fs::create_directories(m_folder);
        m_copy = m_folder / "TableView";
        fs::copy_file(RTL_EXE_PROBE, m_copy);
        fs::permissions(m_copy, fs::perms::owner_all, fs::perm_options::add);
    }

    QTemporaryDir m_dir;
    fs::path m_root;
    fs::path m_folder;
    fs::path m_copy;
};

TEST_F(ExecutablePathCopy, LongPathIsReportedWhole)
{
    ASSERT_GT(m_copy.string().size(), 320u);
    // The probe prints two lines, and its folder line ends in a slash that m_folder lacks.
    const std::string expected = m_copy.string() + "\n" + m_folder.string() + "/\n";
    EXPECT_EQ(runAndCapture(m_copy), expected);
}

TEST_F(ExecutablePathCopy, SymbolicLinkResolvesToTheRealFile)
{
    // The link's short path is what the probe gets as argv[0], so a result taken from there would
    // not match.
    const fs::path link = m_root / "link";
    fs::create_symlink(m_copy, link);
    const std::string expected = m_copy.string() + "\n" + m_folder.string() + "/\n";
    EXPECT_EQ(runAndCapture(link), expected);
}

struct TitleCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    QString executableFileName;
    QString expected;
};

class ApplicationTitle : public testing::TestWithParam<TitleCase> { };

TEST_P(ApplicationTitle, FromFileName)
{
    const TitleCase &c = GetParam();
    EXPECT_EQ(rtl::ApplicationTitle(c.executableFileName), c.expected);
}

// The cases pin these steps: drop the folder, cut at the first full stop, keep the first letter
// and lower the rest. /usr/bin/MyApp.Tar.GZ becomes MyApp.Tar.GZ, MyApp, then Myapp. The folder
// goes first, so the stop in Table.Viewer cuts nothing.
const std::vector<TitleCase> &titleCases()
{
    static const std::vector<TitleCase> cases = {
        {"MixedCaseWithExtension", "TableView.exe", "Tableview"},
        {"LowerCaseNoExtension", "tableview", "tableview"},
        {"OnlyAnExtension", ".hidden", ""},
        {"FirstLetterKeepsItsCase", "tABLEVIEW", "tableview"},
        {"FolderDropped", "/opt/Table.Viewer/TableView", "Tableview"},
        {"CutAtFirstFullStop", "/usr/bin/MyApp.Tar.GZ", "Myapp"},
        {"NonAsciiLowered", "/opt/\u00c4PFEL\u00d6.bin", "\u00c4pfel\u00f6"},
        {"NoFileName", "/opt/app/", ""},
        {"Empty", "", ""},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ApplicationTitle, testing::ValuesIn(titleCases()),
                         [](const testing::TestParamInfo<TitleCase> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
