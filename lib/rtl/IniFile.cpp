#include "rtl/IniFile.h"

#include "rtl/ProfileText.h"

#include <QFile>
#include <QStringView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

// The longest value a read returns: the program's buffer holds 2,048 units with the terminator.
constexpr qsizetype kMaxValueLength = 2047;

// The largest settings file that is read. Far above any real one (100 MB of comments still
// reads), it keeps a read from running on without end.
constexpr qint64 kMaxFileSize = qint64 {256} * 1024 * 1024;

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

// What a read gives when the key is not found: the default without its trailing blanks.
QString defaultResult(const QString &defaultValue)
{
    QStringView value(defaultValue);
    while (!value.isEmpty() && (value.back() == u' ' || value.back() == u'\t'))
        value.chop(1);
    return limited(value);
}

// Opens `fileName` into `file` when it is a regular file of at most kMaxFileSize bytes. The
// file is opened before it is looked at, without blocking, so that a FIFO cannot stall the
// open and nothing can be swapped in between the check and the read.
bool openRegularFile(const QString &fileName, QFile &file)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileSize
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName) { }

QString TIniFile::ReadString(const QString &section, const QString &ident,
                             const QString &defaultValue) const
{
    QFile file;
    if (!openRegularFile(m_fileName, file))
        return defaultResult(defaultValue);
    // The size limit holds for a file that grows while it is read, too.
    const std::optional<QString> value = findProfileValue(file, section, ident, kMaxFileSize);
    return value ? limited(*value) : defaultResult(defaultValue);
}

} // namespace rtl
