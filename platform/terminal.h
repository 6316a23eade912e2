#pragma once
// Whether standard error goes to a terminal (progress lines are only drawn there). Part of the
// platform's Qt-free library, so that tarvo-cli can use it too.

namespace tarvo {

bool stderrIsTerminal();

}  // namespace tarvo
