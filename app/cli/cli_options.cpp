/*
 * Turns the command line and the environment into an Options value, reads the account key and
 * builds the help texts. parseOptions works in stages: environment defaults, a UTF-8 check of all
 * arguments, one pass that stores the options, then the checks of the chosen command. Each command
 * returns as soon as its own needs are met, so those that work on saved files ask for no service
 * address or user. Failures come back as an empty result with the reason in *error. The key is not
 * part of Options: readKey fetches it separately.
 */
#include "app/cli/cli_options.h"

#include <cstdlib>
#include <fstream>

#include "core/money.h"
#include "core/path_text.h"
#include "core/program_folder_choice.h"
#include "core/text_codec.h"

namespace tarvo::cli {

namespace {

// A variable that is set but empty counts as not set and gives the fallback. The null test comes
// first because getenv returns null for an unknown name.
std::string envOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::move(fallback);
}

// Accepts the text only when stoi used all of it: for "12x" it stops after 2 of 3 characters and
// the result is false. Empty text and numbers too large for an int make stoi throw, which is also
// false. *out changes on success only, so a default in it survives a failure.
bool parseInt(const std::string& text, int* out) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size()) return false;
        *out = value;
        return true;
    } catch (...) {
        return false;
    }
}

// Works like parseInt: "1.5mm" is refused because stod stops after 3 of 5 characters, and *out is
// written on success only.
bool parseDecimal(const std::string& text, double* out) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size()) return false;
        *out = value;
        return true;
    } catch (...) {
        return false;
    }
}

// Removes blanks everywhere, not only at the ends: "ab c\r" becomes "abc". This also drops the CR
// that getline leaves when a file with CR LF line ends is read on a system that does not convert
// them.
std::string withoutBlanks(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    }
    return out;
}

}  // namespace

