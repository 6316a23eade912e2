#pragma once
// Decodes barcodes and QR codes of an image file with zbarimg (zbar-tools), the way a scanner
// would read a printed label.
#include <filesystem>
#include <optional>
#include <string>

namespace tarvo::test {

enum class CodeKind { Code128, Qr };

// The bytes of the one code of that kind in the image; nullopt when there is none, or more
// than one, or zbarimg is missing.
std::optional<std::string> decodeSingleCode(const std::filesystem::path& image, CodeKind kind);
// Runs a command line through the shell; true when it exits with status 0.
bool runCommand(const std::string& commandLine);

}  // namespace tarvo::test
