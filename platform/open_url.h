#pragma once
// Opens a web address in the system's default browser.
#include <string_view>

namespace tarvo {

// Only absolute http and https addresses are opened; anything else (files, other schemes, text
// that is no address) is refused with false, since the address comes from a settings file.
bool openUrl(std::string_view url);

// The check openUrl() applies.
bool isWebAddress(std::string_view url);

}  // namespace tarvo
