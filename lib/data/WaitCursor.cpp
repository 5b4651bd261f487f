/*
 * Counts open scopes and batches so that nested ones share one Begin() and End(): a scope shows
 * the cursor, while a batch only keeps it up between scopes.
 */
#include "data/WaitCursor.h"

namespace data {

namespace {

WaitCursorHook *g_hook = nullptr;
WaitCursorHook *g_shownBy = nullptr; // the hook that showed the cursor now up, if any
int g_scopes = 0;
int g_batches = 0;

void hideWhenIdle()
{
    if (g_scopes == 0 && g_batches == 0 && g_shownBy) {
        // Cleared before End(), so a scope closing inside that call cannot end the hook twice.
        WaitCursorHook *hook = g_shownBy;
        g_shownBy = nullptr;
        hook->End();
    }
}

} // namespace

void SetWaitCursorHook(WaitCursorHook *hook)
{
    g_hook = hook;
}

WaitCursorScope::WaitCursorScope()
{
    ++g_scopes;
    if (!g_shownBy && g_hook) {
        g_shownBy = g_hook;
        g_hook->Begin();
    }
}

WaitCursorScope::~WaitCursorScope()
{
    --g_scopes;
    hideWhenIdle();
}

WaitCursorBatch::WaitCursorBatch()
{
    ++g_batches;
}

WaitCursorBatch::~WaitCursorBatch()
{
    --g_batches;
    hideWhenIdle();
}

} // namespace data
