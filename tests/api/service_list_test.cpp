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
    // The services text is pasted in verbatim and must bring its own braces. Service 77 sits in
    // another group, so it must never turn up in a parsed list.
    return "{\"SUCCESS\":[{\"LIST\":{"
           "\"其他服务\":{\"GROUPNAME\":\"x\",\"SERVICES\":{\"77\":{\"SERVICEID\":\"77\",\"INFO\":\"不要\"}}},"
           "\"管理pc客户端(切勿提交)\":{\"GROUPNAME\":\"pc\",\"SERVICES\":" +
           services + "}}}]}";
}

// Builds one member of the services object. credit goes in without quotes, so the caller decides
// between a JSON number (1) and a text ("\"0.50\""); the other values are quoted here but not
// escaped, which is why line breaks are passed as \\r\\n. The member key and SERVICEID are
// separate, since the parser takes the id from the field.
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

// entries follows the answer, gridRows is sorted. Ids compare as bytes, not as numbers, so 100
// comes before 9.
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

    // Rows are in sorted order here: row 0 is id 10, row 1 is id 100 and row 2 is id 9.
    EXPECT_EQ(list.gridRows[0].price, "免费");  // 0.00
    EXPECT_EQ(list.gridRows[1].price, "1.235");
    EXPECT_EQ(list.gridRows[2].price, "0.5");
    EXPECT_EQ(list.gridRows[0].icon, ServiceIcon::Flame);
    EXPECT_EQ(list.gridRows[2].icon, ServiceIcon::Sprig);
    EXPECT_EQ(list.gridRows[1].time, "二");
}

// The sort has to be stable: both services with id 5 keep the order of the answer behind id 4.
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
    // Tags, the comment and &nbsp; are dropped without a replacement, so <br> adds no line break;
    // the \r\n pairs stay, even the empty line.
    EXPECT_EQ(list.entries[0].info, "型号\r\n颜色\r\n\r\n");
    // The second service repeats 颜色 and 型号, so only 序列号 is added, after the lines seen first.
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

// Each service is read from its own object, whatever its key looks like.
TEST(ServiceList, ServicesAreReadWhateverTheirKeys)
{
    // Each key would mean something else, or nothing, if it were put into a lookup path: dots
    // split names, brackets index and // starts a path.
    const std::string keys[] = {"1.5", "a.b.c", "//x", "[1]", "x[2]", "..", "", "型号.颜色"};
    std::string services = "{";
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        if (i > 0)
            services += ",";
        services += service(keys[i], "s" + std::to_string(i), "\"2\"", "一", "型号" + std::to_string(i));
    }
    services += ",\"not an object\":\"text\"}";
    const auto list = parseServiceList(answerWith(services));
    ASSERT_EQ(list.entries.size(), std::size(keys) + 1);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const ServiceEntry& entry = list.entries[i];
        EXPECT_EQ(entry.id, "s" + std::to_string(i)) << keys[i];
        EXPECT_EQ(entry.name, "name") << keys[i];
        EXPECT_EQ(entry.credit, "2") << keys[i];
        EXPECT_EQ(entry.info, "型号" + std::to_string(i)) << keys[i];
    }
    // A member that is no object gives an empty, free row, as a service without fields would.
    EXPECT_EQ(list.entries.back().id, "");
    EXPECT_EQ(list.entries.back().credit, "0");
    // The entry without fields has no info, so it adds no line.
    EXPECT_EQ(list.infoLines.size(), std::size(keys));
}

