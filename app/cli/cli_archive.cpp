/*
 * Answers two questions from the results archive: what is stored for given identifiers, and what
 * was spent since a day. Both commands check that the archive file exists, open it read-only and
 * test that it can be read before they write any row. Rows go to out as tab-separated lines and
 * messages go to err, so the output can be piped on. The exit status tells a complete answer from
 * a partial or failed one.
 */
#include "app/cli/cli_archive.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "app/cli/cli_commands.h"
#include "archive/archive_time.h"
#include "archive/result_archive.h"
#include "core/path_text.h"
#include "core/program_files.h"
#include "exchange/fast_import.h"

namespace tarvo::cli {

namespace {

// Keeps a multi-line result in one column of one row, since tabs and line ends are the separators
// of the output. A line feed becomes " | " and a tab or carriage return a blank, so "a\nb" is
// printed as "a | b".
std::string oneLine(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') out += " | ";
        else if (c == '\t' || c == '\r') out += ' ';
        else out += c;
    }
    return out;
}

std::string upper(std::string text) {
    // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned
    // char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The archive for reading, or null (with a message) when the folder has none.
bool archiveExists(const std::filesystem::path& file, std::ostream& err) {
    // With an error code the check does not throw; a path that cannot be examined is reported like
    // a missing archive.
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return true;
    err << "tarvo-cli: there is no results archive " << pathToUtf8(file) << " (a run with --home DIR makes it)\n";
    return false;
}

// False (with the reason) when the archive is there but cannot be read, so that nothing is
// reported as "not in the archive" or as no spending for that reason.
bool readable(const ResultArchive& archive, std::ostream& err) {
    const std::string failure = archive.failure();
    if (failure.empty()) return true;
    err << "tarvo-cli: " << failure << "\n";
    return false;
}

}  // namespace

int findResults(const Options& options, std::ostream& out, std::ostream& err) {
    // Arguments may hold many identifiers each (a pasted list), split like an import.
    std::string text;
    // The line end keeps the last identifier of one argument apart from the first of the next.
    for (const std::string& argument : options.identifiers) text += argument + "\n";
    if (!options.inputFile.empty()) {
        std::ostringstream read;
        // A single dash stands for standard input. Text from a file or from there is added to the
        // arguments, so both sources can be used together.
        if (options.inputFile == "-") {
            read << std::cin.rdbuf();
        } else {
            std::ifstream in(pathFromUtf8(options.inputFile), std::ios::binary);
            if (!in) {
                err << "tarvo-cli: cannot read the input file " << options.inputFile << "\n";
                return kExitFailure;
            }
            read << in.rdbuf();
        }
        text += read.str();
    }
    std::vector<std::string> identifiers;
    std::set<std::string> seen;
    for (std::string& identifier : tokenise(text)) {
        // Upper case comes before the duplicate test, so "ab1" and "AB1" count as one identifier.
        // The vector keeps first-seen order for the list of missing ones, which the set alone
        // would lose.
        identifier = upper(std::move(identifier));
        if (seen.insert(identifier).second) identifiers.push_back(identifier);
    }
    const ProgramFiles files = ProgramFiles::fromUtf8(options.home);
    if (!archiveExists(files.resultArchive(), err)) return kExitFailure;
    const ResultArchive archive(files.resultArchive(), ResultArchive::Mode::ReadOnly);
    if (!readable(archive, err)) return kExitFailure;

    std::set<std::string> found;
    for (const ArchivedResult& entry : archive.find(identifiers)) {
        // One identifier may have several archived entries; the set only notes that there was at
        // least one.
        found.insert(entry.identifier);
        out << entry.identifier << '\t' << entry.serviceId << '\t' << entry.serviceName << '\t'
            << localTimeText(entry.time) << '\t' << entry.reference << '\t' << entry.status << '\t'
            << entry.price.text() << '\t' << oneLine(entry.result) << '\n';
    }
    int missing = 0;
    for (const std::string& identifier : identifiers) {
        if (found.count(identifier)) continue;
        // The heading is printed once, before the first missing identifier, because the count is
        // tested before it is raised.
        if (missing++ == 0) err << "tarvo-cli: not in the archive:\n";
        err << "  " << identifier << "\n";
    }
    // Rows that were found have been printed even when the status says unfinished.
    return missing == 0 ? kExitOk : kExitUnfinished;
}

int spentReport(const Options& options, std::ostream& out, std::ostream& err) {
    // The date is checked before the archive is touched, so a mistyped day is reported as a usage
    // error whether or not an archive exists.
    const std::optional<std::int64_t> since = localDayStart(options.since);
    if (!since) {
        err << "tarvo-cli: --since needs a date such as 2026-12-01, not \"" << options.since << "\"\n";
        return kExitUsage;
    }
    const ProgramFiles files = ProgramFiles::fromUtf8(options.home);
    if (!archiveExists(files.resultArchive(), err)) return kExitFailure;
    const ResultArchive archive(files.resultArchive(), ResultArchive::Mode::ReadOnly);
    if (!readable(archive, err)) return kExitFailure;
    // The totals are summed from the same rows that are printed, so the last line agrees with the
    // lines above it.
    int orders = 0;
    Money credit;
    out << "day\tservice\tname\torders\tcredit\n";
    for (const SpentDay& day : archive.spent(*since, options.serviceId)) {
        out << day.day << '\t' << day.serviceId << '\t' << day.serviceName << '\t' << day.orders << '\t'
            << day.credit.text() << '\n';
        orders += day.orders;
        credit += day.credit;
    }
    // Three tabs skip the service and name columns and put the sum under "orders". This line
    // appears even when no day matched, with 0 orders.
    out << "total\t\t\t" << orders << '\t' << credit.text() << '\n';
    return kExitOk;
}

}  // namespace tarvo::cli
