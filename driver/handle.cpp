/*
 * Keeps the set of live handles under one mutex; construction adds a handle, destruction removes
 * it, and lookups consult the set.
 */
#include "handle.h"

#include <mutex>
#include <unordered_set>

namespace liteaccess {

namespace {

std::mutex g_registryMutex;

std::unordered_set<const Handle *> &registry()
{
    static std::unordered_set<const Handle *> live;
    return live;
}

} // namespace

Handle::Handle(HandleKind kind) : m_kind(kind)
{
    std::lock_guard lock(g_registryMutex);
    registry().insert(this);
}

Handle::~Handle()
{
    std::lock_guard lock(g_registryMutex);
    registry().erase(this);
}

Handle *Handle::find(SQLHANDLE raw, HandleKind kind)
{
    if (!raw)
        return nullptr;
    std::lock_guard lock(g_registryMutex);
    auto *candidate = static_cast<const Handle *>(raw);
    // Membership must be tested first: reading m_kind through a pointer to a destroyed handle
    // would be undefined.
    if (!registry().contains(candidate) || candidate->m_kind != kind)
        return nullptr;
    return const_cast<Handle *>(candidate);
}

} // namespace liteaccess
