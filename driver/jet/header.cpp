#include "header.h"

#include "text.h"
#include "values.h"

#include <array>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

namespace liteaccess::jet {

namespace {

constexpr size_t engineNameOffset = 4;
constexpr std::string_view jetEngine = "Standard Jet DB";
constexpr std::string_view aceEngine = "Standard ACE DB";
constexpr std::string_view msisamEngine = "MSISAM Database";

constexpr size_t versionOffset = 0x14;
constexpr size_t maskedOffset = 0x18;
constexpr size_t sortOrderJet3 = 0x3a;
constexpr size_t codePageOffset = 0x3c;
constexpr size_t encodingKeyOffset = 0x3e;
constexpr size_t passwordOffset = 0x42;
constexpr size_t sortOrderJet4 = 0x6e;
constexpr size_t creationDateOffset = 0x72;
// The header region is masked with RC4 under this fixed key (0x6b39dac7, little-endian).
constexpr std::array<uint8_t, 4> headerKey = {0xc7, 0xda, 0x39, 0x6b};

bool startsWith(Bytes start, std::string_view text)
{
    return start.size() >= engineNameOffset + text.size()
        && std::memcmp(start.data() + engineNameOffset, text.data(), text.size()) == 0;
}

Version versionFromByte(uint8_t code)
{
    switch (code) {
    case 0:
        return Version::Jet3;
    case 1:
        return Version::Jet4;
    case 2:
        return Version::Ace12;
    case 3:
        return Version::Ace14;
    case 4:
        return Version::Ace15;
    case 5:
        return Version::Ace16;
    case 6:
        return Version::Ace17;
    default:
        unsupported("The file was written by a version of Access newer than this driver reads "
                    "(format code "
                    + std::to_string(code) + ").");
    }
}

// Whether the header's code page and creation date are ones Access writes: none, or a DOS or
// Windows code page (437 to 1258), and a date in Access's range. Jet 3 keeps no creation date
// (0). A masked region that was zeroed or overwritten decodes to neither.
bool plausible(uint16_t codePage, double creationDate)
{
    const bool knownCodePage = codePage == 0 || (codePage >= 437 && codePage <= 1258);
    DateTime date;
    return knownCodePage && dateFromDouble(creationDate, date);
}

} // namespace

void rc4(const uint8_t *key, size_t keyLength, uint8_t *data, size_t length)
{
    std::array<uint8_t, 256> state;
    for (size_t i = 0; i < state.size(); ++i)
        state[i] = uint8_t(i);
    uint8_t j = 0;
    for (size_t i = 0; i < state.size(); ++i) {
        j = uint8_t(j + state[i] + key[i % keyLength]);
        std::swap(state[i], state[j]);
    }
    uint8_t a = 0, b = 0;
    for (size_t n = 0; n < length; ++n) {
        a = uint8_t(a + 1);
        b = uint8_t(b + state[a]);
        std::swap(state[a], state[b]);
        data[n] ^= state[uint8_t(state[a] + state[b])];
    }
}

bool looksLikeJet(Bytes start)
{
    return start.size() > versionOffset && start.data()[0] == 0
        && (startsWith(start, jetEngine) || startsWith(start, aceEngine));
}

Header readHeader(Bytes start)
{
    if (startsWith(start, msisamEngine))
        unsupported("The file is a Microsoft Money (MSISAM) database, which this driver does not "
                    "read.");
    if (!looksLikeJet(start))
        corrupt("The file is not a Microsoft Access database: its first page has no Jet or ACE "
                "signature.");
    if (start.size() < headerSize)
        corrupt("The file is damaged: it ends inside its first page.");

    Header header;
    header.format = Format::forVersion(versionFromByte(start.u8(versionOffset)));
    const bool jet3 = header.format.jet3;

    std::array<uint8_t, headerSize> plain;
    std::memcpy(plain.data(), start.data(), plain.size());
    rc4(headerKey.data(), headerKey.size(), plain.data() + maskedOffset, jet3 ? 126 : 128);
    const Bytes page(plain.data(), plain.size(), "database header");

    header.codePage = page.u16(codePageOffset);
    if (jet3) {
        header.sortOrder = page.u16(sortOrderJet3);
    } else {
        header.sortOrder = page.u16(sortOrderJet4);
        header.sortVersion = page.u8(sortOrderJet4 + 3);
    }

    // Encryption and passwords are read from the masked region, so a region that did not
    // decode to sound values means damage, not encryption.
    if (!plausible(header.codePage, jet3 ? 0.0 : page.f64(creationDateOffset)))
        corrupt("The file is damaged or is not a Microsoft Access database: its header names "
                "Access but does not hold the values an Access database keeps there.");

    if (page.u32(encodingKeyOffset) != 0)
        unsupported("The database is encrypted; this driver reads only unencrypted Access "
                    "files. Remove the encryption in Access and try again.");

    // The password is masked once more in Jet 4 and ACE, by the whole days of the creation
    // date; any byte left non-zero means a password is set (an empty one, which no one can
    // give, where the field starts with zeros).
    std::array<uint8_t, 4> dayMask = {0, 0, 0, 0};
    if (!jet3) {
        const double date = page.f64(creationDateOffset);
        // Saturate like the engine does, so that a damaged date cannot overflow.
        const int32_t days = !(date > -2147483648.0) ? (date < 0 ? INT32_MIN : 0)
            : date >= 2147483647.0                   ? INT32_MAX
                                                     : int32_t(date);
        for (size_t i = 0; i < dayMask.size(); ++i)
            dayMask[i] = uint8_t(uint32_t(days) >> (8 * i));
    }
    // Jet 3 keeps up to 20 characters in the file's code page, later versions 20 in UTF-16;
    // the rest of the field is zeros.
    const size_t passwordSize = jet3 ? 20 : 40;
    std::array<uint8_t, 40> password;
    bool set = false;
    for (size_t i = 0; i < passwordSize; ++i) {
        password[i] = page.u8(passwordOffset + i) ^ dayMask[i % 4];
        set = set || password[i] != 0;
    }
    if (!set)
        return header;
    const size_t unit = jet3 ? 1 : 2;
    size_t length = 0;
    while (length < passwordSize && (password[length] | password[length + unit - 1]) != 0)
        length += unit;
    header.password.emplace();
    if (jet3)
        appendCodePageText(password.data(), length, header.codePage, *header.password);
    else
        appendUtf16(password.data(), length, *header.password);
    return header;
}

} // namespace liteaccess::jet
