// Writing pages through the journal: a change lands whole, a failure at any step leaves the file
// as it was, and a process killed at any step, of the write or of the recovery after it, leaves a
// file that reads back either as before or as after once it is opened again. A journal is played
// only when it proves it belongs to the file: anything else under its name refuses the open and
// stays. A commit goes ahead only while the file holds what the change was made from.

#include "jet_files.h"

#include "TestFiles.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "jet/lock_file.h"
#include "jet/page_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using liteaccess::jet::ErrorKind;
using liteaccess::jet::JetError;
using liteaccess::jet::PageChanges;
using liteaccess::jet::PageFile;

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = m_dir.path() / "copy.mdb";
        fs::copy_file(jettest::fixture("delTestV2000.mdb"), m_file);
        m_before = testsupport::fileContents(m_file);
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
        liteaccess::jet::setRecoveryStepHook(nullptr);
    }

    void write() { liteaccess::jet::writePages(m_file.string(), pageSize, m_changes, {}); }
    fs::path journal() const { return liteaccess::jet::journalPath(m_file.string()); }

    // Runs `work` in a child process, which may end itself early, and waits for it.
    static void inChild(const std::function<void()> &work)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                work();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // A writer killed before write step `step`.
    void crashWriterBefore(int step)
    {
        jettest::writeAll(m_file, m_before);
        inChild([&] {
            g_stopAt = step;
            liteaccess::jet::setWriteStepHook([](int at) {
                if (at == g_stopAt)
                    ::_exit(0);
                return false;
            });
            write();
        });
    }

    // Opening the file must be refused for what lies beside it, and change nothing.
    void expectRefused(const std::string &reason)
    {
        const std::vector<uint8_t> file = testsupport::fileContents(m_file);
        struct stat before { };
        const bool there = ::lstat(journal().c_str(), &before) == 0;
        try {
            PageFile reopened(m_file.string());
            ADD_FAILURE() << "opened the file with a journal that " << reason;
        } catch (const JetError &error) {
            EXPECT_EQ(error.kind(), ErrorKind::Corrupt);
            const std::string text = error.what();
            EXPECT_NE(text.find(journal().string()), std::string::npos) << text;
            EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
        EXPECT_EQ(testsupport::fileContents(m_file), file);
        struct stat after { };
        ASSERT_EQ(::lstat(journal().c_str(), &after) == 0, there);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }

    static constexpr uint32_t pageSize = 4096;
    static inline int g_stopAt = 0;
    testsupport::TempDir m_dir;
    fs::path m_file;
    PageChanges m_changes;
    std::vector<uint8_t> m_before;
    std::vector<uint8_t> m_after;
};

// write the journal, flush it, link it in, three pages, flush the file, remove the journal,
// flush the folder
constexpr int kSteps = 3 + 3 + 3;
// The first step after which every page holds its new contents.
constexpr int kAllWritten = 7;

TEST_F(JournalTest, WritesEveryPageAndRemovesTheJournal)
{
    write();
    EXPECT_EQ(testsupport::fileContents(m_file), m_after);
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_EQ(m_dir.listing(), std::vector<std::string> {"copy.mdb"});
}

// A step that fails puts the file back at once; only the very last step, after the journal is
// gone, cannot undo a change that is already whole.
TEST_F(JournalTest, AFailedStepLeavesTheFileAsItWas)
{
    for (int step = 1; step <= kSteps; ++step) {
        SCOPED_TRACE("failing step " + std::to_string(step));
        jettest::writeAll(m_file, m_before);
        g_stopAt = step;
        liteaccess::jet::setWriteStepHook([](int at) { return at == g_stopAt; });
        if (step < kSteps) {
            EXPECT_THROW(write(), JetError);
            EXPECT_EQ(testsupport::fileContents(m_file), m_before);
        } else {
            write();
            EXPECT_EQ(testsupport::fileContents(m_file), m_after);
        }
        EXPECT_EQ(m_dir.listing(), std::vector<std::string> {"copy.mdb"});
    }
}

// The writer is killed before each step in turn. Opening the file afterwards rolls back a change
// that had not written every page, and keeps one that had.
TEST_F(JournalTest, AWriterKilledAtAnyStepLeavesTheFileBeforeOrAfter)
{
    for (int step = 1; step <= kSteps + 1; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        crashWriterBefore(step);
        {
            PageFile reopened(m_file.string());
        }
        EXPECT_EQ(m_dir.listing(), std::vector<std::string> {"copy.mdb"});
        EXPECT_EQ(testsupport::fileContents(m_file), step < kAllWritten ? m_before : m_after);
    }
}

