// SPDX-License-Identifier: MIT
// Linked into every test: a test binary started by hand on the machine's
// own network would send its broadcasts, pings and port checks out of the
// real interfaces. Tests run only inside tools/testnet/isolate, which gives
// them a network namespace of their own and says so in VANTOR_ISOLATED.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class IsolationGuard
{
public:
    IsolationGuard()
    {
        const char* isolated = std::getenv("VANTOR_ISOLATED");
        if (isolated && std::strcmp(isolated, "1") == 0)
            return;
        std::fputs("This test runs only in a network namespace of its own: "
                   "tools/testnet/isolate TEST [ARGS...] (as ctest runs it).\n",
            stderr);
        // The exit status ctest and automake read as "skipped".
        std::_Exit(77);
    }
};

const IsolationGuard guard;

} // namespace
