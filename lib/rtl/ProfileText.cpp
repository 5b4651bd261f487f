#include "rtl/ProfileText.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>

namespace rtl {

namespace {

// How much is read and decoded at a time.
constexpr qint64 kChunkSize = 16 * 1024;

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

// `value` without one pair of matching surrounding quotes; anything else is returned as is.
QStringView unquoted(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The encoding the first bytes announce: a UTF-16 byte-order mark, or else UTF-8.
QStringConverter::Encoding encodingOf(const QByteArray &start)
{
    if (start.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (start.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    return QStringConverter::Utf8;
}

// The lines of the text, decoded a chunk at a time, without their LF or CR LF ends. The
// decoder drops a leading byte-order mark.
class LineReader {
public:
    LineReader(QIODevice &device, qint64 maxBytes) : m_device(device), m_left(maxBytes) { }

    // The next line, or false at the end of the text.
    bool next(QString &line)
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf(u'\n', m_scanned);
            if (end >= 0) {
                take(end, end + 1, line);
                return true;
            }
            m_scanned = m_buffer.size();
            if (!readChunk()) {
                if (m_start == m_buffer.size())
                    return false;
                take(m_buffer.size(), m_buffer.size(), line);
                return true;
            }
        }
    }

private:
    // Moves the text from the line start up to `end` into `line` and goes on at `next`.
    void take(qsizetype end, qsizetype next, QString &line)
    {
        qsizetype length = end - m_start;
        if (length > 0 && m_buffer.at(m_start + length - 1) == u'\r')
            --length;
        line = m_buffer.mid(m_start, length);
        m_start = next;
        m_scanned = next;
    }

    // Appends the next chunk's text; false when nothing is left to read.
    bool readChunk()
    {
        if (m_left <= 0)
            return false;
        const QByteArray bytes = m_device.read(std::min(kChunkSize, m_left));
        if (bytes.isEmpty())
            return false;
        m_left -= bytes.size();
        if (!m_decoder.isValid())
            m_decoder = QStringDecoder(encodingOf(bytes));
        m_buffer.remove(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
        m_buffer += m_decoder.decode(bytes);
        return true;
    }

    QIODevice &m_device;
    qint64 m_left;
    QStringDecoder m_decoder;
    QString m_buffer;
    qsizetype m_start = 0; // where the current line starts in m_buffer
    qsizetype m_scanned = 0; // m_buffer holds no line end between m_start and here
};

} // namespace

std::optional<QString> findProfileValue(QIODevice &device, QStringView section, QStringView ident,
                                        qint64 maxBytes)
{
    LineReader lines(device, maxBytes);
    bool inSection = false;
    QString text;
    while (lines.next(text)) {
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
        return unquoted(trimmedBlanks(line.mid(equals + 1))).toString();
    }
    return std::nullopt;
}

} // namespace rtl
