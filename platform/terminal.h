#pragma once
// Whether standard error goes to a terminal (progress lines are only drawn there). Header-only,
// so that tarvo-cli, which links no Qt, can use it too.
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarvo {

inline bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(::fileno(stderr)) != 0;
#endif
}

}  // namespace tarvo
