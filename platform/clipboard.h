#pragma once
// The system clipboard, text only. Texts are UTF-8; CR LF line ends are kept as given.
#include <string>
#include <string_view>

namespace tarvo {

// False when there is no GUI application or no clipboard.
bool setClipboardText(std::string_view text);
std::string clipboardText();

}  // namespace tarvo
