// tarvo-cli run writes every result through to the history within about a second: a run killed
// in the middle of its batch (no chance to save) leaves every result it had fetched before in the
// file, and the run started again pays for nothing twice and fetches none of them again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli_process.h"
#include "core/history_store.h"
#include "core/program_files.h"
#include "core/table_layout.h"
#include "sim/simulator.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

constexpr const char* kHeld = "356796486399999";  // answers "not ready" until the test lets it finish

sim::Scenario answering(const char* status, const char* code = "") {
    sim::Scenario scenario;
    sim::ScriptedAnswer answer;
    answer.status = status;
    answer.code = code;
    scenario.answers.push_back(answer);
    return scenario;
}

// The references of the rows the file holds as finished (none when it cannot be read).
std::vector<std::string> finishedInFile(const std::filesystem::path& file) {
    ResultTable table;
    std::vector<std::string> references;
    if (!HistoryStore(file, HistoryAccess::ReadOnly).load(table)) return references;
    for (int r = 1; r < table.rowCount(); ++r) {
        if (table.cellText(r, col::kStatus) == status::kDone) references.push_back(table.cellText(r, col::kReference));
    }
    return references;
}

}  // namespace

TEST(CliWriteThrough, KilledRunKeepsTheResultsItFetched) {
    auto config = sim::SimConfig::builtInDefault();
    config.pendingPolls = 0;
    sim::Simulator simulator(config);
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1e6);
    simulator.setScenario(kHeld, answering("1"));
    test::TempDir home;
    std::string input = std::string(kHeld) + "\n";
    for (int i = 0; i < 20; ++i) input += std::to_string(356796486300700LL + i) + "\n";
    test::writeFileBytes(home / "input.txt", input);
    const std::vector<std::string> args{"--url", simulator.baseUrl(), "--user", "demo", "run", "--service", "9",
                                        "--input", (home / "input.txt").string(), "--home", home.path().string(),
                                        "--interval", "1", "--threads", "4", "--quiet"};
    const auto file = *ProgramFiles(home.path()).historyFile("9");

    test::CliProcess first(args, home / "out.txt", home / "err.txt");
    // The 20 results reach the file while the held record keeps the run going; then it is killed.
    ASSERT_TRUE(test::eventually([&] { return finishedInFile(file).size() == 20; })) << first.errText();
    ASSERT_TRUE(first.signal(SIGKILL));
    EXPECT_EQ(first.wait().signal, SIGKILL);
    const std::vector<std::string> kept = finishedInFile(file);
    ASSERT_EQ(kept.size(), 20u);
    std::map<std::string, int> pollsBefore;
    for (const auto& reference : kept) pollsBefore[reference] = simulator.pollCount(reference);

    simulator.setScenario(kHeld, answering("2", "Model: iPhone"));
    const test::CliExit again = test::runCli(args, home);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(finishedInFile(file).size(), 21u);
    for (const auto& [identifier, count] : simulator.submitCounts()) EXPECT_EQ(count, 1) << identifier;
    for (const auto& [reference, polls] : pollsBefore) {
        EXPECT_EQ(simulator.pollCount(reference), polls) << reference << " was fetched again";
    }
}