namespace {

// commandUsageText spells out the same global options in its own usage line, so a new global
// option has to be added in both places.
constexpr const char* kGlobalUsage =
    "usage: tarvo-cli [--url URL] [--user NAME] [--key-file FILE] [--ca-file FILE] COMMAND\n";

struct CommandUsage {
    const char* command;
    const char* text;
};

// Both help functions read this table: usageText prints the entries in this order and
// commandUsageText looks one up by name. The names must match those parseOptions accepts; a
// command missing here would get the general text when its own help is asked for.
constexpr CommandUsage kCommandUsage[] = {
    {"services",
     "  services                 list the query services (id, name, price, time, fields)\n"},
    {"balance",
     "  balance                  show the account's balance (exit status 1 and the reason\n"
     "                           when it cannot be had: wrong user or key, no answer, TLS)\n"},
    {"run",
     "  run --service ID --input FILE [--threads N] [--interval S] [--limit N]\n"
     "      [--home DIR] [--no-history] [--fresh [--pay-again]] [--quiet]\n"
     "                           query every identifier of FILE ('-' = stdin) and print\n"
     "                           the finished table as tab-separated text\n"
     "      [--xlsx FILE]            and also write it as an xlsx workbook (every text column)\n"
     "                           With a history (DIR/历史记录/ID.egd) a run resumes: identifiers\n"
     "                           already in it are not added again, rows with a reference\n"
     "                           number are polled again; rows without one are submitted (paid),\n"
     "                           and so are rows whose outcome proves nothing was charged (not\n"
     "                           sent, 余额不足！, 无效的用户！, Invalid API Key!, 网络ID的值无效！).\n"
     "                           Rows marked \"may be charged\" are never submitted again.\n"
     "                           --fresh keeps the old file aside and starts a new table for the\n"
     "                           input; identifiers already paid for in the old one keep their\n"
     "                           reference number and result and are not paid for again.\n"
     "                           --pay-again (with --fresh) submits them again: charged twice.\n"
     "                           --interval: 0 to 86400 seconds (a negative value means 0)\n"
     "                           Ctrl-C, SIGTERM, SIGHUP (terminal closed) or SIGQUIT stops the\n"
     "                           batch: nothing new is submitted, requests on their way finish,\n"
     "                           the history is saved and the table printed; a second signal\n"
     "                           ends at once. A stop before the batch starts changes nothing.\n"
     "      [--max-charge AMOUNT]    refuse to start (exit 6) when the expected charge (rows to\n"
     "                           submit × price, printed on stderr first) is above AMOUNT\n"
     "      [--skip-checked DAYS]    leave out identifiers that got a result (完成 or 拒绝) in this\n"
     "                           service within DAYS days (from the results archive)\n"
     "                           Every order and result also goes to DIR/结果存档.db, which\n"
     "                           --fresh and 清空 never touch.\n"},
    {"export",
     "  export --service ID --output FILE [--home DIR] [--columns 1,2,4]\n"
     "                           write the saved results of a service (DIR/历史记录/ID.egd)\n"
     "                           as an xlsx workbook, all text columns or the ones listed\n"},
    {"labels",
     "  labels --service ID --template NAME --output FILE.pdf [--home DIR]\n"
     "      [--width MM] [--height MM] [--dpi N] [--offset-x MM] [--offset-y MM] [--landscape]\n"
     "                           one label page per checked row with status 完成 of the\n"
     "                           saved history DIR/历史记录/ID.egd, laid out by the template\n"
     "                           DIR/template/NAME.ini (defaults: 50 x 30 mm, 300 dpi;\n"
     "                           needs no service address, user or key)\n"},
    {"find",
     "  find [--home DIR] [--input FILE] IDENTIFIER...\n"
     "                           every archived result of the identifiers (any service;\n"
     "                           an argument may hold many, one a line)\n"},
    {"spent",
     "  spent --since YYYY-MM-DD [--service ID] [--home DIR]\n"
     "                           orders and credit per day and service from the archive\n"},
};

constexpr const char* kKeyUsage =
    "The key is read from the environment variable TARVO_KEY or from --key-file;\n"
    "TARVO_URL and TARVO_USER give defaults for --url and --user.\n";

// These numbers are a contract with scripts, so this text and the codes the commands return must
// change together. Status 6 depends on the command: here it is the charge limit, for labels it is
// labels left out.
constexpr const char* kRunStatusUsage =
    "exit status of run: 0 every record got a result (完成 or 拒绝); 1 nothing could be run\n"
    "  (also: the service list could not be fetched); 2 wrong command line or no key;\n"
    "  3 some records got no result (counts on stderr); 4 the history file could not be\n"
    "  written; 5 another program (the window, another run) is using the service's history,\n"
    "  nothing was submitted; 6 the expected charge is above --max-charge, nothing was sent;\n"
    "  130 (Ctrl-C), 143 (SIGTERM), 129 (SIGHUP) or 131 (SIGQUIT) stopped by that signal, the\n"
    "  results so far saved (before the batch started: nothing changed): run\n"
    "  again to go on.\n";

constexpr const char* kOtherStatusUsage =
    "exit status of services and balance: 0 shown; 1 the service gave no answer or refused\n"
    "  (the reason on stderr); 2 wrong command line or no key.\n"
    "exit status of export and labels: 0 written; 1 nothing written; 2 wrong command line;\n"
    "  3 written, but rows of the history that could not be read are left out (count on stderr);\n"
    "  6 (labels) labels with problems (empty, unencodable or oversized codes, items off the label)\n"
    "  were left out and listed on stderr as 第N行：reason; the others were written.\n"
    "exit status of find: 0 every identifier was found; 3 some were not (listed on stderr);\n"
    "  1 there is no archive. spent: 0 shown; 1 there is no archive; 2 wrong command line.\n";

}  // namespace

// Where the files go without --home: the window's folder of the same installation.
std::string dataFolderUsage() {
    // Worked out at each call, so the help shows the actual folder for this installation and user.
    return "Without --home DIR the data folder is the one the window of this installation uses\n"
           "  (the program's own folder when it is writable, else the user's data folder): here " +
           pathToUtf8(defaultProgramFolder()) + "\n";
}

std::string usageText() {
    std::string text = kGlobalUsage;
    text += "commands (tarvo-cli COMMAND --help shows one):\n";
    for (const CommandUsage& usage : kCommandUsage) text += usage.text;
    text += kKeyUsage;
    text += "tarvo-cli --version prints the version.\n";
    text += dataFolderUsage();
    text += kRunStatusUsage;
    text += kOtherStatusUsage;
    return text;
}

// Puts together only the parts that matter to one command. A name that is not in the table gets
// the full usage text.
std::string commandUsageText(std::string_view command) {
    for (const CommandUsage& usage : kCommandUsage) {
        if (command != usage.command) continue;
        std::string text = std::string("usage: tarvo-cli [--url URL] [--user NAME] [--key-file FILE] [--ca-file FILE] ") +
                           usage.command + " ...\n" + usage.text;
        // Only services, balance and run get the key text, as the other four work without an
        // account. A new command falls into the key group unless it is named here.
        if (command != "export" && command != "labels" && command != "find" && command != "spent") text += kKeyUsage;
        // services and balance keep nothing in the data folder, so its location is left out for
        // them.
        if (command != "services" && command != "balance") text += dataFolderUsage();
        text += command == "run" ? kRunStatusUsage : kOtherStatusUsage;
        return text;
    }
    return usageText();
}

