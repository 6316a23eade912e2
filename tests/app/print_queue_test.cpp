// "打印选中" through a real CUPS print service. The test runs its own cupsd (configuration,
// spool and logs in a temporary folder, listening only on a socket there, which CUPS_SERVER
// points Qt and the CUPS tools at) with two label printers of 203 and 300 dpi. Their file:
// devices receive what the print service made of each job; the queues are stopped while the
// program prints, so the test can count the jobs and then let them out one at a time and keep
// every label's output. Skipped only where cupsd is not installed (scripts/setup installs it).
#include <QAction>
#include <QComboBox>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/print_editor/label_output.h"
#include "gui_harness.h"
#include "gui_test_main.h"
#include "label_print_fixture.h"
#include "platform/print_service.h"
#include "support/decode_codes.h"

namespace tarvo::test {
namespace {

QString cupsTool(const char* name) {
    const QString inPath = QStandardPaths::findExecutable(QString::fromUtf8(name));
    if (!inPath.isEmpty()) return inPath;
    return QStandardPaths::findExecutable(QString::fromUtf8(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// A label printer's driver description: 50 x 30 mm labels (or any custom size), one resolution,
// and PDF accepted as it is (gziptoany passes the document through to the device).
std::string labelPpd(int dpi) {
    const std::string d = std::to_string(dpi);
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n*PCFileName: \"LABEL" + d + ".PPD\"\n*Manufacturer: \"Tarvo Test\"\n"
           "*Product: \"(Label " + d + ")\"\n*ModelName: \"Tarvo Test Label " + d + "\"\n"
           "*ShortNickName: \"Label " + d + "\"\n*NickName: \"Tarvo Test Label " + d + "\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
           "*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 gziptoany\"\n"
           "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: w142h85\n*PageSize w142h85/50 x 30 mm: \"<</PageSize[141.73 85.04]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: w142h85\n*PageRegion w142h85/50 x 30 mm: \"<</PageSize[141.73 85.04]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n*DefaultImageableArea: w142h85\n*ImageableArea w142h85: \"0 0 141.73 85.04\"\n"
           "*DefaultPaperDimension: w142h85\n*PaperDimension w142h85: \"141.73 85.04\"\n"
           "*VariablePaperSize: True\n*MaxMediaWidth: \"300\"\n*MaxMediaHeight: \"1000\"\n*HWMargins: 0 0 0 0\n"
           "*ParamCustomPageSize Width: 1 points 1 300\n*ParamCustomPageSize Height: 2 points 1 1000\n"
           "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
           "*ParamCustomPageSize Orientation: 5 int 0 0\n"
           "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n"
           "*OpenUI *Resolution/Resolution: PickOne\n*OrderDependency: 10 AnySetup *Resolution\n"
           "*DefaultResolution: " + d + "dpi\n*Resolution " + d + "dpi/" + d + " dpi: \"<</HWResolution[" + d +
           " " + d + "]>>setpagedevice\"\n*CloseUI: *Resolution\n";
}

// One cupsd of our own, stopped when the object goes.
class CupsServer {
public:
    CupsServer() { std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755)); }  // filters run as lp
    ~CupsServer() {
        if (cupsd_.state() == QProcess::NotRunning) return;
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(10000)) cupsd_.kill();
        cupsd_.waitForFinished(5000);
    }
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    std::filesystem::path socket() const { return dir_ / "cups.sock"; }
    std::filesystem::path output(const std::string& queue) const { return dir_ / "out" / (queue + ".pdf"); }

    // Starts cupsd and waits until it answers; false (with the reason recorded) otherwise.
    bool start() {
        const std::string d = dir_.path().string();
        for (const char* sub : {"spool", "cache", "state", "temp", "log", "out"}) {
            std::filesystem::create_directories(dir_ / sub);
        }
        writeFileBytes(dir_ / "cupsd.conf", "Listen " + socket().string() +
                                                "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                                "DefaultAuthType None\nJobRetryLimit 0\n"
                                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                "  </Limit>\n</Policy>\n");
        writeFileBytes(dir_ / "cups-files.conf",
                       "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d + "/cache\nStateDir " + d +
                           "/state\nTempDir " + d + "/temp\nAccessLog " + d + "/log/access_log\nErrorLog " + d +
                           "/log/error_log\nPageLog " + d + "/log/page_log\nPrintcap " + d +
                           "/printcap\nFileDevice Yes\n");
        qputenv("CUPS_SERVER", QByteArray::fromStdString(socket().string()));
        qunsetenv("PRINTER");
        qunsetenv("LPDEST");
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start(cupsTool("cupsd"), {QStringLiteral("-f"), QStringLiteral("-c"), pathToQString(dir_ / "cupsd.conf"),
                                         QStringLiteral("-s"), pathToQString(dir_ / "cups-files.conf")});
        if (!cupsd_.waitForStarted(10000)) return false;
        for (int i = 0; i < 150; ++i) {
            if (cupsd_.state() == QProcess::NotRunning) return false;
            if (run("lpstat", {QStringLiteral("-r")}).value_or(QString()).contains(QStringLiteral("is running"))) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    // A stopped queue that accepts jobs: they wait until release().
    bool addLabelPrinter(const std::string& queue, int dpi) {
        writeFileBytes(dir_ / (queue + ".ppd"), labelPpd(dpi));
        return run("lpadmin", {QStringLiteral("-p"), QString::fromStdString(queue), QStringLiteral("-v"),
                               QStringLiteral("file://") + pathToQString(output(queue)), QStringLiteral("-P"),
                               pathToQString(dir_ / (queue + ".ppd"))}) &&
               run("cupsaccept", {QString::fromStdString(queue)}) &&
               run("cupsdisable", {QString::fromStdString(queue)});
    }

    // The ids of the jobs waiting in a queue, oldest first.
    std::vector<int> waitingJobs(const std::string& queue) {
        std::vector<int> ids;
        const QString listing = run("lpstat", {QStringLiteral("-o"), QString::fromStdString(queue)}).value_or(QString());
        const QString prefix = QString::fromStdString(queue) + QLatin1Char('-');
        for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString job = line.section(QLatin1Char(' '), 0, 0);
            if (job.startsWith(prefix)) ids.push_back(job.mid(prefix.size()).toInt());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Lets the waiting jobs of a queue print one at a time, keeping each job's device output
    // in the order of the jobs. Empty when a job did not come out.
    std::vector<std::filesystem::path> release(const std::string& queue, const std::vector<int>& jobs) {
        const QString q = QString::fromStdString(queue);
        for (int job : jobs) {
            if (!run("lp", {QStringLiteral("-i"), QString::number(job), QStringLiteral("-H"), QStringLiteral("hold")})) {
                return {};
            }
        }
        if (!run("cupsenable", {q})) return {};
        std::vector<std::filesystem::path> outputs;
        for (int job : jobs) {
            std::filesystem::remove(output(queue));
            if (!run("lp", {QStringLiteral("-i"), QString::number(job), QStringLiteral("-H"), QStringLiteral("resume")})) {
                return {};
            }
            const QString done = q + QLatin1Char('-') + QString::number(job) + QLatin1Char(' ');
            bool finished = false;
            for (int i = 0; i < 300 && !finished; ++i) {
                finished = run("lpstat", {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), q})
                               .value_or(QString())
                               .contains(done);
                if (!finished) QThread::msleep(100);
            }
            if (!finished || !std::filesystem::exists(output(queue))) return {};
            outputs.push_back(dir_ / "out" / (queue + "-job" + std::to_string(job) + ".pdf"));
            std::filesystem::copy_file(output(queue), outputs.back());
        }
        return outputs;
    }

    // A CUPS tool's output; nullopt when it failed.
    std::optional<QString> run(const char* tool, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(cupsTool(tool), arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            log_ += std::string(tool) + " " + arguments.join(QLatin1Char(' ')).toStdString() + ": " +
                    process.readAll().toStdString() + "\n";
            return std::nullopt;
        }
        return QString::fromUtf8(process.readAll());
    }

    // What went wrong: failed tools, cupsd's own output and its error log.
    std::string log() {
        return log_ + cupsd_.readAll().toStdString() + readFileBytes(dir_ / "log" / "error_log");
    }

private:
    TempDir dir_;
    QProcess cupsd_;
    std::string log_;
};

std::string pdfText(const std::filesystem::path& pdf) {
    const std::filesystem::path text = pdf.string() + ".txt";
    if (!runCommand("pdftotext '" + pdf.string() + "' '" + text.string() + "'")) return "?";
    return readFileBytes(text);
}

TEST(PrintQueueTest, PrintCheckedRowsSendsOneJobPerFinishedRowAndEveryLabelScansAt203And300Dpi) {
    if (cupsTool("cupsd").isEmpty()) GTEST_SKIP() << "cupsd is not installed (scripts/setup installs cups)";
    CupsServer cups;
    ASSERT_TRUE(cups.start()) << cups.log();
    ASSERT_TRUE(cups.addLabelPrinter("Label203", 203)) << cups.log();
    ASSERT_TRUE(cups.addLabelPrinter("Label300", 300)) << cups.log();
    ASSERT_TRUE(cups.run("lpadmin", {QStringLiteral("-d"), QStringLiteral("Label300")})) << cups.log();
    // The print service tells each printer's own resolution; labels are drawn on those dots.
    EXPECT_EQ(printerDefaultResolution(QStringLiteral("Label203")), 203);
    EXPECT_EQ(printerDefaultResolution(QStringLiteral("Label300")), 300);
    EXPECT_EQ(printerDefaultResolution(QStringLiteral("NoSuchQueue")), 0);

    GuiHarness h;
    PrintEditorWindow* editor = openPrintEditor(h);
    ASSERT_NE(editor, nullptr);
    const PrintEditorControls& c = editor->controls();
    // The installed printers, the system default chosen at first, and the PDF choice.
    ASSERT_EQ(c.printer->count(), 3);
    EXPECT_EQ(c.printer->itemText(0), QStringLiteral("Label203"));
    EXPECT_EQ(c.printer->itemText(1), QStringLiteral("Label300"));
    EXPECT_EQ(c.printer->itemText(2), QString::fromUtf8(kPdfPrinterChoice));
    EXPECT_EQ(c.printer->currentText(), QStringLiteral("Label300"));

    const std::vector<int> rows = checkThreeFinishedRowsAndOneUnfinished(h);
    ASSERT_EQ(rows.size(), 3u);
    placeQrAndNote(*editor, QStringLiteral("NOTEONE"));
    for (const auto& [queue, dpi] : {std::pair<std::string, int>{"Label203", 203}, {"Label300", 300}}) {
        SCOPED_TRACE(queue);
        c.printer->setCurrentIndex(c.printer->findText(QString::fromStdString(queue)));
        // Choosing a printer leaves the system's default printer alone.
        EXPECT_TRUE(cups.run("lpstat", {QStringLiteral("-d")}).value_or(QString()).contains(QStringLiteral("Label300")));
        EXPECT_EQ(systemDefaultPrinterName(), QStringLiteral("Label300"));
        EXPECT_EQ(h.dataIni().read(kPrinterSection, kPrinterKey), queue);
        c.notes[0]->setText(QStringLiteral("NOTEONE"));  // cleared after the first label

        const std::size_t messages = MessageBoxes::shown().size();
        QAction* print = printCheckedAction(h);
        ASSERT_NE(print, nullptr);
        print->trigger();
        EXPECT_EQ(MessageBoxes::shown().size(), messages) << MessageBoxes::shown().back().text.toStdString();
        EXPECT_TRUE(c.notes[0]->text().isEmpty());

        // Each label its own job; the unfinished row printed none.
        const std::vector<int> jobs = cups.waitingJobs(queue);
        ASSERT_EQ(jobs.size(), 3u) << cups.log();
        const std::vector<std::filesystem::path> outputs = cups.release(queue, jobs);
        ASSERT_EQ(outputs.size(), 3u) << cups.log();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            SCOPED_TRACE("label " + std::to_string(i + 1));
            EXPECT_TRUE(runCommand("pdfinfo '" + outputs[i].string() + "' | grep -q '^Pages: *1$'"));
            EXPECT_EQ(pdfText(outputs[i]).find("NOTEONE") != std::string::npos, i == 0);
            const std::string prefix = outputs[i].string() + "-" + std::to_string(dpi);
            ASSERT_TRUE(runCommand("pdftoppm -r " + std::to_string(dpi) + " -png -singlefile '" + outputs[i].string() +
                                   "' '" + prefix + "'"));
            const std::filesystem::path png = prefix + ".png";
            EXPECT_EQ(decodeSingleCode(png, CodeKind::Code128).value_or("?"), expectedBarcode(h, rows[i]));
            EXPECT_EQ(decodeSingleCode(png, CodeKind::Qr).value_or("?"), expectedQr(h, rows[i]));
        }
        // The labels were drawn on the printer's own dots, not on Qt's 1200 dpi grid.
        EXPECT_EQ(labelTargetDpi(QString::fromStdString(queue)), dpi);
        LabelOutput probe(QString::fromStdString(queue), labelTargetDpi(QString::fromStdString(queue)));
        EXPECT_TRUE(probe.print(LabelPrintPlan{})) << probe.error().toStdString();
        EXPECT_EQ(probe.resolution(), dpi);
    }

    // A queue that refuses jobs: the print service's message is shown once, nothing more is
    // printed and no note is cleared.
    ASSERT_TRUE(cups.run("cupsreject", {QStringLiteral("Label203")})) << cups.log();
    c.printer->setCurrentIndex(c.printer->findText(QStringLiteral("Label203")));
    c.notes[0]->setText(QStringLiteral("NOTEONE"));
    const std::size_t messages = MessageBoxes::shown().size();
    EXPECT_EQ(editor->printCheckedRows(), 0);
    ASSERT_EQ(MessageBoxes::shown().size(), messages + 1);
    const QString message = MessageBoxes::shown().back().text;
    EXPECT_TRUE(message.contains(QStringLiteral("打印机【Label203】没有接收这张标签"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("accepting"))) << message.toStdString();  // CUPS's own words
    EXPECT_TRUE(message.contains(QStringLiteral("已打印 0 张"))) << message.toStdString();
    EXPECT_EQ(c.notes[0]->text(), QStringLiteral("NOTEONE"));
    EXPECT_TRUE(cups.waitingJobs("Label203").empty());
    // A printer that was removed after the list was made: nothing goes to the default printer
    // (Qt's fallback) instead.
    ASSERT_TRUE(cups.run("cupsdisable", {QStringLiteral("Label300")})) << cups.log();
    ASSERT_TRUE(cups.run("lpadmin", {QStringLiteral("-x"), QStringLiteral("Label203")})) << cups.log();
    EXPECT_EQ(editor->printCheckedRows(), 0);
    ASSERT_EQ(MessageBoxes::shown().size(), messages + 2);
    EXPECT_TRUE(MessageBoxes::shown().back().text.contains(QStringLiteral("找不到打印机【Label203】")));
    EXPECT_EQ(c.notes[0]->text(), QStringLiteral("NOTEONE"));
    EXPECT_TRUE(cups.waitingJobs("Label300").empty());
}

}  // namespace
}  // namespace tarvo::test
