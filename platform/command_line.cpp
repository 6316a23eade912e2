/*
 * Fetches the program's arguments as UTF-8 and switches the console's output code page for the
 * lifetime of an object. The Windows half converts the wide command line, while the other half
 * passes argv on and leaves the console alone.
 */
#include "platform/command_line.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace tarvo {

#ifdef _WIN32

namespace {

// Invalid UTF-16 (an unpaired surrogate) becomes U+FFFD: such a name cannot be opened, and
// the command that uses it says so.
std::string toUtf8(const wchar_t* wide) {
    const int length = static_cast<int>(wcslen(wide));
    if (length == 0) return {};
    // The first call only measures. Because the length is passed, no terminating zero is counted,
    // so the string gets exactly the text's bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
    return text;
}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // With argc 0 both ends are argv, which gives an empty list.
    if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

Utf8ConsoleOutput::Utf8ConsoleOutput() : previousCodePage_(GetConsoleOutputCP()) {
    // Code page 0 means that the query failed, for example without a console; the destructor tests
    // the same condition, so it undoes only a change made here.
    if (previousCodePage_ != 0 && previousCodePage_ != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
}

Utf8ConsoleOutput::~Utf8ConsoleOutput() {
    if (previousCodePage_ != 0 && previousCodePage_ != CP_UTF8) SetConsoleOutputCP(previousCodePage_);
}

#else

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

Utf8ConsoleOutput::Utf8ConsoleOutput() = default;
Utf8ConsoleOutput::~Utf8ConsoleOutput() = default;

#endif

}  // namespace tarvo