// 32,000 services with many shared and many distinct info lines: every service and every
// distinct line arrives once, in first-seen order (the time this takes is measured in bench/).
TEST(ServiceList, ManyServicesKeepEveryEntryAndEachInfoLineOnce)
{
    constexpr int kServices = 32000;
    std::string services = "{";
    for (int i = 0; i < kServices; ++i) {
        if (i > 0)
            services += ",";
        const std::string id = std::to_string(i);
        // Each service shares 型号 and adds one of 5000 numbered lines, which repeat from service
        // 5000 on.
        services += service(id, id, "1", "一", "型号\\r\\n字段" + std::to_string(i % 5000));
    }
    services += "}";
    const auto list = parseServiceList(answerWith(services));
    ASSERT_EQ(list.entries.size(), static_cast<std::size_t>(kServices));
    EXPECT_EQ(list.entries[31999].id, "31999");
    // One shared line plus 5000 numbered ones; 字段n therefore sits at index n + 1.
    ASSERT_EQ(list.infoLines.size(), 5001u);
    EXPECT_EQ(list.infoLines[0], "型号");
    EXPECT_EQ(list.infoLines[1], "字段0");
    EXPECT_EQ(list.infoLines[5000], "字段4999");
}

// A field-name text of line breaks only is no field at all: the service gets the column "结果"
// and the header it expects is the one that column makes.
TEST(ServiceList, InfoOfOnlyLineBreaksMeansNoFields)
{
    const auto list = parseServiceList(answerWith("{" + service("1", "1", "1", "", "\\r\\n\\r\\n<br>\\r\\n") + "}"));
    ASSERT_EQ(list.entries.size(), 1u);
    const std::string& info = list.entries[0].info;
    // Removing <br> leaves three line breaks, so the info is not empty although it names no field.
    EXPECT_EQ(info, "\r\n\r\n\r\n");
    EXPECT_TRUE(list.infoLines.empty());
    EXPECT_TRUE(resultFieldNames(info).empty());
    ResultTable table;
    rebuildForService(table, info);
    // The fallback column is the last of six. Table and header line have to use the same fallback
    // for a freshly built table to match its service.
    ASSERT_EQ(table.columnCount(), 6);
    EXPECT_EQ(table.cellText(0, 5), "结果");
    EXPECT_EQ(expectedHeaderLine(info), "ID-IMEI/SN-单号状态结果");
    EXPECT_TRUE(headerMatchesService(table, info));
}

TEST(ServiceList, MissingFieldsReadAsEmptyAndFree)
{
    // Without a CREDIT field the credit reads as 0, and a zero credit is shown as 免费.
    const auto list = parseServiceList(answerWith("{\"3\":{\"SERVICEID\":\"3\"}}"));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].credit, "0");
    EXPECT_EQ(list.gridRows[0].price, "免费");
    EXPECT_EQ(list.gridRows[0].name, "");
}