// Returns the options, or nothing with the reason in *error. When help is asked for, the result
// may lack required values, so the caller must look at help before it runs anything.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error) {
    Options options;
    // Set before the arguments are read, so --url and --user override the environment. An explicit
    // empty --url also overrides it and then fails the address check below.
    options.baseUrl = envOr("TARVO_URL", "");
    options.user = envOr("TARVO_USER", "");
    for (const std::string& arg : args) {
        if (!isValidUtf8(arg)) {
            // Names and values are UTF-8 inside; a file name in another encoding would name
            // some other file (or none).
            *error = "\"" + sanitizeUtf8(arg) + "\" is not UTF-8 text; give file names and values in UTF-8";
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument whatever it looks like, so "--offset-x -1.5" works. Moving i
        // forward makes the loop skip the value. arg stays bound to the option itself, so the
        // messages here and in the two helpers below name the option and not its value. A repeated
        // option overwrites its earlier value.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        auto number = [&](int* out) {
            std::string text;
            if (!value(&text)) return false;
            if (!parseInt(text, out)) {
                *error = arg + " needs a whole number, not \"" + text + "\"";
                return false;
            }
            return true;
        };
        auto decimal = [&](double* out) {
            std::string text;
            if (!value(&text)) return false;
            if (!parseDecimal(text, out)) {
                *error = arg + " needs a number of millimetres, not \"" + text + "\"";
                return false;
            }
            return true;
        };
        // Stays true for switches without a value. The helpers set it to false after filling
        // *error, and one test at the end of the loop body serves them all.
        bool ok = true;
        if (arg == "--url") ok = value(&options.baseUrl);
        else if (arg == "--user") ok = value(&options.user);
        else if (arg == "--key-file") ok = value(&options.keyFile);
        else if (arg == "--ca-file") ok = value(&options.caFile);
        else if (arg == "--home") ok = value(&options.home);
        else if (arg == "--service") ok = value(&options.serviceId);
        else if (arg == "--input") ok = value(&options.inputFile);
        else if (arg == "--threads") ok = number(&options.threads);
        else if (arg == "--interval") ok = number(&options.pollIntervalSeconds);
        else if (arg == "--limit") ok = number(&options.pollLimit);
        else if (arg == "--xlsx") ok = value(&options.xlsxFile);
        else if (arg == "--max-charge") ok = value(&options.maxCharge.emplace());
        else if (arg == "--skip-checked") ok = number(&options.skipCheckedDays);
        else if (arg == "--since") ok = value(&options.since);
        else if (arg == "--output") ok = value(&options.outputFile);
        else if (arg == "--columns") ok = value(&options.columns);
        else if (arg == "--template") ok = value(&options.templateName);
        else if (arg == "--width") ok = decimal(&options.labelWidthMm);
        else if (arg == "--height") ok = decimal(&options.labelHeightMm);
        else if (arg == "--dpi") ok = number(&options.dpi);
        else if (arg == "--offset-x") ok = decimal(&options.offsetXMm);
        else if (arg == "--offset-y") ok = decimal(&options.offsetYMm);
        else if (arg == "--landscape") options.landscape = true;
        else if (arg == "--no-history") options.useHistory = false;
        else if (arg == "--fresh") options.fresh = true;
        else if (arg == "--pay-again") options.payAgain = true;
        else if (arg == "--quiet") options.progress = false;
        else if (arg == "--help" || arg == "-h") options.help = true;
        else if (arg == "--key") {
            *error = "the key is not taken from the command line; set TARVO_KEY or use --key-file";
            // Arguments can be seen in process lists and shell histories. This branch stands
            // before the one for unknown options, so --key gets an answer that says where the key
            // belongs.
            return std::nullopt;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            *error = "unknown option " + arg;
            return std::nullopt;
        } else if (options.command.empty()) {
            // The first argument that is neither an option nor an option's value is the command,
            // so options may stand before or after it. A lone "-" is not treated as an option.
            options.command = arg;
        } else if (options.command == "find") {
            // Only find takes further plain arguments. The command must already be known here, so
            // identifiers have to follow the word find.
            options.identifiers.push_back(arg);
        } else {
            *error = "unexpected argument " + arg;
            return std::nullopt;
        }
        if (!ok) return std::nullopt;
    }
    // Help without a command is valid and has to return before the command check, which would
    // report "no command given".
    if (options.help && options.command.empty()) return options;
    if (options.command != "services" && options.command != "balance" && options.command != "run" &&
        options.command != "export" && options.command != "labels" && options.command != "find" &&
        options.command != "spent") {
        *error = options.command.empty() ? "no command given" : "unknown command " + options.command;
        return std::nullopt;
    }
    // Placed after the command check, so an unknown command with --help is still an error, but
    // before the required values, so "run --help" works alone.
    if (options.help) return options;  // the command's usage, nothing checked or run
    if (options.command == "find") {  // reads the archive alone: no service address or account
        // Either source is enough, and both may be given together.
        if (options.identifiers.empty() && options.inputFile.empty()) {
            *error = "find needs identifiers (arguments or --input FILE)";
            return std::nullopt;
        }
        return options;
    }
    if (options.command == "spent") {
        if (options.since.empty()) {
            *error = "spent needs --since YYYY-MM-DD";
            return std::nullopt;
        }
        return options;
    }
    if (options.command == "export") {  // works on the saved file alone: no service address or account
        if (options.serviceId.empty() || options.outputFile.empty()) {
            *error = "export needs --service ID and --output FILE";
            return std::nullopt;
        }
        return options;
    }
    if (options.command == "labels") {
        if (options.serviceId.empty() || options.templateName.empty() || options.outputFile.empty()) {
            *error = "labels needs --service ID, --template NAME and --output FILE.pdf";
            return std::nullopt;
        }
        // Both limits are included: 1 and 1000 millimetres pass, 0.5 is refused.
        if (options.labelWidthMm < 1 || options.labelHeightMm < 1 || options.labelWidthMm > 1000 ||
            options.labelHeightMm > 1000) {
            *error = "--width and --height take 1 to 1000 millimetres";
            return std::nullopt;
        }
        if (options.dpi < 72 || options.dpi > 2400) {
            *error = "--dpi takes 72 to 2400 dots per inch";
            return std::nullopt;
        }
        return options;  // printing labels talks to no service
    }
    if (options.baseUrl.empty()) {
        *error = "no service address: use --url or set TARVO_URL";
        return std::nullopt;
    }
    while (!options.baseUrl.empty() && options.baseUrl.back() == '/') options.baseUrl.pop_back();
    if (options.user.empty()) {
        *error = "no user name: use --user or set TARVO_USER";
        return std::nullopt;
    }
    // Blanks inside the name go too, so "my name" becomes "myname", the same treatment readKey
    // gives the key.
    options.user = withoutBlanks(options.user);
    if (options.command == "run") {
        if (options.serviceId.empty() || options.inputFile.empty()) {
            *error = "run needs --service ID and --input FILE";
            return std::nullopt;
        }
        // Refused rather than ignored: --pay-again leads to a second charge, so it has to come
        // with the --fresh it belongs to.
        if (options.payAgain && !options.fresh) {
            *error = "--pay-again goes with --fresh";
            return std::nullopt;
        }
        // The optional is set as soon as --max-charge appears, which keeps an option not given
        // apart from one given with an empty value.
        if (options.maxCharge) {
            // An empty or malformed limit is no limit at all: refused, never read as "no limit".
            const std::optional<Money> limit = Money::parse(*options.maxCharge);
            // 0 is a valid limit; a negative amount such as -1 is refused.
            if (!limit || *limit < Money()) {
                *error = "--max-charge needs an amount of 0 or more such as 12.5, not \"" + *options.maxCharge + "\"";
                return std::nullopt;
            }
        }
        if (options.skipCheckedDays < -1) {
            *error = "--skip-checked needs a number of days (0 or more)";
            return std::nullopt;
        }
    }
    return options;
}

// Returns the key, or an empty string with the reason in *error, so the caller tests the result
// for emptiness. A key file that is named wins over TARVO_KEY, and a failure to read it does not
// fall back to the variable.
std::string readKey(const Options& options, std::string* error) {
    if (!options.keyFile.empty()) {
        std::ifstream in(pathFromUtf8(options.keyFile));
        std::string line;
        // Only the first line is used, so further lines in the file do no harm. A file without any
        // line fails in getline and is reported here; one whose first line is blank gets the
        // message below.
        if (!in || !std::getline(in, line)) {
            *error = "cannot read the key file " + options.keyFile;
            return {};
        }
        const std::string key = withoutBlanks(line);
        if (key.empty()) *error = "the key file " + options.keyFile + " is empty";
        return key;
    }
    // A variable that is not set, is empty or holds only blanks ends in the same message.
    const std::string key = withoutBlanks(envOr("TARVO_KEY", ""));
    if (key.empty()) *error = "no key: set TARVO_KEY or use --key-file FILE";
    return key;
}

}  // namespace tarvo::cli
