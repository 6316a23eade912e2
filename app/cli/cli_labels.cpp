/*
 * Prints the checked, finished rows of a saved history as pages of a PDF file, without a window.
 * printLabels first settles everything that can fail cheaply (names, history, template), then
 * starts an offscreen Qt application, and only then walks the rows. One layout object serves all
 * rows: each row's data is applied to it, planned as a page, checked for problems and added to the
 * writer. The helpers supply the date, the saved notes and the field names. Without
 * TARVO_CLI_LABELS the command only reports that it cannot print.
 */
#include "app/cli/cli_labels.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <ostream>

#include "api/service_list.h"
#include "app/cli/cli_commands.h"
#include "core/history_store.h"
#include "core/ini_file.h"
#include "core/path_text.h"
#include "core/program_files.h"
#include "labels/label_data.h"
#include "labels/label_print_job.h"
#include "labels/label_template.h"
#include "platform/control_state_codec.h"

#ifdef TARVO_CLI_LABELS
#include <QGuiApplication>

#include "labelrender/fonts.h"
#include "labelrender/label_check.h"
#include "labelrender/label_pdf.h"
#endif

namespace tarvo::cli {

#ifdef TARVO_CLI_LABELS
namespace {

LocalDateTime localNow() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local) return {};
    // tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 becomes 2025 and 1.
    return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec};
}

// The print editor's saved note texts and their "清" boxes (data.ini, sections 编辑框 and 选择框).
struct SavedNotes {
    LabelNotes texts;
    std::array<bool, 5> clearAfterPrint{};
};

SavedNotes readSavedNotes(const ProgramFiles& home) {
    const IniFile settings(home.dataIni());
    SavedNotes notes;
    // The array index starts at 0 but the names in data.ini start at 1, so index 0 reads 编辑框_备注1
    // and 选择框_清_备注1.
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        notes.texts[i] = decodeEditText(settings.read("编辑框", "编辑框_备注" + n));
        // A state that cannot be decoded counts as not ticked, so the note stays on every label.
        notes.clearAfterPrint[i] = decodeCheckState(settings.read("选择框", "选择框_清_备注" + n)).value_or(false);
    }
    return notes;
}

// The label's fields: the history's result columns, the template's field entries, then the
// fixed names (note, date, time, identifier), each once.
std::vector<std::string> fieldNames(const ResultTable& table, const TemplateEntries& entries) {
    std::vector<std::string> names;
    const auto add = [&](std::string name) {
        // The first occurrence keeps its place in the list; a later duplicate is dropped.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    for (int column = col::kFirstResult; column < table.columnCount(); ++column) add(table.cellText(0, column));
    for (std::string& key : templateItemKeys(entries)) add(std::move(key));
    std::string_view fixed = kFixedLabelFieldNames;
    while (!fixed.empty()) {
        // Splits the fixed names at CR LF. For "a\r\nb" end is 1, "a" is added and 3 characters
        // go; then find returns npos, end becomes the remaining length 1, "b" is added and the
        // text is empty. Both min calls keep the last name, which has no line end after it, within
        // the text.
        const std::size_t end = std::min(fixed.find("\r\n"), fixed.size());
        add(std::string(fixed.substr(0, end)));
        fixed.remove_prefix(std::min(end + 2, fixed.size()));
    }
    return names;
}

}  // namespace
#endif

int printLabels(const Options& options, std::ostream& out, std::ostream& err) {
#ifndef TARVO_CLI_LABELS
    (void)options;
    (void)out;
    err << "tarvo-cli: this build has no label printing (it was built without Qt); build with TARVO_GUI on\n";
    return 1;
#else
    const ProgramFiles home = ProgramFiles::fromUtf8(options.home);
    const std::string nameProblem = templateNameProblem(options.templateName);
    if (!nameProblem.empty()) {
        err << "tarvo-cli: " << nameProblem << "\n";
        return 2;
    }
    const auto historyFile = home.historyFile(options.serviceId);
    if (!historyFile) {
        err << "tarvo-cli: the service id " << options.serviceId << " cannot name a history file\n";
        return 2;
    }
    // The error code overload keeps a file system error from throwing; it then counts as no
    // history.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*historyFile, ec)) {
        err << "tarvo-cli: there is no saved history for service " << options.serviceId << " ("
            << pathToUtf8(*historyFile) << "); run the batch first\n";
        return 1;
    }
    ResultTable table;
    HistoryStore history(*historyFile, HistoryAccess::ReadOnly);  // needs no write access
    int unreadableRows = 0;
    if (!history.load(table, &unreadableRows)) {
        err << "tarvo-cli: cannot read the history file " << pathToUtf8(*historyFile) << ": " << history.lastError()
            << "\n";
        return 1;
    }

    const std::filesystem::path folder = home.templateFolder();
    // The same rule as the window: the file, else the built-in template of that name; a name
    // with neither prints with the built-in 默认模板.
    const bool fromFile = readTemplateEntries(folder, options.templateName).has_value();
    const bool builtIn = builtInTemplateEntries(options.templateName).has_value();
    // The last case dereferences without a test, so kDefaultTemplateName must stay the name of a
    // built-in template.
    const TemplateEntries entries = fromFile || builtIn ? templateEntriesOrBuiltIn(folder, options.templateName)
                                                        : *builtInTemplateEntries(kDefaultTemplateName);
    if (!fromFile) {
        err << "tarvo-cli: no template file " << pathToUtf8(templateFile(folder, options.templateName))
            << "; using the built-in template " << (builtIn ? options.templateName : std::string(kDefaultTemplateName))
            << "\n";
    }
    // The layout is made from the names first, because the template entries are applied to an
    // existing layout.
    LabelLayout layout = makeLabelLayout(fieldNames(table, entries));
    applyTemplateEntries(entries, layout);

    LabelPageSettings page;
    page.widthMm = options.labelWidthMm;
    page.heightMm = options.labelHeightMm;
    page.offsetXMm = options.offsetXMm;
    page.offsetYMm = options.offsetYMm;
    page.landscape = options.landscape;

    // Qt picks its platform while QGuiApplication is constructed, so the environment has to be set
    // before that. A value the user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef _WIN32
    // Off screen on Windows, Qt reads the fonts of one folder only (by default its own, which the
    // program folder does not have): the system's fonts hold the Chinese the labels print.
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR") && !qEnvironmentVariableIsEmpty("WINDIR")) {
        qputenv("QT_QPA_FONTDIR", (qEnvironmentVariable("WINDIR") + QStringLiteral("\\Fonts")).toUtf8());
    }
