#pragma once

#include "bytes.h"
#include "header.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace liteaccess::jet {

// The collation that orders a text column's index: which bytes a character becomes in the
// column's index keys. Access records it per text column; the three below are the "General"
// order of the successive engine generations, the only ones whose codes this driver has.
enum class SortOrder : uint8_t {
    Unknown, // another language's order, or one the file does not name clearly
    Access97, // Jet 3: the General order of Access 97 (one byte per character, code page text)
    GeneralLegacy, // Jet 4 and ACE 12: the General order of Access 2000 to 2007
    General, // ACE 14 and later: the General order of Access 2010 onwards
};

// "General Legacy" and so on, for messages and reports.
std::string sortOrderName(SortOrder order);

// The sort order a column descriptor (or the file header) names by its locale code `value`
// and `version`. Jet 3 stores no version: its General order is always the Access 97 one.
SortOrder sortOrderFrom(const Format &format, uint16_t value, uint8_t version);

// The sort order of the text column whose descriptor is `descriptor` (meaningful for Text and
// Memo columns only); a column that records none has the database's, from `header`.
SortOrder columnSortOrder(const Header &header, Bytes descriptor);

// Appends to `out` the index-key bytes of one non-null Text or Memo value in `order`: the
// bytes that follow the column's entry flag byte (0x7F ascending, 0x80 descending) in an index
// entry, up to and including the value's last end marker, already inverted for a descending
// column. As Access does, only the first 255 UTF-16 units take part and trailing spaces are
// left out. Returns false, leaving `out` as it was, when the value has a character `order`
// cannot encode with certainty (Unknown order, a character outside the order's table, an
// unpaired surrogate), so that the caller refuses instead of building a key Access did not
// write.
bool appendTextKey(SortOrder order, std::u16string_view text, bool ascending, std::string &out);

// The bytes [low, high) of the keys (as appendTextKey appends them) that start with the sort
// bytes of `text` and end them there: the keys of every value that `order` places where `text`
// is, differing at most in case, accents, width or the characters the order passes over (and
// past the first 255 units, or in trailing spaces). No high means up to the end of the
// column's values. Returns false where appendTextKey does.
struct TextKeyRange {
    std::string low;
    std::optional<std::string> high;
};
bool textKeyRange(SortOrder order, std::u16string_view text, bool ascending, TextKeyRange &out);

} // namespace liteaccess::jet
