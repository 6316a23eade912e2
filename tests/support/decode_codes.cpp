#include "support/decode_codes.h"

#include <cstdlib>

#include "support/temp_dir.h"

namespace tarvo::test {

bool runCommand(const std::string& commandLine) { return std::system(commandLine.c_str()) == 0; }

std::optional<std::string> decodeSingleCode(const std::filesystem::path& image, CodeKind kind) {
    const std::string only = kind == CodeKind::Qr ? " -Sdisable -Sqrcode.enable" : " -Sdisable -Scode128.enable";
    const std::string base = "zbarimg -q --nodbus" + only + " '" + image.string() + "'";
    const std::filesystem::path out = image.string() + ".zbar";
    // The xml form counts the codes; --raw gives their bytes untouched (codes may hold line breaks).
    if (!runCommand(base + " --xml > '" + out.string() + "' 2>/dev/null")) return std::nullopt;
    const std::string xml = readFileBytes(out);
    std::size_t count = 0;
    for (std::size_t at = 0; (at = xml.find("<symbol ", at)) != std::string::npos; ++at) ++count;
    if (count != 1 || !runCommand(base + " --raw > '" + out.string() + "' 2>/dev/null")) return std::nullopt;
    std::string raw = readFileBytes(out);
    std::filesystem::remove(out);
    if (!raw.empty() && raw.back() == '\n') raw.pop_back();  // zbarimg ends each code with one
    return raw;
}

}  // namespace tarvo::test
