#include "app/gui/program_settings.h"

#include <string>
#include <utility>
#include <vector>

#include "labels/control_state_codec.h"

namespace tarvo {

namespace {

std::string trimBlanks(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

}  // namespace

WindowSize storedWindowSize(const IniFile& dataIni, WindowSize current) {
    WindowSize size = current;
    const int height = lenientInt(dataIni.read(kConfigSection, kHeightKey));
    const int width = lenientInt(dataIni.read(kConfigSection, kWidthKey));
    if (height >= kMinimumHeight) size.height = height;
    if (width >= kMinimumWidth) size.width = width;
    return size;
}

bool storeWindowSize(IniFile& dataIni, WindowSize size) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {std::string(kHeightKey), std::to_string(size.height)},
        {std::string(kWidthKey), std::to_string(size.width)},
    };
    return dataIni.writeEntries(kConfigSection, entries);
}

std::string storedBaseUrl(const IniFile& dataIni) {
    std::string url = trimBlanks(dataIni.read(kConfigSection, kBaseUrlKey));
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.empty()) return std::string(kDefaultBaseUrl);
    return url;
}

std::string storedCaFile(const IniFile& dataIni) { return trimBlanks(dataIni.read(kConfigSection, kCaFileKey)); }

AppSettings serviceSettings(const IniFile& dataIni) {
    AppSettings settings;
    settings.baseUrl = storedBaseUrl(dataIni);
    settings.caFile = storedCaFile(dataIni);
    return settings;
}

}  // namespace tarvo
