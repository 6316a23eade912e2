// The main window's entries of data.ini: base URL, CA file and window size.
#include "app/gui/program_settings.h"
#include "gui_test_main.h"
#include "support/temp_dir.h"

namespace tarvo::test {
namespace {

TEST(ProgramSettings, BaseUrlDefaultsToTheSimulatorAndLosesBlanksAndTrailingSlashes) {
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {
        {nullptr, "http://127.0.0.1:18080"},
        {"", "http://127.0.0.1:18080"},
        {"   ", "http://127.0.0.1:18080"},
        {"https://api.example.com", "https://api.example.com"},
        {" https://api.example.com/ ", "https://api.example.com"},
        {"https://api.example.com//", "https://api.example.com"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        IniFile ini(dir.path() / "data.ini");
        if (c.stored != nullptr) {
            ASSERT_TRUE(ini.write(kConfigSection, kBaseUrlKey, c.stored));
        }
        EXPECT_EQ(storedBaseUrl(ini), c.expected) << (c.stored ? c.stored : "(missing)");
        EXPECT_EQ(serviceSettings(ini).baseUrl, c.expected);
    }
}

TEST(ProgramSettings, CaFileAndSizeEntries) {
    TempDir dir;
    IniFile ini(dir.path() / "data.ini");
    EXPECT_EQ(storedCaFile(ini), "");
    ASSERT_TRUE(ini.write(kConfigSection, kCaFileKey, " /etc/ssl/私有/ca.pem "));
    EXPECT_EQ(serviceSettings(ini).caFile, "/etc/ssl/私有/ca.pem");
    EXPECT_EQ(serviceSettings(ini).user, "");
    EXPECT_EQ(serviceSettings(ini).key, "");

    ASSERT_TRUE(storeWindowSize(ini, {800, 600}));
    EXPECT_EQ(ini.read(kConfigSection, kHeightKey), "600");
    EXPECT_EQ(ini.read(kConfigSection, kWidthKey), "800");
    EXPECT_EQ(storedWindowSize(ini, {1213, 748}), (WindowSize{800, 600}));
    // The file is GBK with CR LF, as older versions wrote it.
    const std::string bytes = readFileBytes(dir.path() / "data.ini");
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("高度"), std::string::npos) << "not UTF-8";
}

}  // namespace
}  // namespace tarvo::test
