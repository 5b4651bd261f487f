// The settings-file reader: the profile-file rules as one table of cases, then what the reader
// does (and does not do) to the file on disk.

#include "qstring_printer.h"
#include "rtl/IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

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
        {"CrLfLineEnds", "[S]\r\nKey=v\r\nNext=w\r\n", "S", "Key", "d", "v"},
        {"CrLfEmptyValue", "[S]\r\nKey=\r\n", "S", "Key", "d", ""},
        {"NoFinalLineEnd", "[S]\nKey=v", "S", "Key", "d", "v"},
        {"CommentSkipped", "[S]\n;Key=hidden\n \t;Key=hidden\nKey=shown\n", "S", "Key", "d",
         "shown"},
        {"CommentedSectionSkipped", ";[S]\n;Key=hidden\n", "S", "Key", "d", "d"},
        {"LineWithoutEqualsSkipped", "[S]\nKey\nKey=v\n", "S", "Key", "d", "v"},
        {"KeysBeforeFirstSectionInNone", "Key=x\n[S]\n", "S", "Key", "d", "d"},
        {"InvalidUtf8Survived", "\xff\xfe\x80=\xc3\n[S]\nKey=ok\n", "S", "Key", "d", "ok"},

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

} // namespace
