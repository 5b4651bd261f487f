// The settings-file reader: the profile-file rules as one table of cases, then what the reader
// does (and does not do) to the file on disk.

#include "qstring_printer.h"
#include "rtl/IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace {

// Writes `bytes` as the whole content of `fileName`.
void writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fileName.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct IniCase {
    const char *name;
    std::optional<QByteArray> text; // no value: there is no file
    QString section;
    QString ident;
    QString defaultValue;
    QString expected;
};

QByteArray repeated(char c, int count)
{
    return QByteArray(count, c);
}

// `text` in UTF-16 of the given byte order, after its byte-order mark.
QByteArray utf16(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// A settings file naming a database in a folder with a Cyrillic name, with CR LF line ends.
const QString kCyrillicSettings
    = QStringLiteral("\r\n[Database]\r\nMyDatabase = /home/\u0438\u0432\u0430\u043d/"
                     "\u0411\u0430\u0437\u0430.db\r\n");
const QString kCyrillicPath
    = QStringLiteral("/home/\u0438\u0432\u0430\u043d/\u0411\u0430\u0437\u0430.db");

const std::vector<IniCase> &iniCases()
{
    static const std::vector<IniCase> cases = {
        // Names match without regard to case, beyond ASCII too.
        {"SectionIgnoresCase", "[DataBase]\nPath=x\n", "database", "Path", "d", "x"},
        {"KeyIgnoresCase", "[S]\nDBPATH=x\n", "S", "dbPath", "d", "x"},
        {"NonAsciiNamesIgnoreCase", "[\u00dcBER]\n\u00c9T\u00c9=v\n", "\u00fcber", "\u00e9t\u00e9",
         "d", "v"},
        {"OtherSectionNotSearched", "[A]\nKey=a\n[B]\nKey=b\n", "B", "Key", "d", "b"},

        // Blanks around names and values do not count; blanks inside do.
        {"BlanksTrimmed", " \t[ \tS \t] \n \t Key \t = \t value here \t \n", "S", "Key", "d",
         "value here"},
        {"BlanksInsideKeyKept", "[S]\nData Base = x\n", "S", "Data Base", "d", "x"},

        // One pair of matching quotes is removed after trimming.
        {"DoubleQuotesRemoved", "[S]\nKey = \"  padded  \" \n", "S", "Key", "d", "  padded  "},
        {"SingleQuotesRemoved", "[S]\nKey='x'\n", "S", "Key", "d", "x"},
        {"OuterPairOnly", "[S]\nKey=\"a\" and \"b\"\n", "S", "Key", "d", "a\" and \"b"},
        {"MismatchedQuotesKept", "[S]\nKey=\"x'\n", "S", "Key", "d", "\"x'"},
        {"LoneQuoteKept", "[S]\nKey=\"\n", "S", "Key", "d", "\""},
        {"InnerQuotesKept", "[S]\nKey=a 'b' c\n", "S", "Key", "d", "a 'b' c"},

        // The first section with the name, and in it the first key, win.
        {"FirstKeyWins", "[S]\nKey=1\nKey=2\n", "S", "Key", "d", "1"},
        {"FirstSectionWins", "[S]\nKey=1\n[s]\nKey=2\n", "S", "Key", "d", "1"},
        {"LaterSameSectionNotSearched", "[S]\nA=1\n[T]\n[S]\nKey=2\n", "S", "Key", "d", "d"},

        // Values: '=' and ';' inside are kept, UTF-8 is decoded.
        {"ValueMayContainEquals", "[S]\nKey=a=b==c\n", "S", "Key", "d", "a=b==c"},
        {"SemicolonInValueKept", "[S]\nKey=a;b\n", "S", "Key", "d", "a;b"},
        {"Utf8Value", "[S]\nPath=/home/zo\u00eb/B\u00fccher.mdb\n", "S", "Path", "d",
         "/home/zo\u00eb/B\u00fccher.mdb"},

        // At most 2,047 units, counted after the quotes are removed.
        {"LongValueCut", "[S]\nKey=" + repeated('x', 3000) + "\n", "S", "Key", "d",
         QString(2047, u'x')},
        {"ValueOfMaxLengthWhole", "[S]\nKey=" + repeated('y', 2047) + "\n", "S", "Key", "d",
         QString(2047, u'y')},
        {"QuotedMaxLengthWhole", "[S]\nKey=\"" + repeated('z', 2047) + "\"\n", "S", "Key", "d",
         QString(2047, u'z')},
        {"CutKeepsSurrogatePairWhole", "[S]\nKey=" + repeated('x', 2046) + "\U0001F600tail\n", "S",
         "Key", "d", QString(2046, u'x')},
        {"LongDefaultCut", "[S]\n", "S", "Key", QString(3000, u'q'), QString(2047, u'q')},

        // File format: byte-order mark, line ends, comments, lines without '='.
        {"ByteOrderMarkSkipped", "\xef\xbb\xbf[S]\nKey=v\n", "S", "Key", "d", "v"},

        // Encodings: UTF-8 with and without its byte-order mark, UTF-16 of either byte order
        // with its mark. The mark is not part of the first line, so a first-line section works.
        {"Utf8CyrillicPath", kCyrillicSettings.toUtf8(), "DATABASE", "mydatabase", "d",
         kCyrillicPath},
        {"Utf8BomCyrillicPath", "\xef\xbb\xbf" + kCyrillicSettings.toUtf8(), "Database",
         "MyDatabase", "d", kCyrillicPath},
        {"Utf16LeCyrillicPath", utf16(kCyrillicSettings, QStringConverter::Utf16LE), "Database",
         "MyDatabase", "d", kCyrillicPath},
        {"Utf16BeCyrillicPath", utf16(kCyrillicSettings, QStringConverter::Utf16BE), "Database",
         "MyDatabase", "d", kCyrillicPath},
        {"Utf16LeAsciiFirstLine", utf16("[S]\nKey=v", QStringConverter::Utf16LE), "S", "Key", "d",
         "v"},
        {"Utf16BeAsciiFirstLine", utf16("[S]\r\nKey = 'v'\r\n", QStringConverter::Utf16BE), "S",
         "Key", "d", "v"},
        {"Utf16LeSurrogatePair", utf16("[S]\nKey=\U0001F600\n", QStringConverter::Utf16LE), "S",
         "Key", "d", "\U0001F600"},
        {"Utf16OddLastByteSurvived", utf16("[S]\nKey=v\n", QStringConverter::Utf16LE) + "x", "S",
         "Key", "d", "v"},
        {"CrLfLineEnds", "[S]\r\nKey=v\r\nNext=w\r\n", "S", "Key", "d", "v"},
        {"CrLfEmptyValue", "[S]\r\nKey=\r\n", "S", "Key", "d", ""},
        {"NoFinalLineEnd", "[S]\nKey=v", "S", "Key", "d", "v"},
        {"CommentSkipped", "[S]\n;Key=hidden\n \t;Key=hidden\nKey=shown\n", "S", "Key", "d",
         "shown"},
        {"CommentedSectionSkipped", ";[S]\n;Key=hidden\n", "S", "Key", "d", "d"},
        {"LineWithoutEqualsSkipped", "[S]\nKey\nKey=v\n", "S", "Key", "d", "v"},
        {"KeysBeforeFirstSectionInNone", "Key=x\n[S]\n", "S", "Key", "d", "d"},
        {"InvalidUtf8Survived", "\x80\xff\xfe=\xc3\n[S]\nKey=ok\n", "S", "Key", "d", "ok"},

        // Missing file, section or key give the default (without trailing blanks); a key that
        // is present with an empty value gives "".
        {"MissingFile", std::nullopt, "S", "Key", "dflt", "dflt"},
        {"MissingSection", "[Other]\nKey=x\n", "S", "Key", "dflt", "dflt"},
        {"MissingKey", "[S]\nOther=x\n", "S", "Key", "dflt", "dflt"},
        {"EmptyFile", "", "S", "Key", "dflt", "dflt"},
        {"DefaultLosesTrailingBlanks", "[S]\n", "S", "Key", " dflt \t ", " dflt"},
        {"EmptyValueIsNotDefault", "[S]\nKey=\n", "S", "Key", "dflt", ""},
        {"BlankValueIsNotDefault", "[S]\nKey = \t\n", "S", "Key", "dflt", ""},
        {"EmptyQuotedValue", "[S]\nKey=\"\"\n", "S", "Key", "dflt", ""},
        {"EmptyDefaultForMissingKey", "[S]\n", "S", "Key", "", ""},
    };
    return cases;
}

class IniFileRules : public testing::TestWithParam<IniCase> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(IniFileRules, ReadString)
{
    const IniCase &c = GetParam();
    ASSERT_TRUE(m_dir.isValid());
    const QString fileName = m_dir.filePath(QStringLiteral("Connect.ini"));
    if (c.text)
        writeFile(fileName, *c.text);

    const rtl::TIniFile ini(fileName);
    EXPECT_EQ(ini.ReadString(c.section, c.ident, c.defaultValue), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, IniFileRules, testing::ValuesIn(iniCases()),
                         [](const testing::TestParamInfo<IniCase> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

class IniFileOnDisk : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QStringList entries() const
    {
        const auto filters = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
        return QDir(m_dir.path()).entryList(filters);
    }

    QTemporaryDir m_dir;
};

TEST_F(IniFileOnDisk, MissingFileIsNeverCreated)
{
    const QString fileName = path("Connect.ini");
    const rtl::TIniFile ini(fileName);
    EXPECT_EQ(ini.FileName(), fileName);
    EXPECT_EQ(ini.ReadString("Database", "Path", "none"), "none");
    EXPECT_FALSE(QFile::exists(fileName));
    EXPECT_TRUE(entries().isEmpty()) << entries().join(", ").toStdString();
}

TEST_F(IniFileOnDisk, FolderInPlaceOfFileGivesDefault)
{
    const QString fileName = path("Connect.ini");
    ASSERT_TRUE(QDir().mkdir(fileName));
    EXPECT_EQ(rtl::TIniFile(fileName).ReadString("S", "Key", "none"), "none");
}

TEST_F(IniFileOnDisk, EachReadSeesTheFileAsItIsThen)
{
    const QString fileName = path("Connect.ini");
    const rtl::TIniFile ini(fileName);

    writeFile(fileName, "[S]\nKey=one\n");
    EXPECT_EQ(ini.ReadString("S", "Key", "none"), "one");

    const QByteArray second = "[S]\r\nKey = \"two\"\r\n";
    writeFile(fileName, second);
    EXPECT_EQ(ini.ReadString("S", "Key", "none"), "two");
    EXPECT_EQ(readFile(fileName), second) << "the reader changed the file";

    ASSERT_TRUE(QFile::remove(fileName));
    EXPECT_EQ(ini.ReadString("S", "Key", "none"), "none");
    EXPECT_TRUE(entries().isEmpty()) << entries().join(", ").toStdString();
}

// What the reader makes of a Connect.ini that is not a plain text file of a sane size. A file
// that never ends must not stall the reader: it counts as unreadable, so the program takes its
// failure path. A large but real settings file still reads.
struct SpecialFileCase {
    const char *name;
    std::function<void(const QString &fileName)> make;
    QString expected;
};

void makeFifo(const QString &fileName)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(fileName).constData(), 0600), 0);
}

