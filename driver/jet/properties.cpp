/*
 * Walks a table's property blob block by block and picks out the "ResultType" value of each column
 * block. Name list blocks fill one shared list, and values refer to their property by its index in
 * that list, so a name has to be read before a value that uses it. Blocks of other kinds are
 * skipped by their length.
 */
#include "properties.h"

#include "text.h"

#include <cstring>
#include <vector>

namespace liteaccess::jet {

namespace {

constexpr uint16_t nameListBlock = 0x80;
constexpr uint16_t columnBlock = 0x01;
constexpr size_t signatureSize = 4; // "MR2\0" (Jet 4, ACE) or "KKD\0" (Jet 3)
constexpr size_t blockHeaderSize = 6; // length (4), kind (2)
constexpr size_t valueHeaderSize = 8; // length, DDL flag, data type, name index, value length

// A length-prefixed name at `pos`, moving past it.
std::string readName(Bytes block, const Format &format, uint16_t codePage, size_t &pos)
{
    // The length counts bytes, not characters, so a two-letter UTF-16 name has length 4.
    const size_t length = block.u16(pos);
    const Bytes text = block.sub(pos + 2, length, "property name");
    std::string name;
    if (format.jet3)
        appendCodePageText(text.data(), text.size(), codePage, name);
    else
        appendUtf16(text.data(), text.size(), name);
    pos += 2 + length;
    return name;
}

} // namespace

std::map<std::string, uint8_t> calculatedResultTypes(Bytes blob, const Format &format,
                                                     uint16_t codePage)
{
    std::map<std::string, uint8_t> types;
    if (blob.size() < signatureSize)
        return types;
    const char *signature = format.jet3 ? "KKD" : "MR2";
    // Comparing 4 bytes includes the zero that ends the literal, which is part of the signature.
    if (std::memcmp(blob.data(), signature, 4) != 0)
        corrupt("The file is damaged: a table's properties have an unknown form.");

    std::vector<std::string> names;
    size_t pos = signatureSize;
    while (pos < blob.size()) {
        const size_t length = blob.u32(pos);
        const uint16_t kind = blob.u16(pos + 4);
        // The length includes the block's own 6-byte header. Refusing less than that also
        // guarantees that pos moves forward and the loop ends.
        if (length < blockHeaderSize)
            corrupt("The file is damaged: a block of a table's properties is too short.");
        const Bytes block = blob.sub(pos + blockHeaderSize, length - blockHeaderSize, "property");
        pos += length;
        size_t at = 0;
        if (kind == nameListBlock) {
            while (at < block.size())
                names.push_back(readName(block, format, codePage, at));
            continue;
        }
        if (kind != columnBlock || block.size() == 0)
            continue;
        // The block names the column it belongs to, then lists its values.
        const size_t nameBlock = block.u32(0);
        std::string column;
        // The name part counts its own 4-byte length and the name's 2-byte length, so 6 means an
        // empty name. A UTF-16 "Ab" gives 4 + 2 + 4 = 10, and the values start at offset 10.
        if (nameBlock > blockHeaderSize) {
            size_t namePos = 4;
            column = readName(block, format, codePage, namePos);
        }
        at = nameBlock;
        while (at < block.size()) {
            const size_t valueLength = block.u16(at);
            // As with blocks, the minimum keeps the loop moving: a zero length would read the same
            // value forever.
            if (valueLength < valueHeaderSize)
                corrupt("The file is damaged: a property value is too short.");
            const uint16_t nameIndex = block.u16(at + 4);
            const size_t dataSize = block.u16(at + 6);
            const Bytes data = block.sub(at + valueHeaderSize, dataSize, "property value");
            // An index beyond the names read so far is passed over, not treated as damage. If a
            // column has several such values, the last one wins.
            if (nameIndex < names.size() && names[nameIndex] == "ResultType" && dataSize >= 1)
                types[column] = data.u8(0);
            at += valueLength;
        }
    }
    return types;
}

} // namespace liteaccess::jet
