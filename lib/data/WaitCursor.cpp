#include "data/WaitCursor.h"

namespace data {

namespace {
WaitCursorHook *g_hook = nullptr;
}

void SetWaitCursorHook(WaitCursorHook *hook)
{
    g_hook = hook;
}

WaitCursorScope::WaitCursorScope() : m_hook(g_hook)
{
    if (m_hook)
        m_hook->Begin();
}

WaitCursorScope::~WaitCursorScope()
{
    if (m_hook)
        m_hook->End();
}

} // namespace data
