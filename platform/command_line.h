#pragma once
// The program's arguments as UTF-8 text. On Windows they are read from the wide command line,
// so any name the shell can pass arrives whole (argv holds them in the ANSI code page, where
// Chinese names may turn into "?"); elsewhere argv's bytes are passed on as they are.
#include <string>
#include <vector>

namespace tarvo {

// The arguments after the program name.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// While it lives, text written to the console is read as UTF-8 (Windows' console otherwise
// shows it in its OEM code page); the console's code page is restored afterwards. Nothing to
// do elsewhere.
class Utf8ConsoleOutput {
public:
    Utf8ConsoleOutput();
    ~Utf8ConsoleOutput();
    Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
    Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

private:
    unsigned previousCodePage_ = 0;
};

}  // namespace tarvo
