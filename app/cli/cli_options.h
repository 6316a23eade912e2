#pragma once
// Command line of tarvo-cli. The API key never comes from the command line (it would show in
// process lists and shell history): it is read from TARVO_KEY or from the file --key-file names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::cli {

struct Options {
    std::string command;          // "services", "balance", "run", "export", "labels", "find" or "spent"
    std::string baseUrl;          // --url, or TARVO_URL
    std::string user;             // --user, or TARVO_USER
    std::string keyFile;          // --key-file
    std::string caFile;           // --ca-file
    std::string home;             // --home: folder that holds 历史记录/ ("": defaultProgramFolder())
    std::string serviceId;        // --service
    std::string inputFile;        // --input ("-" = standard input)
    int threads = 20;             // --threads
    int pollIntervalSeconds = 3;  // --interval
    int pollLimit = 10;           // --limit
    bool useHistory = true;       // --no-history turns it off
    bool fresh = false;           // --fresh: keep the old history aside and start a new table
    bool payAgain = false;        // --pay-again (with --fresh): submit even what was paid for before
    bool progress = true;         // --quiet turns it off
    std::string xlsxFile;         // run --xlsx: also write the finished table as a workbook
    std::optional<std::string> maxCharge;  // run --max-charge: refuse to start when the expected charge is higher
    int skipCheckedDays = -1;     // run --skip-checked: leave out identifiers finished in the service
                                  // within this many days (-1: keep them all)
    std::vector<std::string> identifiers;  // find: the identifiers (arguments, or --input FILE)
    std::string since;            // spent --since YYYY-MM-DD
    std::string outputFile;       // export --output
    std::string columns;          // export --columns: grid column indexes, "1,2,4"
    // labels: one PDF page per checked, finished row of the saved history (--output above)
    std::string templateName;     // --template (template/NAME.ini; the built-in default when missing)
    double labelWidthMm = 50;     // --width
    double labelHeightMm = 30;    // --height
    int dpi = 300;                // --dpi
    double offsetXMm = 0;         // --offset-x
    double offsetYMm = 0;         // --offset-y
    bool landscape = false;       // --landscape
    bool help = false;            // --help or -h: print the usage (of the command, when one is given)
};

// Parses argv; on failure returns nothing and sets *error to a message for the user.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error);

// The key from TARVO_KEY or the key file (first line, blanks removed); "" with *error set.
std::string readKey(const Options& options, std::string* error);

std::string usageText();
// The usage of one command with its exit statuses; the whole usage for an unknown one.
std::string commandUsageText(std::string_view command);

}  // namespace tarvo::cli