// The recovery itself is killed before each of its steps; the next open finishes it.
TEST_F(JournalTest, ARecoveryKilledAtAnyStepIsFinishedByTheNextOpen)
{
    struct Case {
        int writerStoppedAt;
        int recoverySteps; // pages written back, flush, remove the journal, flush the folder
        bool after;
    };
    for (const Case &c : {Case {6, 3 + 3, false}, Case {8, 2, true}}) {
        for (int step = 1; step <= c.recoverySteps + 1; ++step) {
            SCOPED_TRACE("writer stopped before step " + std::to_string(c.writerStoppedAt)
                         + ", recovery before step " + std::to_string(step));
            crashWriterBefore(c.writerStoppedAt);
            ASSERT_TRUE(fs::exists(journal()));
            inChild([&] {
                g_stopAt = step;
                liteaccess::jet::setRecoveryStepHook([](int at) {
                    if (at == g_stopAt)
                        ::_exit(0);
                    return false;
                });
                PageFile reopened(m_file.string());
            });
            {
                PageFile reopened(m_file.string());
            }
            EXPECT_EQ(m_dir.listing(), std::vector<std::string> {"copy.mdb"});
            EXPECT_EQ(testsupport::fileContents(m_file), c.after ? m_after : m_before);
        }
    }
}

// A crash journal that was damaged afterwards, while the file holds part of its change, cannot
// be trusted to roll it back: the open is refused and both stay as they are.
TEST_F(JournalTest, ADamagedJournalIsKeptAndTheOpenRefused)
{
    crashWriterBefore(6); // two of the three pages written
    const std::vector<uint8_t> whole = testsupport::fileContents(journal());
    std::vector<uint8_t> random(whole.size());
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = uint8_t(i * 7919 >> 3);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases {
        {"empty", {}},
        {"8 bytes", {whole.begin(), whole.begin() + 8}},
        {"16 bytes", {whole.begin(), whole.begin() + 16}},
        {"half", {whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2)}},
        {"one byte short", {whole.begin(), whole.end() - 1}},
        {"random bytes", random},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        jettest::writeAll(journal(), c.bytes);
        expectRefused("is not a sound journal");
    }
    // Put back whole, it settles the change.
    jettest::writeAll(journal(), whole);
    {
        PageFile reopened(m_file.string());
    }
    EXPECT_EQ(testsupport::fileContents(m_file), m_before);
}

// A journal beside the file that another file or another moment left there: a crash journal of
// another Access file, and this file restored from a backup that differs in the journal's pages.
TEST_F(JournalTest, AJournalThatDoesNotBelongIsKeptAndTheOpenRefused)
{
    crashWriterBefore(6);
    const std::vector<uint8_t> ours = testsupport::fileContents(journal());
    const std::vector<uint8_t> halfWritten = testsupport::fileContents(m_file);

    // This file, put back from a backup in which page 5 differs.
    std::vector<uint8_t> backup = m_before;
    backup[5 * pageSize + 100] ^= 0xff;
    jettest::writeAll(m_file, backup);
    expectRefused("does not belong to the file as it is: page 5");

    // A file whose pages all differ, as another file's do.
    std::vector<uint8_t> other = m_before;
    for (size_t i = pageSize; i < other.size(); i += 997)
        other[i] ^= 0x5a;
    jettest::writeAll(m_file, other);
    expectRefused("does not belong to the file as it is");

    // A journal for a file of another size.
    std::vector<uint8_t> grown = halfWritten;
    grown.resize(grown.size() + pageSize);
    jettest::writeAll(m_file, grown);
    expectRefused("was written for a file of");

    jettest::writeAll(m_file, halfWritten);
    EXPECT_EQ(testsupport::fileContents(journal()), ours);
}

