#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace liteaccess {

// The keyword=value pairs of an ODBC connection string, in the order they were written.
class ConnectionString {
public:
    // Parses by the ODBC rules: pairs separated by ";", keywords trimmed and matched without
    // regard to case, a value in braces may hold ";" and "}}" stands for "}". A braced value
    // without its closing brace, or with more than blanks after it, is refused with 08001.
    static ConnectionString parse(std::string_view text);

    // The value of the first pair with this keyword, as written (braces removed).
    std::optional<std::string> value(std::string_view keyword) const;
    void set(const std::string &keyword, const std::string &value);

    // Writes one pair, braced when the value needs it.
    static std::string pair(const std::string &keyword, const std::string &value);

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

} // namespace liteaccess
