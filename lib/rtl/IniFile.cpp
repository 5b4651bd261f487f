#include "rtl/IniFile.h"

#include <QByteArray>
#include <QFile>
#include <QStringView>

#include <utility>

namespace rtl {

namespace {

// The longest value a read returns: the program's buffer holds 2,048 units with the terminator.
constexpr qsizetype kMaxValueLength = 2047;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// `text` cut to kMaxValueLength units, never leaving half of a surrogate pair at the end.
QString limited(QStringView text)
{
    if (text.size() <= kMaxValueLength)
        return text.toString();
    qsizetype length = kMaxValueLength;
    if (text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(length).toString();
}

// `value` without one pair of matching surrounding quotes; anything else is returned as is.
QStringView unquoted(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// What a read gives when the key is not found: the default without its trailing blanks.
QString defaultResult(const QString &defaultValue)
{
    QStringView value(defaultValue);
    while (!value.isEmpty() && isBlank(value.back()))
        value.chop(1);
    return limited(value);
}

// One line of the file as text: without its LF or CR LF end and, on the first line, without a
// UTF-8 byte-order mark.
QString decodedLine(QByteArray bytes, bool firstLine)
{
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (firstLine && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName) { }

QString TIniFile::ReadString(const QString &section, const QString &ident,
                             const QString &defaultValue) const
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return defaultResult(defaultValue);

    // Lines are split before decoding: an LF byte never occurs inside a UTF-8 sequence.
    bool firstLine = true;
    bool inSection = false;
    for (QByteArray bytes = file.readLine(); !bytes.isEmpty(); bytes = file.readLine()) {
        const QString text = decodedLine(std::move(bytes), firstLine);
        firstLine = false;
        const QStringView line = trimmedBlanks(text);
        if (line.isEmpty() || line.front() == u';')
            continue;

        if (line.front() == u'[') {
            const qsizetype close = line.lastIndexOf(u']');
            if (close > 0) {
                // Only the first section with the name counts: leaving it ends the search.
                if (inSection)
                    break;
                const QStringView name = trimmedBlanks(line.mid(1, close - 1));
                inSection = name.compare(section, Qt::CaseInsensitive) == 0;
                continue;
            }
            // A '[' without ']' is not a header; the line is read like any other.
        }

        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView key = trimmedBlanks(line.left(equals));
        if (key.compare(ident, Qt::CaseInsensitive) != 0)
            continue;
        return limited(unquoted(trimmedBlanks(line.mid(equals + 1))));
    }
    return defaultResult(defaultValue);
}

} // namespace rtl
