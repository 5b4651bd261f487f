#pragma once

#include "diagnostics.h"

namespace liteaccess {

enum class HandleKind { Environment, Connection, Statement, Descriptor };

// The common part of every handle the driver gives out: its kind and its diagnostic area.
// Live handles are registered, so a stale or foreign pointer is refused instead of read.
class Handle {
public:
    explicit Handle(HandleKind kind);
    virtual ~Handle();
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HandleKind kind() const { return m_kind; }
    Diagnostics &diagnostics() { return m_diagnostics; }
    const Diagnostics &diagnostics() const { return m_diagnostics; }

    // The live handle of the given kind behind `raw`, or nullptr for anything else.
    static Handle *find(SQLHANDLE raw, HandleKind kind);

private:
    HandleKind m_kind;
    Diagnostics m_diagnostics;
};

} // namespace liteaccess
