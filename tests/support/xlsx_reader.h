#pragma once
// Reads an xlsx workbook back for tests without the library that wrote it: the zip container
// is opened with zlib and the sheet, string and style parts are read as plain XML text.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::test {

struct XlsxCell {
    std::string text;   // the value as a reader sees it (shared and inline strings resolved)
    std::string type;   // the t attribute: "s", "inlineStr", "str", "n", "" ...
    bool formula = false;
    int style = 0;      // index into XlsxBook::styles
};

struct XlsxStyle {
    std::string fontColour;  // the font's rgb ("FFFF0000"), "" when it sets none
    std::string horizontal;  // the alignment's horizontal attribute
};

struct XlsxColumn {
    int first = 0;  // 0-based, inclusive
    int last = 0;
    double width = 0;
};

struct XlsxBook {
    bool opened = false;
    std::string error;
    std::vector<std::string> sheetNames;
    std::map<std::pair<int, int>, XlsxCell> cells;  // of the first sheet, (row, column) from 0
    std::vector<XlsxStyle> styles;
    std::vector<XlsxColumn> columns;
    bool headerFrozen = false;  // a frozen pane below the first row
    int rowCount() const;       // highest row with a cell, plus one
    int columnCount() const;
    std::string text(int row, int column) const;  // "" for a missing cell
    const XlsxCell* cell(int row, int column) const;
};

XlsxBook readXlsx(const std::filesystem::path& file);

// The entries of a zip file by name (raw deflate or stored); empty when it is no zip.
std::map<std::string, std::string> readZipEntries(const std::string& bytes);

}  // namespace tarvo::test
