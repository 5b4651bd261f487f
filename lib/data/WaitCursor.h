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

class WaitCursorScope {
public:
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope &) = delete;
    WaitCursorScope &operator=(const WaitCursorScope &) = delete;

private:
    WaitCursorHook *m_hook;
};

} // namespace data
