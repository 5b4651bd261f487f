#include "access/exact_match.h"

#include "text_forms.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>

namespace liteaccess::access {

namespace {

using jet::Value;
using jet::ValueType;

// A number's text in one form: sign, digits without leading zeros, point and fraction without
// trailing zeros. None for text that is not a plain decimal number.
std::optional<std::string> canonicalDecimal(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == text.npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    for (const std::string_view part : {whole, fraction}) {
        for (const char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
    }
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    if (whole.empty() && fraction.empty())
        return "0";
    return std::string(negative ? "-" : "") + std::string(whole.empty() ? "0" : whole)
        + (fraction.empty() ? "" : "." + std::string(fraction));
}

std::string_view valueText(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

// An exact number's stored text against a parameter: numbers the parameter gives as text or
// integers compare digit by digit, a double by its value.
bool sameExact(const std::string &stored, sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_FLOAT)
        return std::strtod(stored.c_str(), nullptr) == sqlite3_value_double(value);
    const auto a = canonicalDecimal(stored);
    const auto b = canonicalDecimal(valueText(value));
    return a && b && *a == *b;
}

bool sameReal(double stored, sqlite3_value *value)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return sqlite3_value_double(value) == stored;
    const std::string text(valueText(value));
    char *end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && parsed == stored;
}

// A date parameter, as the driver binds one ("YYYY-MM-DD", "HH:MM:SS" or both, with a fraction
// of the second), against a stored date and time. A date alone means midnight; a time alone
// the day Access counts from.
bool sameDateTime(const jet::DateTime &stored, std::string_view text)
{
    DateTime given;
    if (!parseDateTime(text, given))
        return false;
    jet::DateTime value;
    if (given.hasDate) {
        value.year = given.year;
        value.month = uint8_t(given.month);
        value.day = uint8_t(given.day);
    }
    value.hour = uint8_t(given.hour);
    value.minute = uint8_t(given.minute);
    value.second = uint8_t(given.second);
    value.nanosecond = given.fraction;
    return value == stored;
}

} // namespace

bool sameValue(const Value &cell, sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return false;
    switch (cell.type) {
    case ValueType::Null:
    case ValueType::InvalidDate: // cannot be handed out, so it cannot come back as a key
        return false;
    case ValueType::Boolean: {
        // Yes is -1 as Access keeps it, or 1 as most programs write it; No is 0. Any other
        // number is neither, along an index or not.
        if (sqlite3_value_numeric_type(value) != SQLITE_INTEGER
            && sqlite3_value_numeric_type(value) != SQLITE_FLOAT)
            return false;
        const double number = sqlite3_value_double(value);
        return cell.integer != 0 ? number == 1 || number == -1 : number == 0;
    }
    case ValueType::Integer:
        if (sqlite3_value_type(value) == SQLITE_INTEGER)
            return sqlite3_value_int64(value) == cell.integer;
        return sameExact(std::to_string(cell.integer), value);
    case ValueType::Currency:
        return sameExact(jet::currencyText(cell.integer), value);
    case ValueType::Decimal:
        return sameExact(jet::decimalText(cell.decimal), value);
    case ValueType::Real:
        return sameReal(cell.real, value);
    case ValueType::DateTime:
        return sqlite3_value_type(value) == SQLITE_TEXT
            && sameDateTime(cell.dateTime, valueText(value));
    case ValueType::Guid: {
        std::string_view text = valueText(value);
        if (text.size() == 38 && text.front() == '{' && text.back() == '}')
            text = text.substr(1, 36);
        const std::string stored = jet::guidText(cell.guid);
        return text.size() == 36 && strncasecmp(stored.c_str() + 1, text.data(), 36) == 0;
    }
    case ValueType::Text:
    case ValueType::Binary: {
        const auto *bytes = static_cast<const char *>(sqlite3_value_blob(value));
        const auto size = size_t(sqlite3_value_bytes(value));
        return size == cell.bytes.size()
            && (size == 0 || std::memcmp(bytes, cell.bytes.data(), size) == 0);
    }
    }
    return false;
}

} // namespace liteaccess::access
