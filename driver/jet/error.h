#pragma once

#include <stdexcept>
#include <string>

namespace liteaccess::jet {

// Why the reader failed: the file cannot be read, is damaged, uses something this reader does
// not handle (encryption, a newer format), has no object of the name asked for, was changed by
// another program since a change to it was read, has a password that was not given, or a row
// to delete is one that another row refers to through an enforced relationship.
enum class ErrorKind { Io, Corrupt, Unsupported, NotFound, Conflict, Denied, Referenced };

// Every failure of the Jet/ACE reader: a full sentence meant for the user, and its kind.
class JetError : public std::runtime_error {
public:
    JetError(ErrorKind kind, const std::string &message) : std::runtime_error(message), m_kind(kind)
    { }

    ErrorKind kind() const { return m_kind; }

private:
    ErrorKind m_kind;
};

[[noreturn]] inline void corrupt(const std::string &message)
{
    throw JetError(ErrorKind::Corrupt, message);
}

[[noreturn]] inline void unsupported(const std::string &message)
{
    throw JetError(ErrorKind::Unsupported, message);
}

} // namespace liteaccess::jet
