// The service list: entries from the answer, the grid rows, icons, prices and label field names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/api_client.h"
#include "api/service_list.h"
#include "sim/simulator.h"

namespace tarvo {
namespace {

// An answer with the services object (member text) in the client's group, plus another group.
std::string answerWith(const std::string& services)
{
    return "{\"SUCCESS\":[{\"LIST\":{"
           "\"其他服务\":{\"GROUPNAME\":\"x\",\"SERVICES\":{\"77\":{\"SERVICEID\":\"77\",\"INFO\":\"不要\"}}},"
           "\"管理pc客户端(切勿提交)\":{\"GROUPNAME\":\"pc\",\"SERVICES\":" +
           services + "}}}]}";
}

std::string service(const std::string& key, const std::string& id, const std::string& credit, const std::string& time,
                    const std::string& info, const std::string& name = "name")
{
    return "\"" + key + "\":{\"SERVICEID\":\"" + id + "\",\"SERVICENAME\":\"" + name +
           "\",\"SERVICENAME_LOCAL\":\"local " + id + "\",\"CREDIT\":" + credit + ",\"TIME\":\"" + time +
           "\",\"INFO\":\"" + info + "\"}";
}

std::vector<std::string> ids(const std::vector<ServiceGridRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.id);
    return out;
}

TEST(ServiceList, EntriesKeepAnswerOrderAndGridSortsIdsByBytes)
{
    const auto list = parseServiceList(answerWith("{" + service("9", "9", "\"0.50\"", "一", "型号") + "," +
                                                  service("100", "100", "\"1.2345\"", "二", "") + "," +
                                                  service("10", "10", "\"0.00\"", "三", "") + "}"));
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].id, "9");
    EXPECT_EQ(list.entries[1].id, "100");
    EXPECT_EQ(list.entries[2].id, "10");
    EXPECT_EQ(ids(list.gridRows), (std::vector<std::string>{"10", "100", "9"}));

    const ServiceEntry& first = list.entries[0];
    EXPECT_EQ(first.name, "name");
    EXPECT_EQ(first.localName, "local 9");
    EXPECT_EQ(first.credit, "0.5");
    EXPECT_EQ(first.time, "一");
    EXPECT_EQ(first.info, "型号");

    EXPECT_EQ(list.gridRows[0].price, "免费");  // 0.00
    EXPECT_EQ(list.gridRows[1].price, "1.235");
    EXPECT_EQ(list.gridRows[2].price, "0.5");
    EXPECT_EQ(list.gridRows[0].icon, ServiceIcon::Flame);
    EXPECT_EQ(list.gridRows[2].icon, ServiceIcon::Sprig);
    EXPECT_EQ(list.gridRows[1].time, "二");
}

TEST(ServiceList, EqualIdsKeepTheirOrderInTheGrid)
{
    const auto list = parseServiceList(answerWith("{" + service("a", "5", "1", "", "", "first") + "," +
                                                  service("b", "5", "1", "", "", "second") + "," +
                                                  service("c", "4", "1", "", "", "third") + "}"));
    ASSERT_EQ(list.gridRows.size(), 3u);
    EXPECT_EQ(list.gridRows[0].name, "third");
    EXPECT_EQ(list.gridRows[1].name, "first");
    EXPECT_EQ(list.gridRows[2].name, "second");
}

TEST(ServiceList, InfoIsStrippedAndDistinctLinesFeedTheLabelFieldNames)
{
    const auto list = parseServiceList(answerWith(
        "{" + service("1", "1", "1", "", "<b>型号<\\/b><br>\\r\\n颜色&nbsp;\\r\\n\\r\\n<!-- note -->") + "," +
        service("2", "2", "1", "", "颜色\\r\\n序列号\\r\\n型号\\r\\n") + "}"));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].info, "型号\r\n颜色\r\n\r\n");
    EXPECT_EQ(list.infoLines, (std::vector<std::string>{"型号", "颜色", "序列号"}));
    EXPECT_EQ(list.labelFieldNames,
              "型号\r\n颜色\r\n序列号\r\n备注1\r\n备注2\r\n备注3\r\n备注4\r\n备注5\r\n日期\r\n时间\r\n-IMEI/SN-");
    EXPECT_EQ(resultFieldNames(list.entries[0].info), (std::vector<std::string>{"型号", "颜色"}));
    EXPECT_EQ(expectedHeaderLine(list.entries[0].info), "ID-IMEI/SN-单号状态型号颜色");
}

TEST(ServiceList, UnicodeEscapesAreDecoded)
{
    const auto list = parseServiceList(answerWith("{" + service("1", "1", "1", "\\u4e00", "\\u578b\\u53f7", "\\u82f9\\u679c") + "}"));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].name, "苹果");
    EXPECT_EQ(list.entries[0].time, "一");
    EXPECT_EQ(list.entries[0].info, "型号");
    EXPECT_EQ(list.gridRows[0].icon, ServiceIcon::Sprig);
}