std::function<void(const QString &)> linkTo(const QString &target)
{
    return [target](const QString &fileName) { ASSERT_TRUE(QFile::link(target, fileName)); };
}

// The key after `commentBytes` bytes of comment lines, so the reader must get through all of
// them to find it.
void writeKeyAfterComments(const QString &fileName, qint64 commentBytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray chunk = (QByteArray(63, ';') + '\n').repeated(16 * 1024);
    for (qint64 written = 0; written < commentBytes; written += chunk.size())
        ASSERT_EQ(file.write(chunk), chunk.size());
    ASSERT_GT(file.write("[S]\nKey=found\n"), 0);
}

const std::vector<SpecialFileCase> &specialFileCases()
{
    static const std::vector<SpecialFileCase> cases = {
        {"Fifo", makeFifo, "none"},
        {"LinkToDevZero", linkTo("/dev/zero"), "none"},
        {"LinkToDevUrandom", linkTo("/dev/urandom"), "none"},
        {"LinkToDevNull", linkTo("/dev/null"), "none"},
        {"LinkToFolder", linkTo("/"), "none"},
        {"DanglingLink", linkTo("/nonexistent/Connect.ini"), "none"},
        {"LinkToRegularFile",
         [](const QString &fileName) {
             const QString target = QFileInfo(fileName).dir().filePath("real.ini");
             writeFile(target, "[S]\nKey=linked\n");
             ASSERT_TRUE(QFile::link(target, fileName));
         },
         "linked"},
        // A sparse file: its size is over the limit, although the key is on its first lines.
        {"OverSizeLimit",
         [](const QString &fileName) {
             writeFile(fileName, "[S]\nKey=hidden\n");
             ASSERT_TRUE(QFile::resize(fileName, qint64 {256} * 1024 * 1024 + 1));
         },
         "none"},
        {"HundredMegabytesOfComments",
         [](const QString &fileName) { writeKeyAfterComments(fileName, 100'000'000); }, "found"},
    };
    return cases;
}

class IniFileSpecialFiles : public testing::TestWithParam<SpecialFileCase> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(IniFileSpecialFiles, ReadString)
{
    ASSERT_TRUE(m_dir.isValid());
    const QString fileName = m_dir.filePath(QStringLiteral("Connect.ini"));
    ASSERT_NO_FATAL_FAILURE(GetParam().make(fileName));
    EXPECT_EQ(rtl::TIniFile(fileName).ReadString("S", "Key", "none"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, IniFileSpecialFiles, testing::ValuesIn(specialFileCases()),
                         [](const testing::TestParamInfo<SpecialFileCase> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
