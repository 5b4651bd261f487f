// Opening files: versions from the header, and the files the reader must refuse.

#include "jet_files.h"

#include <TestFiles.h>
#include <gtest/gtest.h>

#include "jet/text.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace liteaccess::jet;
using jettest::fixture;

namespace {

constexpr size_t versionOffset = 0x14;
constexpr size_t encodingKeyOffset = 0x3e;
constexpr size_t passwordOffset = 0x42;
constexpr size_t maskedOffset = 0x18;
constexpr size_t creationDateOffset = 0x72;

// A copy of a test file changed by `patch`, in a temporary folder.
class PatchedFile {
public:
    PatchedFile(const std::string &name, const std::function<void(std::vector<uint8_t> &)> &patch)
    {
        std::vector<uint8_t> bytes = testsupport::fileContents(fixture(name));
        patch(bytes);
        m_path = (m_dir.path() / name).string();
        jettest::writeAll(m_path, bytes);
    }
    const std::string &path() const { return m_path; }

private:
    testsupport::TempDir m_dir;
    std::string m_path;
};

// The JetError that opening `path` with `password` throws; fails the test when it opens.
JetError openError(const std::string &path, const std::string &password = {})
{
    try {
        Database db(path, password);
    } catch (const JetError &error) {
        return error;
    }
    ADD_FAILURE() << path << " opened";
    return JetError(ErrorKind::Io, "");
}

TEST(HeaderTest, VersionsComeFromTheHeader)
{
    const std::vector<std::pair<const char *, Version>> cases = {
        {"testV1997.mdb", Version::Jet3},
        {"fixedNumericTestV2000.mdb", Version::Jet4},
        {"testUnicodeCompV2003.mdb", Version::Jet4},
        {"oldDatesV2007.accdb", Version::Ace12},
        {"testV2010.accdb", Version::Ace14},
    };
    for (const auto &[file, version] : cases) {
        const Database db(fixture(file).string());
        EXPECT_EQ(db.version(), version) << file;
        EXPECT_EQ(db.file().pageSize(), version == Version::Jet3 ? 2048u : 4096u) << file;
    }
}

// Later ACE versions keep the ACE 14 page layout; only the version code differs.
TEST(HeaderTest, LaterAceVersionsRead)
{
    const std::vector<std::pair<uint8_t, Version>> cases
        = {{4, Version::Ace15}, {5, Version::Ace16}, {6, Version::Ace17}};
    for (const auto &[code, version] : cases) {
        const PatchedFile file("testV2010.accdb", [code](std::vector<uint8_t> &bytes) {
            bytes[versionOffset] = code;
        });
        const Database db(file.path());
        EXPECT_EQ(db.version(), version);
        EXPECT_EQ(jettest::readRows(db, "Table1").size(), 2u);
    }
}

TEST(HeaderTest, MaskedFieldsDecode)
{
    const Database jet3(fixture("testV1997.mdb").string());
    EXPECT_EQ(jet3.file().header().codePage, 1252);
    EXPECT_EQ(jet3.file().header().sortOrder, 1033);
    const Database ace(fixture("testV2010.accdb").string());
    EXPECT_EQ(ace.file().header().sortOrder, 1033);
}

// The header mask is RC4 under a fixed key; its first keystream bytes are known.
TEST(HeaderTest, HeaderMaskIsRc4)
{
    const uint8_t key[] = {0xc7, 0xda, 0x39, 0x6b};
    uint8_t stream[6] = {};
    rc4(key, sizeof key, stream, sizeof stream);
    EXPECT_EQ(std::vector<uint8_t>(stream, stream + 6),
              (std::vector<uint8_t> {0xb5, 0x6f, 0x03, 0x62, 0x61, 0x08}));
}

struct Refusal {
    const char *file;
    size_t offset;
    uint8_t flip;
    ErrorKind kind;
    const char *words;
};

// Flipping bits inside the masked region flips the same bits of the decoded field.
TEST(HeaderTest, RefusesWhatItCannotRead)
{
    const Refusal cases[] = {
        {"testV2010.accdb", encodingKeyOffset, 0x01, ErrorKind::Unsupported, "encrypted"},
        {"testV1997.mdb", encodingKeyOffset + 2, 0x40, ErrorKind::Unsupported, "encrypted"},
        {"testV2010.accdb", passwordOffset + 3, 0x55, ErrorKind::Denied, "password"},
        {"fixedNumericTestV2000.mdb", passwordOffset, 0x61, ErrorKind::Denied, "password"},
        {"testV1997.mdb", passwordOffset + 19, 0x61, ErrorKind::Denied, "password"},
        {"testV2010.accdb", versionOffset, 0x07 ^ 0x03, ErrorKind::Unsupported, "newer"},
        {"testV2010.accdb", 0, 0x01, ErrorKind::Corrupt, "not a Microsoft Access database"},
        {"testV2010.accdb", 9, 0x20, ErrorKind::Corrupt, "not a Microsoft Access database"},
    };
    for (const Refusal &refusal : cases) {
        const PatchedFile file(refusal.file, [&](std::vector<uint8_t> &bytes) {
            bytes[refusal.offset] ^= refusal.flip;
        });
        const JetError error = openError(file.path());
        EXPECT_EQ(error.kind(), refusal.kind) << refusal.file << " @" << refusal.offset;
        EXPECT_NE(std::string(error.what()).find(refusal.words), std::string::npos) << error.what();
    }
}

// The password field as Access writes it: the characters (UTF-16 from Jet 4 on, bytes of the
// code page in Jet 3) padded with zeros, masked in Jet 4 and ACE by the whole days of the
// creation date, and masked again with the rest of the header's region.
std::vector<uint8_t> withPassword(std::vector<uint8_t> bytes, const std::u16string &password)
{
    const bool jet3 = bytes[versionOffset] == 0;
    const uint8_t key[] = {0xc7, 0xda, 0x39, 0x6b};
    const size_t masked = jet3 ? 126 : 128;
    rc4(key, sizeof key, bytes.data() + maskedOffset, masked);
    std::vector<uint8_t> field(jet3 ? 20 : 40);
    for (size_t i = 0; i < password.size(); ++i) {
        if (jet3) {
            field.at(i) = uint8_t(windows1252Byte(password[i]));
        } else {
            field.at(2 * i) = uint8_t(password[i]);
            field.at(2 * i + 1) = uint8_t(password[i] >> 8);
        }
    }
    if (!jet3) {
        double date = 0;
        std::memcpy(&date, bytes.data() + creationDateOffset, sizeof date);
        const auto days = uint32_t(int32_t(date));
        for (size_t i = 0; i < field.size(); ++i)
            field[i] ^= uint8_t(days >> (8 * (i % 4)));
    }
    std::copy(field.begin(), field.end(), bytes.begin() + passwordOffset);
    rc4(key, sizeof key, bytes.data() + maskedOffset, masked);
    return bytes;
}

// A database password is a check, not encryption: given exactly, the file opens and reads; not
// given, or given otherwise (even in another case), the file is refused before anything of it
// is read.
TEST(HeaderTest, DatabasePasswordsAreCheckedAsAccessStoresThem)
{
    // The fixture's password field is what Access wrote; the copies below are made the same way.
    const std::vector<uint8_t> real = testsupport::fileContents(fixture("V2003_with-password.mdb"));
    EXPECT_EQ(withPassword(withPassword(real, u""), u"password"), real);

    struct Case {
        const char *file;
        std::u16string stored; // written into a copy; empty to use the file as it is
        std::string password;
        const char *table;
    };
    const Case cases[] = {
        {"V2003_with-password.mdb", u"", "password", "Table1"},
        {"testV1997.mdb", u"Clé €", "Clé €", "Table1"}, // Windows-1252 bytes
        {"fixedNumericTestV2000.mdb", u"Größe€0123456789abcd", "Größe€0123456789abcd", "test"},
        {"testV2010.accdb", u"xy", "xy", "Table1"},
    };
    for (const Case &c : cases) {
        const PatchedFile file(c.file, [&](std::vector<uint8_t> &bytes) {
            if (!c.stored.empty())
                bytes = withPassword(std::move(bytes), c.stored);
        });
        {
            const Database db(file.path(), c.password);
            EXPECT_EQ(db.file().header().password, c.password) << c.file;
            EXPECT_FALSE(jettest::readRows(db, c.table).empty()) << c.file;
        }
        const JetError none = openError(file.path());
        EXPECT_EQ(none.kind(), ErrorKind::Denied) << c.file;
        EXPECT_STREQ(none.what(), "The database is protected by a password, and none was given.");
        std::string otherCase = c.password;
        otherCase[0] = char(std::toupper(static_cast<unsigned char>(otherCase[0])));
        if (otherCase == c.password)
            otherCase[0] = char(std::tolower(static_cast<unsigned char>(otherCase[0])));
        for (const std::string &wrong : {otherCase, c.password + "x", c.password.substr(1)}) {
            const JetError error = openError(file.path(), wrong);
            EXPECT_EQ(error.kind(), ErrorKind::Denied) << c.file << " " << wrong;
            EXPECT_STREQ(error.what(), "The password given is not the database's password.");
        }
    }
    // A password given for a file without one is not needed, and does no harm.
    const Database open(fixture("testV2010.accdb").string(), "password");
    EXPECT_FALSE(open.file().header().password);
}

// A header that is zeroed or overwritten is damage, whatever its masked fields then seem to
// say about encryption or a password; only a sound header is refused as encrypted.
TEST(HeaderTest, DamagedHeadersAreNotReportedAsEncrypted)
{
    struct Case {
        const char *what;
        const char *file;
        size_t from; // bytes from here to the end of the first page are overwritten
        bool random; // with random bytes, else with zeros
    };
    const Case cases[] = {
        {"ACE, zeroed after the signature", "testV2010.accdb", 0x18, false},
        {"Jet 4, zeroed after the version", "fixedNumericTestV2000.mdb", 0x15, false},
        {"Jet 3, zeroed after the signature", "testV1997.mdb", 0x18, false},
        {"ACE, random after the signature", "testV2010.accdb", 0x18, true},
        {"Jet 3, random after the signature", "testV1997.mdb", 0x18, true},
        {"ACE, whole first page zeroed", "testV2010.accdb", 0, false},
        {"Jet 4, whole first page random", "fixedNumericTestV2000.mdb", 0, true},
    };
    std::mt19937 random(7);
    for (const Case &c : cases) {
        const PatchedFile file(c.file, [&](std::vector<uint8_t> &bytes) {
            const size_t pageEnd = bytes[0x14] == 0 ? 2048 : 4096;
            for (size_t i = c.from; i < pageEnd; ++i)
                bytes[i] = c.random ? uint8_t(random()) : 0;
        });
        const JetError error = openError(file.path());
        const std::string message = error.what();
        EXPECT_EQ(error.kind(), ErrorKind::Corrupt) << c.what << ": " << message;
        EXPECT_NE(message.find("not a Microsoft Access database"), std::string::npos)
            << c.what << ": " << message;
        EXPECT_EQ(message.find("encrypted"), std::string::npos) << c.what << ": " << message;
    }
}

TEST(HeaderTest, RefusesFilesThatAreNotDatabases)
{
    testsupport::TempDir dir;
    const auto text = dir.path() / "notes.mdb";
    jettest::writeAll(text, std::vector<uint8_t>(5000, 'x'));
    const auto empty = dir.path() / "empty.accdb";
    jettest::writeAll(empty, {});
    const auto msisam = PatchedFile("testV2010.accdb", [](std::vector<uint8_t> &bytes) {
        std::copy_n("MSISAM Database", 15, bytes.begin() + 4);
    });

    EXPECT_EQ(openError(text.string()).kind(), ErrorKind::Corrupt);
    EXPECT_EQ(openError(empty.string()).kind(), ErrorKind::Corrupt);
    EXPECT_EQ(openError((dir.path() / "missing.mdb").string()).kind(), ErrorKind::Io);
    EXPECT_EQ(openError(dir.path().string()).kind(), ErrorKind::Io);
    EXPECT_NE(std::string(openError(msisam.path()).what()).find("MSISAM"), std::string::npos);
}

// Another program (here a child process) can still take a write lock on the file while it is
// open for reading, and a read-only file opens.
TEST(HeaderTest, OpensWithoutLockingAndReadOnly)
{
    const PatchedFile file("testV2010.accdb", [](std::vector<uint8_t> &) {});
    const std::vector<uint8_t> before = testsupport::fileContents(file.path());
    const Database db(file.path());
    EXPECT_EQ(jettest::readRows(db, "Table1").size(), 2u);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(file.path().c_str(), O_RDWR);
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 0; // the whole file
        ::_exit(fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testsupport::fileContents(file.path()), before);

    ASSERT_EQ(::chmod(file.path().c_str(), 0444), 0);
    const Database readOnly(file.path());
    EXPECT_EQ(jettest::readRows(readOnly, "Table1").size(), 2u);
}

} // namespace
