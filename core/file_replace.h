#pragma once
// Whole-file writes that never leave a half-written file: the bytes go to a temporary file
// beside the target, which is then renamed over it, so the file is always either the old or
// the new version. Missing folders are created.
#include <filesystem>
#include <string_view>

namespace tarvo {

// False (the old file untouched, no temporary file left) when the file cannot be written.
bool replaceFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarvo
