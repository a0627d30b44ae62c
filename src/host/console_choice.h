#pragma once

// Started from a console, the program writes to that console; started under a debugger
// without one, it opens its own so the output is seen; started normally it has none.
inline bool needsOwnConsole(bool attachedToParentConsole, bool debuggerPresent) {
    return !attachedToParentConsole && debuggerPresent;
}
