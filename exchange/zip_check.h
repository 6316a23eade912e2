#pragma once
// Checks a file that should hold a whole zip container (an xlsx workbook): it starts with a
// local file header and ends with the end-of-central-directory record. The exporter checks its
// own output with it before it says "saved": a library that opened some other file name (a
// narrow fopen under a foreign code page) leaves the expected file empty.
#include <filesystem>
#include <string>

namespace tarvo {

// True when the file looks whole; otherwise false with the reason in *why.
bool isCompleteZipFile(const std::filesystem::path& file, std::string* why);

}  // namespace tarvo
