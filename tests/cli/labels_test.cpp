// tarvo-cli labels: real PDFs from a saved history and a template, rendered with pdftoppm at
// label-printer resolutions, every page's barcode and QR code read back with zbarimg.
#include <gtest/gtest.h>

#include <fstream>

#include "core/history_store.h"
#include "core/program_files.h"
#include "core/table_layout.h"
#include "core/text_codec.h"
#include "labels/label_template.h"
#include "support/decode_codes.h"
#include "support/sql_exec.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::CodeKind;
using test::decodeSingleCode;
using test::readFileBytes;
using test::runCommand;
using test::TempDir;

struct Row {
    std::string identifier, status;
    bool checked;
    std::string serial, model, colour;
};

// History of service "S1" with the fields 序列号, 型号, 颜色, 容量.
void writeHistory(const TempDir& home, const std::vector<Row>& rows) {
    ResultTable table;
    rebuildForService(table, "序列号\r\n型号\r\n颜色\r\n容量");
    for (const Row& row : rows) {
        const int r = appendRecord(table, row.identifier);
        table.setChecked(r, row.checked);
        table.setCellText(r, col::kStatus, row.status);
        table.setCellText(r, col::kFirstResult, row.serial);
        table.setCellText(r, col::kFirstResult + 1, row.model);
        table.setCellText(r, col::kFirstResult + 2, row.colour);
    }
    HistoryStore store(*ProgramFiles(home.path()).historyFile("S1"));
    ASSERT_TRUE(store.save(table));
}

// The default template with the QR code moved onto a 50 × 30 mm label.
void writeTemplate(const TempDir& home) {
    const auto folder = ProgramFiles(home.path()).templateFolder();
    LabelLayout layout = makeLabelLayout({"序列号", "IMEI", "型号", "颜色", "容量"});
    std::string error;
    ASSERT_TRUE(createTemplate(folder, "店标", {}, layout, &error)) << error;
    layout.qrRect = {124, 4, 60, 60};
    layout.qrContent = "序列号,IMEI,型号";
    ASSERT_TRUE(saveTemplate(folder, "店标", layout, &error)) << error;
}

std::string cli(const std::string& args, const TempDir& home) {
    return std::string(TARVO_CLI_PATH) + " labels --home '" + home.path().string() + "' " + args + " > '" +
           (home / "out.txt").string() + "' 2> '" + (home / "err.txt").string() + "'";
}

int exitCode(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliLabels, OnePagePerCheckedFinishedRowDecodesAtPrinterResolutions) {
    TempDir home;
    const std::vector<Row> rows = {
        {"356789012345678", "完成", true, "F2LXK0ABHG7F", "iPhone 13", "蓝色"},
        {"356789012345679", "拒绝", true, "X", "X", "X"},
        {"C02XK0ABHG7F", "完成", false, "Y", "Y", "Y"},
        {"DNPXK0ABHG7F", "完成", true, "DNPXK0ABHG7F", "iPad 型号甲", ""},
    };
    writeHistory(home, rows);
    writeTemplate(home);
    for (const int dpi : {203, 300}) {
        const auto pdf = home / ("labels" + std::to_string(dpi) + ".pdf");
        ASSERT_EQ(exitCode(cli("--service S1 --template 店标 --dpi " + std::to_string(dpi) + " --output '" +
                                   pdf.string() + "'",
                               home)),
                  0)
            << readFileBytes(home / "err.txt");
        EXPECT_EQ(readFileBytes(home / "out.txt"), "2 labels written to " + pdf.string() + "\n");
        const std::string prefix = (home / ("page" + std::to_string(dpi))).string();
        ASSERT_TRUE(runCommand("pdftoppm -r " + std::to_string(dpi) + " -png '" + pdf.string() + "' '" + prefix + "'"));
        const std::vector<const Row*> printed = {&rows[0], &rows[3]};
        for (std::size_t page = 0; page < printed.size(); ++page) {
            const std::filesystem::path png = prefix + "-" + std::to_string(page + 1) + ".png";
            const Row& row = *printed[page];
            // The default template's barcode carries 序列号; IMEI comes from a 15-character IMEI/SN.
            const std::string imei = row.identifier.size() == 15 ? row.identifier : "";
            EXPECT_EQ(decodeSingleCode(png, CodeKind::Code128).value_or("?"), row.serial) << dpi << " page " << page;
            EXPECT_EQ(decodeSingleCode(png, CodeKind::Qr).value_or("?"),
                      row.serial + "\r\n" + imei + "\r\n" + row.model + "\r\n")
                << dpi << " page " << page;
        }
        EXPECT_FALSE(std::filesystem::exists(prefix + "-3.png"));
    }
}

