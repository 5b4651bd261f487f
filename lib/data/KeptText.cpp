#include "data/KeptText.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace data {

namespace {

constexpr unsigned char kUtf8Tag = 0; // the UTF-8 as it came

constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t kEveryPair = 0x0001000100010001u; // 1 in each 16 bits

// The kept form of text whose characters past ASCII are all two-byte sequences of one window
// (1 to 15: Latin-1 to Arabic), most text in one script, written as EncodeKeptText() writes
// it; 0 for any other text, which the general way below takes. Runs of four characters and of
// eight ASCII bytes go eight bytes at a time; between them each step reads a byte and the one
// after it, and what it writes and how far it moves depend only on whether the byte is ASCII.
std::size_t encodeOneWindow(const unsigned char *__restrict utf8, std::size_t length,
                            char *__restrict out)
{
    // The ASCII before the first other byte, eight bytes at a time.
    std::size_t i = 0;
    while (i + 8 <= length) {
        std::uint64_t word;
        std::memcpy(&word, utf8 + i, sizeof word);
        if (word & kHighBits)
            break;
        i += 8;
    }
    while (i < length && utf8[i] < 0x80)
        ++i;
    if (i > 0)
        std::memcpy(out + 1, utf8, i);
    if (i == length) {
        out[0] = 1; // ASCII alone reads the same in every window
        return length + 1;
    }
    // A two-byte lead byte is 110wwwwc: the window in its bits 1-4 (0 would be an overlong
    // form), the character's bit 6 in its bit 0.
    const unsigned lead = utf8[i];
    if ((lead & 0xE0) != 0xC0 || (lead & 0x1E) == 0)
        return 0;
    // The first two bytes of a character of the window, read as one little-endian number
    // and masked: the lead byte without its last bit, and the 10 that starts the second.
    const unsigned expected = 0x8000u | (lead & 0xFEu);
    std::size_t written = 1 + i;
    unsigned bad = 0;
    const std::uint64_t expectedFour = expected * kEveryPair;
    while (i + 1 < length) {
        // Eight bytes at a time while they are four characters of the window, or ASCII.
        if (std::endian::native == std::endian::little && i + 8 <= length) {
            std::uint64_t word;
            std::memcpy(&word, utf8 + i, sizeof word);
            if ((word & (0xC0FEu * kEveryPair)) == expectedFour) {
                // Each pair's character in the low byte of its 16 bits, then the four low
                // bytes side by side.
                std::uint64_t kept = (word & kEveryPair) << 6 | (word >> 8 & 0x3Fu * kEveryPair)
                    | 0x80u * kEveryPair;
                kept = (kept | kept >> 8) & 0x0000FFFF0000FFFFu;
                const auto four = static_cast<std::uint32_t>(kept | kept >> 16);
                std::memcpy(out + written, &four, sizeof four);
                written += 4;
                i += 8;
                continue;
            }
            if ((word & kHighBits) == 0) {
                std::memcpy(out + written, &word, sizeof word);
                written += 8;
                i += 8;
                continue;
            }
        }
        // Then four bytes at a time: two characters of the window, or ASCII.
        if (std::endian::native == std::endian::little && i + 4 <= length) {
            std::uint32_t word;
            std::memcpy(&word, utf8 + i, sizeof word);
            if ((word & 0xC0FEC0FEu) == static_cast<std::uint32_t>(expectedFour)) {
                std::uint32_t kept
                    = (word & 0x00010001u) << 6 | (word >> 8 & 0x003F003Fu) | 0x00800080u;
                const auto two = static_cast<std::uint16_t>(kept | kept >> 8);
                std::memcpy(out + written, &two, sizeof two);
                written += 2;
                i += 4;
                continue;
            }
            if ((word & 0x80808080u) == 0) {
                std::memcpy(out + written, &word, sizeof word);
                written += 4;
                i += 4;
                continue;
            }
        }
        const unsigned byte = utf8[i];
        const unsigned pair = byte | unsigned(utf8[i + 1]) << 8;
        const bool ascii = byte < 0x80;
        bad |= !ascii & ((pair & 0xC0FEu) != expected);
        out[written++]
            = static_cast<char>(ascii ? byte : 0x80 | (byte & 1u) << 6 | (pair >> 8 & 0x3Fu));
        i += ascii ? 1 : 2;
    }
    if (i < length) { // a last byte alone must be ASCII
        bad |= utf8[i] >= 0x80;
        out[written++] = static_cast<char>(utf8[i]);
    }
    if (bad)
        return 0;
    out[0] = static_cast<char>((lead & 0x1E) >> 1);
    return written;
}

} // namespace

