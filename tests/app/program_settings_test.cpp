// The main window's entries of data.ini: base URL, CA file and window size.
#include "app/gui/program_settings.h"
#include "gui_test_main.h"
#include "support/temp_dir.h"

namespace tarvo::test {
namespace {

// Checks how entries of data.ini become service settings, a website link and a window size. Most
// tests write raw values through IniFile into a fresh temporary folder and compare what the
// reading functions return. storedBaseUrl is tried with a fallback passed in, and serviceSettings
// then shows the same tidying with the build's own default. The website test needs no file, since
// websiteAddress works on the address alone.
TEST(ProgramSettings, BaseUrlFallsBackToTheBuiltInAddressAndLosesBlanksAndTrailingSlashes) {
    const struct {
        const char* stored;
        const char* fallback;
        const char* expected;
    } cases[] = {
        {nullptr, "", ""},
        {"", "", ""},
        {"   ", "", ""},
        {nullptr, "https://lookup.example.net/", "https://lookup.example.net"},
        {"", "http://127.0.0.1:18080", "http://127.0.0.1:18080"},
        {"https://api.example.com", "https://lookup.example.net", "https://api.example.com"},
        {" https://api.example.com/ ", "", "https://api.example.com"},
        {"https://api.example.com//", "", "https://api.example.com"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        IniFile ini(dir.path() / "data.ini");
        // A null entry is not written at all, while an empty one is; the table expects the
        // fallback for both.
        if (c.stored != nullptr) {
            ASSERT_TRUE(ini.write(kConfigSection, kBaseUrlKey, c.stored));
        }
        // Streaming a null char pointer is undefined, so a missing entry gets a readable name
        // instead.
        EXPECT_EQ(storedBaseUrl(ini, c.fallback), c.expected) << (c.stored ? c.stored : "(missing)");
    }
}

TEST(ProgramSettings, TheBuiltInAddressIsTheBuildSettingAndEmptyByDefault) {
    // The test build uses the default configuration, which names no service.
    EXPECT_EQ(defaultBaseUrl(), "");
    TempDir dir;
    IniFile ini(dir.path() / "data.ini");
    EXPECT_EQ(serviceSettings(ini).baseUrl, "");
    ASSERT_TRUE(ini.write(kConfigSection, kBaseUrlKey, "https://api.example.com/"));
    EXPECT_EQ(serviceSettings(ini).baseUrl, "https://api.example.com");
}

TEST(ProgramSettings, WebsiteLinksNeverOpenThisMachine) {
    const struct {
        const char* baseUrl;
        const char* website;
    } cases[] = {
        {"", ""},
        {"http://127.0.0.1:18080", ""},
        {"http://127.9.9.9", ""},
        {"https://LOCALHOST:8443/x", ""},
        {"http://[::1]:8080", ""},
        {"http://user@127.0.0.1", ""},
        {"no address", ""},
        {"https://api.example.com", "https://api.example.com"},
        {"http://127.example.com", "http://127.example.com"},
        {"http://10.0.0.5:8080", "http://10.0.0.5:8080"},
        {"http://[2001:db8::1]:80", "http://[2001:db8::1]:80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(websiteAddress(c.baseUrl), c.website) << c.baseUrl;
    }
}

TEST(ProgramSettings, CaFileAndSizeEntries) {
    TempDir dir;
    IniFile ini(dir.path() / "data.ini");
    EXPECT_EQ(storedCaFile(ini), "");
    // The blanks at both ends must go, while the Chinese folder name has to survive the way
    // through the file's encoding.
    ASSERT_TRUE(ini.write(kConfigSection, kCaFileKey, " /etc/ssl/私有/ca.pem "));
    EXPECT_EQ(serviceSettings(ini).caFile, "/etc/ssl/私有/ca.pem");
    EXPECT_EQ(serviceSettings(ini).user, "");
    EXPECT_EQ(serviceSettings(ini).key, "");

    ASSERT_TRUE(storeWindowSize(ini, {800, 600}));
    EXPECT_EQ(ini.read(kConfigSection, kHeightKey), "600");
    EXPECT_EQ(ini.read(kConfigSection, kWidthKey), "800");
    // The fallback differs from the stored size in both numbers, so 800 x 600 can only come from
    // the file.
    EXPECT_EQ(storedWindowSize(ini, {1213, 748}), (WindowSize{800, 600}));
    // The file is GBK with CR LF, as older versions wrote it.
    const std::string bytes = readFileBytes(dir.path() / "data.ini");
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    // The literal is UTF-8, so finding its bytes would mean that the text reached the file
    // unconverted.
    EXPECT_EQ(bytes.find("高度"), std::string::npos) << "not UTF-8";
}

}  // namespace
}  // namespace tarvo::test