TEST(CliLabels, MissingTemplateUsesTheBuiltInDefault) {
    TempDir home;
    writeHistory(home, {{"356789012345678", "完成", true, "SN0001", "M", "C"}});
    const auto pdf = home / "d.pdf";
    ASSERT_EQ(exitCode(cli("--service S1 --template 没有 --width 50.5 --output '" + pdf.string() + "'", home)), 0)
        << readFileBytes(home / "err.txt");
    EXPECT_NE(readFileBytes(home / "err.txt").find("built-in template 默认模板"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home / "template/没有.ini"));  // nothing written into the folder
    ASSERT_TRUE(runCommand("pdfinfo '" + pdf.string() + "' | grep -q 'Page size: *142 x 85 pts'"));  // 50 x 30 mm
    const std::string png = (home / "d").string();
    ASSERT_TRUE(runCommand("pdftoppm -r 300 -png -singlefile '" + pdf.string() + "' '" + png + "'"));
    EXPECT_EQ(decodeSingleCode(png + ".png", CodeKind::Code128).value_or("?"), "SN0001");
    EXPECT_FALSE(decodeSingleCode(png + ".png", CodeKind::Qr).has_value());  // the default QR lies off the label

    // Landscape turns the paper, as a printer driver does: 30 mm wide, 50 mm high.
    ASSERT_EQ(exitCode(cli("--service S1 --template 没有 --landscape --output '" + pdf.string() + "'", home)), 0);
    ASSERT_TRUE(runCommand("pdfinfo '" + pdf.string() + "' | grep -q 'Page size: *85 x 142 pts'"));
}

TEST(CliLabels, ADamagedRowOfTheHistoryIsSaidAndTheOthersPrint) {
    TempDir home;
    writeHistory(home, {{"356789012345678", "完成", true, "SN0001", "M", "C"},
                        {"356789012345679", "完成", true, "SN0002", "M", "C"}});
    test::execSql(*ProgramFiles(home.path()).historyFile("S1"), "UPDATE rows SET cells = x'ff00ff' WHERE row = 1;");
    const auto pdf = home / "d.pdf";
    EXPECT_EQ(exitCode(cli("--service S1 --template t --output '" + pdf.string() + "'", home)), 3);
    EXPECT_EQ(readFileBytes(home / "out.txt"), "1 labels written to " + pdf.string() + "\n");
    EXPECT_NE(readFileBytes(home / "err.txt").find("1 row of "), std::string::npos) << readFileBytes(home / "err.txt");
    const std::string png = (home / "d").string();
    ASSERT_TRUE(runCommand("pdftoppm -r 300 -png -singlefile '" + pdf.string() + "' '" + png + "'"));
    EXPECT_EQ(decodeSingleCode(png + ".png", CodeKind::Code128).value_or("?"), "SN0002");
}

TEST(CliLabels, RefusalsWriteNothing) {
    TempDir home;
    writeHistory(home, {{"356789012345678", "拒绝", true, "S", "M", "C"}});
    const std::string out = "--output '" + (home / "x.pdf").string() + "'";
    EXPECT_EQ(exitCode(cli("--service S1 --template t " + out, home)), 1);
    EXPECT_NE(readFileBytes(home / "err.txt").find("no checked row with status 完成"), std::string::npos);
    EXPECT_EQ(exitCode(cli("--service S1 --template ../t " + out, home)), 2);
    EXPECT_NE(readFileBytes(home / "err.txt").find("不能用作文件名"), std::string::npos);
    EXPECT_EQ(exitCode(cli("--service ../S1 --template t " + out, home)), 2);
    EXPECT_EQ(exitCode(cli("--service S2 --template t " + out, home)), 1);
    EXPECT_NE(readFileBytes(home / "err.txt").find("no saved history"), std::string::npos);
    EXPECT_EQ(exitCode(cli("--service S1 --template t --width 0 " + out, home)), 2);
    EXPECT_FALSE(std::filesystem::exists(home / "x.pdf"));

    writeHistory(home, {{"356789012345678", "完成", true, "S", "M", "C"}});
    EXPECT_EQ(exitCode(cli("--service S1 --template t --output '" + (home / "no/such/folder/x.pdf").string() + "'", home)),
              1);
    EXPECT_NE(readFileBytes(home / "err.txt").find("the labels were not written"), std::string::npos);
}