std::size_t EncodeKeptText(const unsigned char *__restrict utf8, std::size_t length,
                           char *__restrict out)
{
    if (length == 0)
        return 0;
    if (const std::size_t written = encodeOneWindow(utf8, length, out))
        return written;
    unsigned window = 0;
    unsigned windowLead = 0; // a two-byte lead byte of the window, shifted right by one
    std::size_t written = 1;
    for (std::size_t i = 0; i < length;) {
        // Most text is ASCII, or ASCII between the letters of one script: eight bytes at a time
        // while they are ASCII. Each byte in gives at most one out, so there is room.
        if (i + 8 <= length) {
            std::uint64_t word;
            std::memcpy(&word, utf8 + i, sizeof word);
            if ((word & kHighBits) == 0) {
                std::memcpy(out + written, &word, sizeof word);
                written += 8;
                i += 8;
                continue;
            }
        }
        const unsigned char lead = utf8[i];
        if (lead < 0x80) {
            out[written++] = static_cast<char>(lead);
            ++i;
            continue;
        }
        // A two-byte sequence in the window already chosen (windows 1-15 hold two-byte
        // characters), most characters of a text in one script: its lead byte names the window
        // in its bits 1-4, and its last bit and the second byte's six make the character's
        // place in the window.
        if ((lead >> 1) == windowLead && i + 1 < length && (utf8[i + 1] & 0xC0) == 0x80) {
            out[written++] = static_cast<char>(0x80 | ((lead & 1u) << 6) | (utf8[i + 1] & 0x3Fu));
            i += 2;
            continue;
        }
        // Two- and three-byte sequences reach U+FFFF, more than any window does.
        unsigned codePoint = 0;
        if ((lead & 0xE0) == 0xC0 && i + 1 < length && (utf8[i + 1] & 0xC0) == 0x80) {
            codePoint = ((lead & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
            i += 2;
        } else if ((lead & 0xF0) == 0xE0 && i + 2 < length && (utf8[i + 1] & 0xC0) == 0x80
                   && (utf8[i + 2] & 0xC0) == 0x80) {
            codePoint
                = ((lead & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
            // An overlong form would not come back as the same bytes: it stays as it came.
            if (codePoint < 0x800)
                codePoint = 0;
            i += 3;
        }
        const unsigned range = codePoint >> 7;
        if (range != window || range == 0) {
            // Malformed and overlong sequences (range 0) stay as they came, in UTF-8, as does
            // text past U+7FFF or needing a second window.
            if (window != 0 || range == 0 || range > 0xFF) {
                out[0] = static_cast<char>(kUtf8Tag);
                std::memcpy(out + 1, utf8, length);
                return length + 1;
            }
            window = range;
            windowLead = window < 16 ? 0x60 | window : 0; // no lead byte is 0
        }
        out[written++] = static_cast<char>(0x80 | (codePoint & 0x7F));
    }
    out[0] = static_cast<char>(window == 0 ? 1 : window);
    return written;
}

QString DecodeKeptText(const char *stored, std::size_t length)
{
    if (length == 0)
        return {};
    const auto tag = static_cast<unsigned char>(stored[0]);
    if (tag == kUtf8Tag)
        return QString::fromUtf8(stored + 1, static_cast<qsizetype>(length - 1));
    QString text(static_cast<qsizetype>(length - 1), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const char16_t base = static_cast<char16_t>(tag * 128 - 0x80);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(stored[i]);
        *out++ = byte < 0x80 ? char16_t(byte) : char16_t(base + byte);
    }
    return text;
}

QByteArray KeptTextUtf8(const char *stored, std::size_t length)
{
    if (length == 0)
        return {};
    const auto tag = static_cast<unsigned char>(stored[0]);
    if (tag == kUtf8Tag)
        return QByteArray(stored + 1, static_cast<qsizetype>(length - 1));
    QByteArray utf8;
    utf8.reserve(static_cast<qsizetype>(length * 3));
    const unsigned base = tag * 128u - 0x80u;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(stored[i]);
        if (byte < 0x80) {
            utf8.append(static_cast<char>(byte));
            continue;
        }
        const unsigned codePoint = base + byte;
        if (codePoint < 0x800) {
            utf8.append(static_cast<char>(0xC0 | (codePoint >> 6)));
        } else {
            utf8.append(static_cast<char>(0xE0 | (codePoint >> 12)));
            utf8.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        }
        utf8.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    return utf8;
}

} // namespace data
