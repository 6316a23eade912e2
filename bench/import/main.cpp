// bench-import: times the fast import of 100,000 identifiers (a mix of valid 15-digit IMEIs
// and 12-character serial numbers, a tenth of them repeated) into a table of 0 and of 100,000
// rows, with and without the duplicate filter. Target: under 1 s for each.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/table_layout.h"
#include "exchange/fast_import.h"

using namespace tarvo;

namespace {

constexpr int kTokens = 100000;

std::string imei(std::mt19937_64& rng) {
    std::string digits;
    for (int i = 0; i < 14; ++i) digits += static_cast<char>('0' + rng() % 10);
    for (char check = '0'; check <= '9'; ++check) {
        if (passesImeiCheck(digits + check)) return digits + check;
    }
    return digits + '0';
}

std::string serial(std::mt19937_64& rng) {
    static const char kAlphabet[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::string text;
    for (int i = 0; i < 12; ++i) text += kAlphabet[rng() % (sizeof(kAlphabet) - 1)];
    return text;
}

std::string identifier(std::mt19937_64& rng) { return rng() % 3 == 0 ? serial(rng) : imei(rng); }

std::string pasteText(std::mt19937_64& rng, int count) {
    std::string text;
    std::vector<std::string> recent;
    for (int i = 0; i < count; ++i) {
        std::string token = (i > 0 && rng() % 10 == 0) ? recent[rng() % recent.size()] : identifier(rng);
        recent.push_back(token);
        text += token;
        text += "\r\n";
    }
    return text;
}

ResultTable tableOf(std::mt19937_64& rng, int rows) {
    ResultTable table;
    rebuildForService(table, "型号\r\n颜色\r\n激活状态");
    for (int i = 0; i < rows; ++i) {
        const int row = table.appendRow();
        table.setChecked(row, true);
        table.setCellText(row, col::kId, std::to_string(row));
        table.setCellText(row, col::kIdentifier, identifier(rng));
    }
    return table;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of this process: on a busy machine the wall time also counts the waits for a
// processor, which this figure leaves out.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A yardstick for the machine's state: the mean time of one dependent random read in 64 MB
// (the index's work is mostly such reads), in nanoseconds.
double randomReadNanoseconds() {
    constexpr std::size_t kSlots = std::size_t{64} << 20 >> 2;
    std::vector<std::uint32_t> next(kSlots);
    for (std::size_t i = 0; i < kSlots; ++i) next[i] = static_cast<std::uint32_t>(i);
    std::mt19937 rng(7);
    for (std::size_t i = kSlots - 1; i > 0; --i) std::swap(next[i], next[rng() % i]);  // one long cycle
    constexpr int kReads = 2000000;
    std::uint32_t at = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) at = next[at];
    const double elapsed = seconds(std::chrono::steady_clock::now() - start);
    return at == 0xFFFFFFFFu ? 0 : elapsed * 1e9 / kReads;
}

}  // namespace

int main() {
    std::printf("random read in 64 MB: %.0f ns\n", randomReadNanoseconds());
    std::mt19937_64 rng(20240601);
    const std::string paste = pasteText(rng, kTokens);
    std::printf("paste: %d tokens, %zu bytes\n", kTokens, paste.size());
    bool allUnder = true;
    for (const int rows : {0, 100000}) {
        for (const bool filter : {false, true}) {
            ResultTable table = tableOf(rng, rows);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = cpuSeconds();
            const ImportSummary summary = importTokens(ImportMode::SerialNumbers, paste, true, filter, table);
            const double elapsed = seconds(std::chrono::steady_clock::now() - start);
            const double cpu = cpuSeconds() - cpuStart;
            allUnder = allUnder && elapsed < 1.0;
            std::printf("into %6d rows, duplicate filter %-3s: %.3f s wall, %.3f s cpu (%d appended, %d duplicates skipped)\n",
                        rows, filter ? "on" : "off", elapsed, cpu, summary.appended, summary.skippedDuplicates);
        }
    }
    // The live counter runs on every keystroke.
    {
        const auto start = std::chrono::steady_clock::now();
        const PasteCounts counts = countPaste(paste);
        std::printf("counter over the paste: %.3f s (%s)\n", seconds(std::chrono::steady_clock::now() - start),
                    counterText(counts).c_str());
    }
    std::printf(allUnder ? "all imports under 1 s\n" : "SOME IMPORT TOOK 1 s OR MORE\n");
    return allUnder ? 0 : 1;
}