TEST(ServiceList, NoServicesStillGiveTheFixedLabelFieldNames)
{
    const std::string fixed = "备注1\r\n备注2\r\n备注3\r\n备注4\r\n备注5\r\n日期\r\n时间\r\n-IMEI/SN-";
    // Only the first answer has the client's group, with no services in it; the others are
    // unparsable, no object, hold another group only or report an error. All end in the same empty
    // list instead of a failure.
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
    // Reading skips leading blanks, including the full-width one, accepts full-width digits and
    // stops at the first character that does not belong to a plain number, so 1e3 gives 1. The
    // result is rounded to three decimals, halves away from zero: -1.0005 becomes -1.001, and
    // -0.0004 becomes 0 without a sign. Rounding can carry, as 99999999999.9999 shows. The last
    // case keeps 13 significant digits: 12345678901234.5 turns into 12345678901230.
    const Case cases[] = {
        {"0", "0"},         {"0.00", "0"},        {"1.2345", "1.235"},  {"1.2344", "1.234"},
        {"0.5", "0.5"},     {"12", "12"},         {"  3.10元", "3.1"},  {"\xE3\x80\x80" "7", "7"},
        {"１２.５", "12.5"}, {"-1.0005", "-1.001"}, {"-0.0004", "0"},     {"abc", "0"},
        {"", "0"},          {".5", "0.5"},        {"+2", "2"},          {"1e3", "1"},
        {"99999999999.9999", "100000000000"}, {"1e21", "1"}, {"1000000000000000000000", "1000000000000000000000"},
        {"12345678901234.5", "12345678901230"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(creditText(c.credit), c.text) << c.credit;
    // Only the normalised 0 turns into 免费; an empty text stays empty.
    EXPECT_EQ(priceText("0"), "免费");
    EXPECT_EQ(priceText("0.5"), "0.5");
    EXPECT_EQ(priceText(""), "");
}

// JSON numbers as CREDIT: the price comes from the plain decimal text of the number.
TEST(ServiceList, NumericCreditsGivePlainPrices)
{
    struct Case {
        std::string credit, price;
    };
    // These credits go in unquoted. The number 1e21 is first written out as digits and keeps its
    // size, whereas the text 1e21 in the CreditText test reads as 1. 0.0005 rounds up to 0.001,
    // while 0.0001 rounds to 0 and is free.
    const Case cases[] = {
        {"0.0005", "0.001"}, {"0.0001", "免费"}, {"1e21", "1000000000000000000000"},
        {"-0", "免费"},       {"12.345", "12.345"}, {"1.2345", "1.235"}, {"5e-4", "0.001"},
    };
    for (const Case& c : cases) {
        const auto list = parseServiceList(answerWith("{" + service("1", "1", c.credit, "", "") + "}"));
        ASSERT_EQ(list.gridRows.size(), 1u) << c.credit;
        EXPECT_EQ(list.gridRows[0].price, c.price) << c.credit;
    }
}

// Ids that differ only in letter case would share a history file on Windows: the first one in
// the list keeps it.
TEST(ServiceList, CaseTwinsOfAnEarlierIdGetNoHistoryFile)
{
    const auto list = parseServiceList(answerWith("{" + service("1", "A1", "1", "", "") + "," + service("2", "b", "1", "", "") +
                                                  "," + service("3", "a1", "1", "", "") + "," + service("4", "B", "1", "", "") +
                                                  "," + service("5", "A1", "1", "", "") + "}"));
    ASSERT_EQ(list.entries.size(), 5u);
    struct Case {
        const char* id;
        const char* twin;  // "" for none
    };
    // The list order is A1, b, a1, B, A1. a1 finds the earlier A1 and B finds b, but A1 has no
    // differently cased id before its first place, and c is not in the list.
    const Case cases[] = {{"A1", ""}, {"b", ""}, {"a1", "A1"}, {"B", "b"}, {"c", ""}};
    for (const Case& c : cases) {
        const ServiceEntry* twin = historyCaseTwin(list.entries, c.id);
        EXPECT_EQ(twin ? twin->id : std::string(), c.twin) << c.id;
    }
}

TEST(ServiceList, IconByWholeTimeText)
{
    struct Case {
        std::string time;
        ServiceIcon icon;
    };
    // The whole text must match: 一二 begins with a known numeral but gets the Question icon, as do
    // the arabic 1 and an empty text.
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
    // Blank lines at the start and in the middle make no field names.
    EXPECT_EQ(resultFieldNames("\r\n型号\r\n\r\n颜色"), (std::vector<std::string>{"型号", "颜色"}));
    const std::vector<ServiceEntry> entries{{"9", "a", "", "0", "", ""}, {"10", "b", "", "1", "", ""}};
    ASSERT_NE(findService(entries, "10"), nullptr);
    EXPECT_EQ(findService(entries, "10")->name, "b");
    // The id must match in full; 1 is only the beginning of 10.
    EXPECT_EQ(findService(entries, "1"), nullptr);
}

TEST(ServiceList, LoadsTheSimulatorsList)
{
    sim::Simulator sim;
    ASSERT_TRUE(sim.start());
    const ApiClient client(AppSettings{sim.baseUrl(), "demo", "demo-key-0000", ""});
    // Joins client and parser: the text fetched from the running simulator goes straight into the
    // parser.
    const auto list = parseServiceList(client.serviceListText());
    ASSERT_FALSE(list.entries.empty());
    for (std::size_t i = 1; i < list.gridRows.size(); ++i)
        EXPECT_LE(list.gridRows[i - 1].id, list.gridRows[i].id);
    EXPECT_FALSE(list.infoLines.empty());
    EXPECT_TRUE(list.labelFieldNames.ends_with("时间\r\n-IMEI/SN-"));
}

}  // namespace
}  // namespace tarvo
