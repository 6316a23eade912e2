#pragma once
// A temporary folder for one test, removed with everything in it when the object goes.
#include <filesystem>
#include <string>

namespace tarvo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / std::filesystem::path(std::u8string(name.begin(), name.end())); }

private:
    std::filesystem::path path_;
};

std::string readFileBytes(const std::filesystem::path& file);
// Creates missing parent folders.
void writeFileBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace tarvo::test
