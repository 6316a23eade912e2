// Picking a service: the table's columns, the history file reloaded, the service-change check,
// "清空", and service ids that cannot name a file.
#include <QLabel>

#include <algorithm>
#include <filesystem>

#include "core/history_store.h"
#include "core/table_layout.h"
#include "gui_harness.h"
#include "gui_test_main.h"

namespace tarvo::test {
namespace {

using Titles = std::vector<std::string>;

// The services are picked one after another in the same window, so each header also shows that the
// columns of the one before are gone. Five fixed titles come first; service 9 adds its six fields
// and gets 11 columns, while 301 has no field names and gets the single result column instead.
TEST(ServiceSelection, BuildsTheColumnsOfTheServiceAndCountsTheRecords) {
    GuiHarness h;
    h.startAndLogIn();
    const struct {
        const char* id;
        Titles titles;
    } cases[] = {
        {"301", {"", "ID", "-IMEI/SN-", "单号", "状态", "结果"}},  // no field names
        {"9", {"", "ID", "-IMEI/SN-", "单号", "状态", "型号", "颜色", "容量", "序列号", "激活状态", "保修状态"}},
        // INFO with tags: the tags go, every line is a column.
        {"2045", {"", "ID", "-IMEI/SN-", "单号", "状态", "型号", "序列号", "购买日期", "保修状态", "运营商", "网络锁",
                  "查找我的iPhone", "结果"}},
    };
    for (const auto& c : cases) {
        h.selectService(c.id);
        EXPECT_EQ(h.header(), c.titles) << c.id;
        EXPECT_EQ(h.window().state().choice.selected.id, c.id);
        EXPECT_EQ(h.statusPart(1), QStringLiteral("总数量：0"));
        EXPECT_FALSE(h.child<QLabel>("标签_缓存提示")->isVisible());
        EXPECT_EQ(h.window().resultModel().columnCount(), static_cast<int>(c.titles.size()));
        EXPECT_EQ(h.window().resultModel().headerData(1, Qt::Horizontal).toString(), QStringLiteral("ID"));
    }
    // Line breaks, blanks, commas and hyphens all separate identifiers. The hyphens split the last
    // one into 35, 6796 and 486317327, which with the two before it makes 5.
    h.importText(QStringLiteral("356796486317319\r\nf2lxk0abhg7k, 35-6796-486317327"), false);
    EXPECT_EQ(h.statusPart(1), QStringLiteral("总数量：5"));
    EXPECT_TRUE(MessageBoxes::shown().empty());
}

TEST(ServiceSelection, ResultsComeBackWhenTheServiceIsPickedAgain) {
    GuiHarness h;
    h.startAndLogIn();
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.selectService("9");
    h.importText(QStringLiteral("356796486317319 356796486317327"));
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    const std::string model = h.cell(1, col::kFirstResult);
    ASSERT_EQ(h.cell(1, col::kStatus), "完成");
    // An empty value here would let the comparison after the reload pass without any result having
    // come back.
    ASSERT_FALSE(model.empty());

    // The test does not save by hand, so the results must have reached the history file through
    // the batch or through this change of service.
    h.selectService("10");
    // The header is row 0 and is counted, so 1 means no records, and the two identifiers make 3
    // rows further down.
    EXPECT_EQ(h.rowCount(), 1);
    EXPECT_EQ(h.header().size(), 9u);

    h.selectService("9");
    ASSERT_EQ(h.rowCount(), 3);
    EXPECT_EQ(h.cell(2, col::kIdentifier), "356796486317327");
    EXPECT_EQ(h.cell(1, col::kStatus), "完成");
    EXPECT_EQ(h.cell(1, col::kFirstResult), model);
    EXPECT_EQ(h.statusPart(1), QStringLiteral("总数量：2"));
    EXPECT_EQ(GuiHarness::shownCount(QString::fromUtf8(kServiceChangedMessage.data())), 0)
        << "the file's header is the service's";
}

TEST(ServiceSelection, AHistoryFileWithOtherColumnsIsLoadedAndReported) {
    GuiHarness h;
    h.startAndLogIn();
    {
        // Written when service 9 still returned two other fields.
        ResultTable old;
        // The field names are separated by CR LF, so these two follow the five fixed titles and
        // the stored table has seven columns.
        rebuildForService(old, "型号\r\n旧字段");
        appendRecord(old, "356796486317319");
        // The file has to be in place before service 9 is picked, because picking is what loads it
        // and compares the headers.
        HistoryStore store(*h.files().historyFile("9"));
        ASSERT_TRUE(store.save(old));
    }
    h.selectService("9");
    EXPECT_EQ(h.header(), (Titles{"", "ID", "-IMEI/SN-", "单号", "状态", "型号", "旧字段"})) << "the file wins";
    EXPECT_EQ(h.rowCount(), 2);
    ASSERT_EQ(GuiHarness::shownCount(QString::fromUtf8(kServiceChangedMessage.data()),
                                     QString::fromUtf8(kServiceChangedTitle.data())),
              1);
    EXPECT_EQ(MessageBoxes::shown().back().text, QStringLiteral("服务结果发送变化，需清空数据后再次查询！\r\n记得保存数据哦！~"));

    // After "清空" the table is the service's again and the message does not come back.
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    // Clearing has to remove the stored file as well as the rows. If the old file stayed, picking
    // 10 and then 9 again would load the old header and report the change a second time.
    QTest::mouseClick(h.button("超级按钮6"), Qt::LeftButton);
    EXPECT_EQ(h.header().size(), 11u);
    h.selectService("10");
    h.selectService("9");
    // The count runs over the whole test, so 1 is the message from the first selection and no new
    // one has been added.
    EXPECT_EQ(GuiHarness::shownCount(QString::fromUtf8(kServiceChangedMessage.data())), 1);
}

TEST(ServiceSelection, ClearAsksAndOnlyYesDeletesTableAndFile) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.importText(QStringLiteral("356796486317319 356796486317327"));
    // Saved by hand so that there is a file whose survival after No and deletion after Yes can be
    // seen.
    ASSERT_TRUE(h.window().backup().save());
    const std::filesystem::path file = *h.files().historyFile("9");
    ASSERT_TRUE(std::filesystem::exists(file));

