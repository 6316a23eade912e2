#include "core/program_files.h"

#include <gtest/gtest.h>

#include "core/path_text.h"

namespace tarvo {
namespace {

// Every name is built from UTF-8, so the same folder names come out on every system (compared
// as paths: Windows joins them with its own separator).
TEST(ProgramFiles, LaysOutTheFolderFromUtf8Names) {
    const ProgramFiles files = ProgramFiles::fromUtf8("/home/操作员/tarvo");
    EXPECT_EQ(files.root(), pathFromUtf8("/home/操作员/tarvo"));
    EXPECT_EQ(files.dataIni(), pathFromUtf8("/home/操作员/tarvo/data.ini"));
    EXPECT_EQ(files.historyFolder(), pathFromUtf8("/home/操作员/tarvo/历史记录"));
    EXPECT_EQ(files.templateFolder(), pathFromUtf8("/home/操作员/tarvo/template"));
    EXPECT_EQ(files.optionsIni(), pathFromUtf8("/home/操作员/tarvo/file/Options.ini"));
    ASSERT_TRUE(files.historyFile("A-1"));
    EXPECT_EQ(*files.historyFile("A-1"), pathFromUtf8("/home/操作员/tarvo/历史记录/A-1.egd"));
}

TEST(ProgramFiles, AnUnsafeServiceIdNamesNoFile) {
    const ProgramFiles files(pathFromUtf8("/p"));
    for (const char* id : {"", "..", "a/b", "a\\b", "CON", "nul.egd"}) EXPECT_FALSE(files.historyFile(id)) << id;
}

}  // namespace
}  // namespace tarvo
