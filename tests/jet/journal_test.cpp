// Writing pages through the journal: a change lands whole, a failure at any step leaves the file
// as it was, a process killed at any step leaves a file that reads back either as before or as
// after once it is opened again, and the file is refused while it is locked or read-only.

#include "jet_files.h"

#include "error.h"
#include "journal.h"
#include "page_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using liteaccess::jet::JetError;
using liteaccess::jet::PageChanges;
using liteaccess::jet::PageFile;

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("journal-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = m_dir / "copy.mdb";
        fs::copy_file(jettest::fixture("delTestV2000.mdb"), m_file);
        m_before = jettest::readAll(m_file);
        // Three pages change, one of them the last page of the file.
        const uint32_t pages = uint32_t(m_before.size() / pageSize);
        for (const uint32_t number : {1u, 5u, pages - 1}) {
            std::vector<uint8_t> page(pageSize, uint8_t(number));
            m_changes[number] = page;
        }
        m_after = m_before;
        for (const auto &[number, bytes] : m_changes)
            std::copy(bytes.begin(), bytes.end(), m_after.begin() + number * pageSize);
    }

    void TearDown() override
    {
        liteaccess::jet::setWriteStepHook(nullptr);
        fs::permissions(m_dir, fs::perms::owner_all);
        fs::remove_all(m_dir);
    }

    void write() { liteaccess::jet::writePages(m_file.string(), pageSize, m_changes); }
    fs::path journal() const { return liteaccess::jet::journalPath(m_file.string()); }

    static constexpr uint32_t pageSize = 4096;
    fs::path m_dir;
    fs::path m_file;
    PageChanges m_changes;
    std::vector<uint8_t> m_before;
    std::vector<uint8_t> m_after;
};

// write the journal, flush it, flush the folder, three pages, flush the file, remove the
// journal, flush the folder
constexpr int kSteps = 3 + 3 + 3;

int g_failAt = 0;

TEST_F(JournalTest, WritesEveryPageAndRemovesTheJournal)
{
    write();
    EXPECT_EQ(jettest::readAll(m_file), m_after);
    EXPECT_FALSE(fs::exists(journal()));
}

// A step that fails puts the file back at once; only the very last step, after the journal is
// gone, cannot undo a change that is already whole.
TEST_F(JournalTest, AFailedStepLeavesTheFileAsItWas)
{
    for (int step = 1; step <= kSteps; ++step) {
        SCOPED_TRACE("failing step " + std::to_string(step));
        jettest::writeAll(m_file, m_before);
        g_failAt = step;
        liteaccess::jet::setWriteStepHook([](int at) { return at == g_failAt; });
        if (step < kSteps) {
            EXPECT_THROW(write(), JetError);
            EXPECT_EQ(jettest::readAll(m_file), m_before);
        } else {
            write();
            EXPECT_EQ(jettest::readAll(m_file), m_after);
        }
        EXPECT_FALSE(fs::exists(journal()));
    }
}

// The writer is killed before each step in turn. Opening the file afterwards rolls back what a
// journal holds: the file is as before, or, once the journal is gone, as after.
TEST_F(JournalTest, AWriterKilledAtAnyStepLeavesTheFileBeforeOrAfter)
{
    for (int step = 1; step <= kSteps + 1; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        jettest::writeAll(m_file, m_before);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_failAt = step;
            liteaccess::jet::setWriteStepHook([](int at) {
                if (at == g_failAt)
                    ::_exit(0);
                return false;
            });
            try {
                write();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        {
            PageFile reopened(m_file.string());
        }
        EXPECT_FALSE(fs::exists(journal()));
        // Until the journal is removed (step kSteps - 1) a crash rolls back.
        EXPECT_EQ(jettest::readAll(m_file), step < kSteps ? m_before : m_after);
    }
}

TEST_F(JournalTest, AJournalCutShortIsRemovedAndTheFileKept)
{
    std::vector<uint8_t> partial = {'L', 'A', 'J', 'R', 'N', 'L', '1', '\n', 0, 16, 0};
    jettest::writeAll(journal(), partial);
    {
        PageFile reopened(m_file.string());
    }
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_EQ(jettest::readAll(m_file), m_before);
}

TEST_F(JournalTest, AFileLockedByAnotherWriterIsRefused)
{
    const int other = ::open(m_file.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    struct flock lock { };
    lock.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
    try {
        write();
        ADD_FAILURE() << "wrote a file another open holds locked";
    } catch (const JetError &error) {
        EXPECT_NE(std::string(error.what()).find("is being changed by another"), std::string::npos)
            << error.what();
    }
    ::close(other);
    EXPECT_EQ(jettest::readAll(m_file), m_before);
    write();
    EXPECT_EQ(jettest::readAll(m_file), m_after);
}

TEST_F(JournalTest, SaysWhyTheFileCannotBeWritten)
{
    using liteaccess::jet::whyNotWritable;
    const std::string path = m_file.string();
    EXPECT_EQ(whyNotWritable(path), "");

    // A lock file that nobody holds locks in is a leftover; one with a live lock is not.
    const fs::path lockFile = liteaccess::jet::lockFilePath(path);
    EXPECT_EQ(lockFile, m_dir / "copy.ldb");
    EXPECT_EQ(liteaccess::jet::lockFilePath("/x/y.AccDb"), "/x/y.laccdb");
    jettest::writeAll(lockFile, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(whyNotWritable(path), "");
    const int holder = ::open(lockFile.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    struct flock lock { };
    lock.l_type = F_RDLCK;
    lock.l_start = 8;
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    EXPECT_NE(whyNotWritable(path).find("is open in another program"), std::string::npos);
    // A change staged before the other program opened the file is not written either.
    EXPECT_THROW(write(), JetError);
    EXPECT_EQ(jettest::readAll(m_file), m_before);
    ::close(holder);
    EXPECT_EQ(whyNotWritable(path), "");

    fs::permissions(m_file, fs::perms::owner_read);
    EXPECT_NE(whyNotWritable(path).find("is read-only"), std::string::npos);
    fs::permissions(m_file, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(whyNotWritable(path).find("folder of the Access file"), std::string::npos);
}

} // namespace