    // The answer has to be set before the click, since the question is asked and answered while
    // the click is handled.
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::No);
    QTest::mouseClick(h.button("超级按钮6"), Qt::LeftButton);
    EXPECT_EQ(h.rowCount(), 3);
    EXPECT_TRUE(std::filesystem::exists(file));
    // Exactly one message so far: the question itself. Neither the import, the save nor the
    // refusal to clear adds another.
    ASSERT_EQ(MessageBoxes::shown().size(), 1u);
    EXPECT_EQ(MessageBoxes::shown().back().text, QStringLiteral("确定清空吗？\r\nConfirm To Delete All ？"));
    EXPECT_EQ(MessageBoxes::shown().back().title, QStringLiteral("询问："));

    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    QTest::mouseClick(h.button("超级按钮6"), Qt::LeftButton);
    EXPECT_EQ(h.rowCount(), 1);
    // Five fixed columns and the six fields of service 9, so the table is emptied but keeps its
    // layout.
    EXPECT_EQ(h.header().size(), 11u) << "rebuilt for the same service";
    EXPECT_EQ(h.window().state().choice.selected.id, "9");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(h.statusPart(1), QStringLiteral("总数量：0"));
}

TEST(ServiceSelection, AnIdThatCannotNameAFileIsRefusedForHistoryWithAMessage) {
    sim::SimConfig config = quickConfig();
    sim::Service evil;
    // Used as a file name, this id would climb two folders up and write outside the history
    // folder.
    evil.id = "../../escape";
    evil.key = "escape";
    evil.name = "Escape";
    evil.time = "一";
    evil.fields = {"型号"};
    config.services.push_back(evil);
    GuiHarness h(config);
    h.startAndLogIn();
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.selectService("../../escape");
    EXPECT_EQ(GuiHarness::shownCount(unsafeServiceIdMessage(QStringLiteral("../../escape"))), 1);
    // The columns are built even though the id is refused for history: five fixed ones and the
    // single field.
    EXPECT_EQ(h.header().size(), 6u);

    // The service can still be queried; only no file is written, anywhere.
    h.importText(QStringLiteral("356796486317319"));
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(h.cell(1, col::kStatus), "完成");
    // No file to save into: the operator was told at selection, and no save "fails".
    EXPECT_TRUE(h.window().backup().save());
    EXPECT_EQ(GuiHarness::shownCount(QStringLiteral(""), QStringLiteral("备份失败")), 0);
    const std::filesystem::path root = h.folder().parent_path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(h.folder())) {
        EXPECT_NE(entry.path().extension(), ".egd") << entry.path();
    }
    // The walk above stays inside h.folder(), while the id leads upwards, so the places above it
    // are checked by name.
    EXPECT_FALSE(std::filesystem::exists(root / "escape.egd"));
    EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "escape.egd"));
}