#endif
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does;
    // static storage ensures this.
    static int argc = 1;
    static char name[] = "tarvo-cli";
    static char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    installCjkFontSubstitutes();

    SavedNotes notes = readSavedNotes(home);
    // Taken once, so all labels of a print carry the same date and time even when it runs past
    // midnight.
    const LocalDateTime now = localNow();
    LabelPdfWriter writer(pathFromUtf8(options.outputFile), options.dpi);
    bool fieldsChecked = false;
    int refused = 0;
    for (int row = 1; row < table.rowCount(); ++row) {
        if (!table.isChecked(row) || table.cellText(row, col::kStatus) != status::kDone) continue;
        const LabelData data = buildRowLabelData(table, row, now, notes.texts);
        applyLabelData(layout, data);
        // Tested on the first row to be printed only, before any label is added. A template that
        // shares no field with the service ends the command here instead of giving a file of
        // labels without row data.
        if (!fieldsChecked && !templateFieldsFound(layout, data)) {
            err << "tarvo-cli: none of the fields of template " << options.templateName << " (";
            const std::vector<std::string> fields = templateRowFields(layout);
            for (std::size_t i = 0; i < fields.size(); ++i) err << (i ? ", " : "") << fields[i];
            err << ") is a column of service " << options.serviceId << "; nothing printed\n";
            return 1;
        }
        fieldsChecked = true;
        // A label with a problem is left out, never printed with stand-in content.
        const LabelPrintPlan plan = planLabel(layout, data, page);
        const std::vector<std::string> problems = labelProblems(plan, options.dpi);
        if (!problems.empty()) {
            ++refused;
            for (const std::string& problem : problems) err << "第" << row << "行：" << problem << "\n";
            // Skips the clearing of notes below. If row 1 is refused and rows 2 and 3 print, a
            // note with a ticked box appears on row 2.
            continue;
        }
        if (!writer.addLabel(plan)) break;
        // A ticked "清" box prints its note on the first label only.
        for (int i = 0; i < 5; ++i) {
            // Changes the copy in memory only; data.ini keeps the note.
            if (notes.clearAfterPrint[i]) notes.texts[i].clear();
        }
    }
    // No page and no error means there was nothing to print. When the writer has an error, control
    // goes on to finish(), so a failed write is not mistaken for an empty selection.
    if (writer.pageCount() == 0 && writer.error().empty()) {
        if (refused > 0) {
            err << "tarvo-cli: all " << refused << " labels have problems (listed above); nothing printed\n";
            return kExitLabelsRefused;
        }
        err << "tarvo-cli: no checked row with status 完成 in " << pathToUtf8(*historyFile) << "; nothing printed\n";
        return 1;
    }
    if (!writer.finish()) {
        err << "tarvo-cli: the labels were not written: " << writer.error() << "\n";
        return 1;
    }
    out << writer.pageCount() << " labels written to " << options.outputFile << "\n";
    // Called before the test for refused labels, so unreadable rows are reported even when the
    // exit code is the one for refused labels.
    const int unreadable = reportUnreadableRows(unreadableRows, *historyFile, err);
    if (refused > 0) {
        err << "tarvo-cli: " << refused << (refused == 1 ? " label was" : " labels were")
            << " not printed because of the problems listed above\n";
        return kExitLabelsRefused;
    }
    return unreadable;
#endif
}

}  // namespace tarvo::cli
