#include "rtl/ExecutablePath.h"

#include <QByteArray>
#include <QFile>

#include <unistd.h>

namespace rtl {

QString ExecutableFileName()
{
    // readlink does not say whether it cut the path, only that it filled the buffer, so the
    // buffer grows until the path fits with room to spare. The kernel reports at most a page;
    // the upper bound only guards against a loop that never ends.
    constexpr qsizetype kMaxBuffer = 1 << 20;
    QByteArray buffer(256, '\0');
    while (buffer.size() <= kMaxBuffer) {
        const ssize_t length
            = ::readlink("/proc/self/exe", buffer.data(), static_cast<size_t>(buffer.size()));
        if (length < 0)
            return {};
        if (length < buffer.size()) {
            buffer.truncate(length);
            return QFile::decodeName(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

QString ExecutableDirectory()
{
    const QString fileName = ExecutableFileName();
    return fileName.left(fileName.lastIndexOf(u'/') + 1);
}

QString ApplicationTitle(const QString &executableFileName)
{
    QString name = executableFileName.mid(executableFileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // The first character keeps its case. Should it take two UTF-16 units, lowering the rest
    // leaves its second, lone half unchanged.
    return name.left(1) + name.mid(1).toLower();
}

} // namespace rtl