// A template file as a text editor writes it: UTF-8, with or without the byte-order mark.
void writeUtf8Template(const TempDir& home, const std::string& name, bool bom, const std::string& qrContent) {
    std::filesystem::create_directories(ProgramFiles(home.path()).templateFolder());
    std::ofstream file(ProgramFiles(home.path()).templateFolder() / (name + ".ini"), std::ios::binary);
    file << (bom ? "\xEF\xBB\xBF" : "") << "[配置]\r\n"
         << "型号=x轴=10,y轴=5,字体大小=8,字体名称=微软雅黑,字体加粗=假,显示标题=真,标签显示=真,\r\n"
         << "条形码=x轴=9,y轴=66,宽度=170,高度=40,\r\n条形码内容=序列号\r\n"
         << "二维码=x轴=124,y轴=2,宽度=56,高度=56,\r\n二维码内容=" << qrContent << "\r\n";
}

TEST(CliLabels, LabelsWithProblemsAreListedAndTheOthersWritten) {
    TempDir home;
    writeHistory(home, {{"356789012345678", "完成", true, "", "iPhone 13", "蓝色"},
                        {"356789012345679", "完成", true, "F2LXK0ABHG7F", "iPhone 13", "蓝色"},
                        {"356789012345670", "完成", true, "序列号甲", "iPhone 13", "蓝色"}});
    writeUtf8Template(home, "店标", true, "序列号,型号");
    const auto pdf = home / "some.pdf";
    EXPECT_EQ(exitCode(cli("--service S1 --template 店标 --dpi 203 --output '" + pdf.string() + "'", home)), 6);
    const std::string err = readFileBytes(home / "err.txt");
    EXPECT_NE(err.find("第1行：条形码内容为空"), std::string::npos) << err;
    EXPECT_NE(err.find("第3行：条形码内容“序列号甲”含有中文"), std::string::npos) << err;
    EXPECT_EQ(readFileBytes(home / "out.txt"), "1 labels written to " + pdf.string() + "\n");
    const std::string png = (home / "some").string();
    ASSERT_TRUE(runCommand("pdftoppm -r 203 -png -singlefile '" + pdf.string() + "' '" + png + "'"));
    EXPECT_EQ(decodeSingleCode(png + ".png", CodeKind::Code128).value_or("?"), "F2LXK0ABHG7F");
    EXPECT_EQ(decodeSingleCode(png + ".png", CodeKind::Qr).value_or("?"), "F2LXK0ABHG7F\r\niPhone 13\r\n");

    // Only refused labels: nothing is written, and never a stand-in code.
    writeHistory(home, {{"356789012345678", "完成", true, "", "iPhone 13", "蓝色"}});
    const auto none = home / "none.pdf";
    EXPECT_EQ(exitCode(cli("--service S1 --template 店标 --output '" + none.string() + "'", home)), 6);
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(CliLabels, Utf8TemplatesAreReadAndATemplateOfOtherFieldsIsReported) {
    TempDir home;
    writeHistory(home, {{"356789012345678", "完成", true, "SN0001", "iPhone 13", "蓝色"}});
    for (const bool bom : {true, false}) {
        writeUtf8Template(home, "utf8", bom, "序列号,颜色");
        const auto pdf = home / "u.pdf";
        ASSERT_EQ(exitCode(cli("--service S1 --template utf8 --output '" + pdf.string() + "'", home)), 0)
            << readFileBytes(home / "err.txt");
        const std::string png = (home / "u").string();
        ASSERT_TRUE(runCommand("pdftoppm -r 300 -png -singlefile '" + pdf.string() + "' '" + png + "'"));
        EXPECT_EQ(decodeSingleCode(png + ".png", CodeKind::Qr).value_or("?"), "SN0001\r\n蓝色\r\n") << bom;
    }
    // Made for another service: none of its fields is a column here.
    std::filesystem::create_directories(ProgramFiles(home.path()).templateFolder());
    std::ofstream(ProgramFiles(home.path()).templateFolder() / "other.ini", std::ios::binary)
        << utf8ToGbk("[配置]\r\nModel=x轴=10,y轴=5,字体大小=8,字体名称=微软雅黑,字体加粗=假,显示标题=真,标签显示=真,\r\n"
                     "条形码=x轴=9,y轴=60,宽度=170,高度=40,\r\n条形码内容=Serial Number\r\n");
    const auto other = home / "other.pdf";
    EXPECT_EQ(exitCode(cli("--service S1 --template other --output '" + other.string() + "'", home)), 1);
    EXPECT_NE(readFileBytes(home / "err.txt").find("none of the fields of template other (Model, Serial Number)"),
              std::string::npos)
        << readFileBytes(home / "err.txt");
    EXPECT_FALSE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace tarvo
