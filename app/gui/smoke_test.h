#pragma once
// tarvo --smoke-test: a self-check of an installed program that needs no user and no service.
// It opens the main window and the login window in the program folder and checks that the
// program can keep its files there (data.ini, 历史记录/, template/, file/).
#include <ostream>

namespace tarvo {

// Runs the checks in programFolder() with the running QApplication, one line per check on out;
// 0 when every check passed, 1 otherwise.
int runSmokeTest(std::ostream& out);

}  // namespace tarvo
