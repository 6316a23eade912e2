// bench-ini [lines, default 1000000]: builds a data.ini whose [配置] section holds that many
// entries, then times IniFile writes on it: a new key (added at the section's end), a replaced
// value, twenty control values in one writeEntries, and one read. Each write reads, edits and
// replaces the whole file, so the time should grow with the file's size, not with its square.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/cpu_time.h"
#include "core/ini_file.h"
#include "core/text_codec.h"

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1000000L;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarvo-bench-ini";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "data.ini";
    {
        std::string text = tarvo::utf8ToGbk("[配置]\r\n");
        for (long i = 0; i < lines; ++i) text += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
        text += tarvo::utf8ToGbk("[编辑框]\r\n编辑框_线程=20\r\n");
        std::ofstream(file, std::ios::binary) << text;
    }
    std::printf("data.ini: %ld lines in [配置], %.1f MB\n", lines,
                static_cast<double>(std::filesystem::file_size(file)) / (1024 * 1024));

    tarvo::IniFile ini(file);
    auto timed = [](const char* what, auto&& action) {
        const auto cpu = tarvo::bench::processCpuTime();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = action();
        std::printf("%-44s %8.0f ms (%.0f ms CPU)%s\n", what, msSince(start),
                    1000 * (tarvo::bench::processCpuTime() - cpu).total(), ok ? "" : "  FAILED");
    };
    timed("write a new key at the end of [配置]", [&] { return ini.write("配置", "高度", "600"); });
    timed("replace a value in [配置]", [&] { return ini.write("配置", "key500", "changed"); });
    std::vector<std::pair<std::string, std::string>> controls;
    for (int i = 0; i < 20; ++i) controls.emplace_back("控件" + std::to_string(i), std::to_string(i));
    timed("writeEntries: 20 new keys in [配置]", [&] { return ini.writeEntries("配置", controls); });
    timed("read the last key of [配置]", [&] { return ini.read("配置", "控件19") == "19"; });
    std::filesystem::remove_all(folder);
    return 0;
}
