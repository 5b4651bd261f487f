// The settings reader on arbitrary bytes: any text is read to an end without a crash, a value
// found never spans a line, and a value written in quotes into a settings file, in each
// encoding the reader accepts, reads back exactly.

#include "rtl/ProfileText.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

constexpr qint64 kNoLimit = qint64 {1} << 40;

std::optional<QString> lookUp(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return rtl::findProfileValue(buffer, u"Database", u"MyDatabase", kNoLimit);
}

QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool bom)
{
    QStringEncoder encoder(
        encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const std::optional<QString> found = lookUp(bytes);
    if (found && found->contains(u'\n'))
        std::abort();

    // The input as a value: a line end would end it, so it has none.
    QString value = QString::fromUtf8(bytes);
    value.remove(u'\n');
    const QString text = QStringLiteral("; settings\n[Other]\nMyDatabase=no\n[ database ]\n"
                                        "MYDATABASE = \"")
        + value + QStringLiteral("\"\r\nMyDatabase=second\n");
    const struct {
        QStringConverter::Encoding encoding;
        bool bom;
    } forms[] = {{QStringConverter::Utf8, false},
                 {QStringConverter::Utf8, true},
                 {QStringConverter::Utf16LE, true},
                 {QStringConverter::Utf16BE, true}};
    for (const auto &form : forms) {
        if (lookUp(encoded(text, form.encoding, form.bom)) != value)
            std::abort();
    }
    return 0;
}
