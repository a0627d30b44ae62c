// A GUI-subsystem program that opens the debug console, as the host does under a debugger.
// The exit code tells the test what happened: 0 when the console was allocated and both
// standard streams were reopened on it; 10 + the missing parts otherwise.
#include "host/win32_host_win.h"

#include <cstdio>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (GetConsoleWindow() != nullptr && AttachConsole(ATTACH_PARENT_PROCESS))
        return 2; // the probe must start without a console
    const DebugConsole console = OpenDebugConsole();
    int missing = 0;
    if (!console.allocated)
        missing |= 1;
    if (!console.stdoutReopened)
        missing |= 2;
    if (!console.stderrReopened)
        missing |= 4;
    if (missing == 0 && (std::fputs("console\n", stdout) < 0 || std::fflush(stdout) != 0))
        missing |= 8;
    return missing == 0 ? 0 : 10 + missing;
}