// What is not a regular file, is the database itself, or is larger than any journal of the file,
// is never read to its end, played or removed.
TEST_F(JournalTest, WhatCannotBeAJournalIsNeverReadOrRemoved)
{
    ASSERT_EQ(::mkfifo(journal().c_str(), 0644), 0);
    expectRefused("is a pipe");
    fs::remove(journal());

    fs::create_symlink(m_file, journal());
    expectRefused("is a symbolic link");
    fs::remove(journal());

    ASSERT_EQ(::link(m_file.c_str(), journal().c_str()), 0);
    expectRefused("is the database file itself");
    fs::remove(journal());

    fs::create_directory(journal());
    expectRefused("is a folder");
    fs::remove(journal());

    // 8 GB, sparse: refused for its size without being read.
    {
        const int fd = ::open(journal().c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(8) << 30), 0);
        ::close(fd);
    }
    expectRefused("is larger than any journal of this file can be");
    EXPECT_EQ(testsupport::fileContents(m_file), m_before);
}

// An open that meets another process's journal while that process is still committing waits for
// it, and then finds the change whole instead of undoing it.
TEST_F(JournalTest, AnOpenDuringAnotherCommitWaitsAndKeepsIt)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        liteaccess::jet::setWriteStepHook([](int at) {
            if (at == kAllWritten + 1) // every page written, the journal still there
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return false;
        });
        try {
            write();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    while (!fs::exists(journal()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        PageFile reopened(m_file.string());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testsupport::fileContents(m_file), m_after);
    EXPECT_FALSE(fs::exists(journal()));
}

// Two connections stage changes from the same pages; whichever commits second finds the file
// changed and writes nothing.
TEST_F(JournalTest, ASecondCommitFromStalePagesIsRefused)
{
    struct Case {
        const char *name;
        uint32_t firstWrites;
        uint32_t secondReads; // read while making its change
        uint32_t secondWrites;
    };
    for (const Case &c : {Case {"same page", 5, 5, 5}, Case {"a page it read", 7, 7, 9}}) {
        SCOPED_TRACE(c.name);
        jettest::writeAll(m_file, m_before);
        PageFile first(m_file.string());
        PageFile second(m_file.string());
        first.stage(c.firstWrites, std::vector<uint8_t>(pageSize, 0x11));
        {
            const PageFile::Change change(second);
            second.page(c.secondReads);
            second.stage(c.secondWrites, std::vector<uint8_t>(pageSize, 0x22));
        }
        first.commitStaged();
        const std::vector<uint8_t> committed = testsupport::fileContents(m_file);
        try {
            second.commitStaged();
            ADD_FAILURE() << "committed over another connection's change";
        } catch (const JetError &error) {
            EXPECT_EQ(error.kind(), ErrorKind::Conflict);
            EXPECT_NE(std::string(error.what()).find("changed the database file"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(testsupport::fileContents(m_file), committed);
        EXPECT_FALSE(second.hasStaged());
        // Made again from the file as it now is, the change goes through.
        second.stage(c.secondWrites, std::vector<uint8_t>(pageSize, 0x22));
        second.commitStaged();
    }
}

TEST_F(JournalTest, AFileReplacedSinceItWasReadIsNotWritten)
{
    PageFile open(m_file.string());
    open.stage(5, std::vector<uint8_t>(pageSize, 0x33));
    const fs::path replacement = m_dir.path() / "replacement.mdb";
    jettest::writeAll(replacement, m_before);
    fs::rename(replacement, m_file);
    EXPECT_THROW(open.commitStaged(), JetError);
    EXPECT_EQ(testsupport::fileContents(m_file), m_before);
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
    EXPECT_EQ(testsupport::fileContents(m_file), m_before);
    write();
    EXPECT_EQ(testsupport::fileContents(m_file), m_after);
}

TEST_F(JournalTest, SaysWhyTheFileCannotBeWritten)
{
    using liteaccess::jet::whyNotWritable;
    const std::string path = m_file.string();
    EXPECT_EQ(whyNotWritable(path), "");

    // A lock file that nobody holds locks in is a leftover; one with a live lock is not.
    const fs::path lockFile = liteaccess::jet::lockFilePath(path);
    EXPECT_EQ(lockFile, m_dir.path() / "copy.ldb");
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
    EXPECT_EQ(testsupport::fileContents(m_file), m_before);
    ::close(holder);
    EXPECT_EQ(whyNotWritable(path), "");

    fs::permissions(m_file, fs::perms::owner_read);
    EXPECT_NE(whyNotWritable(path).find("is read-only"), std::string::npos);
    fs::permissions(m_file, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(whyNotWritable(path).find("folder of the Access file"), std::string::npos);
    fs::permissions(m_dir.path(), fs::perms::owner_all);
}

} // namespace