// "A1" and "a1" would share one history file on Windows: the first one listed keeps it, the
// other is told and saves nowhere. A device name (NUL) cannot name a file at all.
TEST(ServiceSelection, CaseTwinsAndDeviceNamesGetNoHistoryFile) {
    sim::SimConfig config = quickConfig();
    // The twins differ only in case. The device name is in lower case because Windows reserves
    // such names whatever their case.
    for (const char* id : {"A1", "a1", "nul"}) {
        sim::Service service;
        service.id = id;
        service.key = std::string("key") + id;
        service.name = id;
        service.time = "一";
        service.fields = {"型号"};
        config.services.push_back(service);
    }
    GuiHarness h(config);
    h.startAndLogIn();
    const auto& entries = h.window().state().choice.services.entries;
    const auto position = [&entries](const char* id) {
        // An id that is not listed gets the length of the list as its position and so comes after
        // those that are found.
        return std::find_if(entries.begin(), entries.end(), [id](const ServiceEntry& e) { return e.id == id; }) -
               entries.begin();
    };
    // Whichever of the twins the service lists first keeps the file.
    const bool upperFirst = position("A1") < position("a1");
    const QString first = upperFirst ? QStringLiteral("A1") : QStringLiteral("a1");
    const QString second = upperFirst ? QStringLiteral("a1") : QStringLiteral("A1");

    h.selectService(first.toStdString());
    EXPECT_TRUE(MessageBoxes::shown().empty());
    h.importText(QStringLiteral("356796486317319"));
    // The first twin's file must exist before the second is picked; otherwise the row count below
    // could not show that the file is left unread.
    EXPECT_TRUE(h.window().backup().save());

    h.selectService(second.toStdString());
    EXPECT_EQ(GuiHarness::shownCount(caseTwinServiceIdMessage(second, first)), 1);
    EXPECT_EQ(h.rowCount(), 1) << "the twin's file is not loaded";
    // Gives the second twin a record of its own, so that the save below has something it could
    // write into the shared name.
    h.importText(QStringLiteral("356796486317327"));
    // No file to save into (the operator was told): nothing is written, and no save "fails".
    EXPECT_TRUE(h.window().backup().save());

    h.selectService("nul");
    // The device name gets the message for ids that cannot name a file, not the one for twins,
    // since no other service is involved.
    EXPECT_EQ(GuiHarness::shownCount(unsafeServiceIdMessage(QStringLiteral("nul"))), 1);
    EXPECT_TRUE(h.window().backup().save());

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(h.files().historyFolder())) {
        // Only history files are collected, so anything else in the folder does not affect the
        // result.
        if (entry.path().extension() == ".egd") files.push_back(entry.path().filename().string());
    }
    // Comparing the whole list catches a second twin's file and a nul.egd alike, and also shows
    // that the file name keeps the case of the first twin's id.
    EXPECT_EQ(files, std::vector<std::string>{first.toStdString() + ".egd"});
}

}  // namespace
}  // namespace tarvo::test