TEST(ServiceList, KeyWithADotGivesAnEmptyFreeRow)
{
    const auto list = parseServiceList(answerWith("{" + service("1.5", "15", "\"2\"", "一", "型号") + "}"));
    ASSERT_EQ(list.entries.size(), 1u);
    const ServiceEntry& entry = list.entries[0];
    EXPECT_EQ(entry.id, "");
    EXPECT_EQ(entry.name, "");
    EXPECT_EQ(entry.credit, "0");
    EXPECT_EQ(entry.info, "");
    EXPECT_EQ(list.gridRows[0].price, "免费");
    EXPECT_EQ(list.gridRows[0].icon, ServiceIcon::Question);
    EXPECT_TRUE(list.infoLines.empty());
}

TEST(ServiceList, MissingFieldsReadAsEmptyAndFree)
{
    const auto list = parseServiceList(answerWith("{\"3\":{\"SERVICEID\":\"3\"}}"));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].credit, "0");
    EXPECT_EQ(list.gridRows[0].price, "免费");
    EXPECT_EQ(list.gridRows[0].name, "");
}

TEST(ServiceList, NoServicesStillGiveTheFixedLabelFieldNames)
{
    const std::string fixed = "备注1\r\n备注2\r\n备注3\r\n备注4\r\n备注5\r\n日期\r\n时间\r\n-IMEI/SN-";
    const std::string answers[] = {
        answerWith("{}"),
        "",
        "not json",
        "[1,2]",
        "{\"SUCCESS\":[{\"LIST\":{\"其他服务\":{\"SERVICES\":{\"1\":{\"SERVICEID\":\"1\"}}}}}]}",
        "{\"ERROR\":[{\"MESSAGE\":\"Invalid User!\"}]}",
    };
    for (const std::string& answer : answers) {
        const auto list = parseServiceList(answer);
        EXPECT_TRUE(list.entries.empty()) << answer;
        EXPECT_TRUE(list.gridRows.empty()) << answer;
        EXPECT_EQ(list.labelFieldNames, fixed) << answer;
    }
}

TEST(ServiceList, CreditText)
{
    struct Case {
        std::string credit, text;
    };
    const Case cases[] = {
        {"0", "0"},         {"0.00", "0"},        {"1.2345", "1.235"},  {"1.2344", "1.234"},
        {"0.5", "0.5"},     {"12", "12"},         {"  3.10元", "3.1"},  {"\xE3\x80\x80" "7", "7"},
        {"１２.５", "12.5"}, {"-1.0005", "-1.001"}, {"-0.0004", "0"},     {"abc", "0"},
        {"", "0"},          {".5", "0.5"},        {"+2", "2"},          {"1e3", "1"},
        {"99999999999.9999", "100000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(creditText(c.credit), c.text) << c.credit;
    EXPECT_EQ(priceText("0"), "免费");
    EXPECT_EQ(priceText("0.5"), "0.5");
    EXPECT_EQ(priceText(""), "");
}

TEST(ServiceList, IconByWholeTimeText)
{
    struct Case {
        std::string time;
        ServiceIcon icon;
    };
    const Case cases[] = {
        {"一", ServiceIcon::Sprig},   {"二", ServiceIcon::Hourglass}, {"三", ServiceIcon::Flame},
        {"四", ServiceIcon::Padlock}, {"五", ServiceIcon::Apple},     {"六", ServiceIcon::MapleLeaf},
        {"七", ServiceIcon::Clock},   {"八", ServiceIcon::Crown},     {"九", ServiceIcon::Question},
        {"1", ServiceIcon::Question}, {"", ServiceIcon::Question},     {"一二", ServiceIcon::Question},
        {"延时", ServiceIcon::Question},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serviceIcon(c.time), c.icon) << c.time;
}

TEST(ServiceList, HeaderLineAndFieldNamesOfAService)
{
    EXPECT_EQ(expectedHeaderLine(""), "ID-IMEI/SN-单号状态结果");
    EXPECT_EQ(expectedHeaderLine("型号\r\n颜色\r\n"), "ID-IMEI/SN-单号状态型号颜色");
    EXPECT_EQ(resultFieldNames("\r\n型号\r\n\r\n颜色"), (std::vector<std::string>{"型号", "颜色"}));
    const std::vector<ServiceEntry> entries{{"9", "a", "", "0", "", ""}, {"10", "b", "", "1", "", ""}};
    ASSERT_NE(findService(entries, "10"), nullptr);
    EXPECT_EQ(findService(entries, "10")->name, "b");
    EXPECT_EQ(findService(entries, "1"), nullptr);
}

TEST(ServiceList, LoadsTheSimulatorsList)
{
    sim::Simulator sim;
    ASSERT_TRUE(sim.start());
    const ApiClient client(AppSettings{sim.baseUrl(), "demo", "demo-key-0000", ""});
    const auto list = parseServiceList(client.serviceListText());
    ASSERT_FALSE(list.entries.empty());
    for (std::size_t i = 1; i < list.gridRows.size(); ++i)
        EXPECT_LE(list.gridRows[i - 1].id, list.gridRows[i].id);
    EXPECT_FALSE(list.infoLines.empty());
    EXPECT_TRUE(list.labelFieldNames.ends_with("时间\r\n-IMEI/SN-"));
}

}  // namespace
}  // namespace tarvo
