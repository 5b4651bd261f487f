#pragma once

namespace data {

// The UI shows a wait cursor while the layer opens a query or fetches rows. The layer does
// not know the UI: the UI installs a hook, and the layer brackets its slow work with a scope.
class WaitCursorHook {
public:
    virtual ~WaitCursorHook() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
};

// Installs the hook (nullptr removes it). The hook must outlive every query.
void SetWaitCursorHook(WaitCursorHook *hook);

// Shows the wait cursor while slow work runs. Nested scopes show it once.
class WaitCursorScope {
public:
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope &) = delete;
    WaitCursorScope &operator=(const WaitCursorScope &) = delete;
};

// One user action that may fetch several times: once a scope inside it has shown the wait
// cursor, the cursor stays until the batch ends, so the user sees one wait, not one per block.
// A batch in which nothing fetches shows nothing.
class WaitCursorBatch {
public:
    WaitCursorBatch();
    ~WaitCursorBatch();
    WaitCursorBatch(const WaitCursorBatch &) = delete;
    WaitCursorBatch &operator=(const WaitCursorBatch &) = delete;
};

} // namespace data
