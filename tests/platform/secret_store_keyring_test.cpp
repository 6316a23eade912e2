// Runs inside the private keyring session of scripts/with-keyring (see tests/CMakeLists.txt);
// outside of it every case skips, so a developer's own keyring is never touched.
#include "platform/secret_store.h"
#include "support/secret_answers.h"

#include "qt_test_main.h"
#include "core/text_codec.h"
#include "support/temp_dir.h"

#include <QCoreApplication>

namespace tarvo {
namespace {

// Works on a real credential store. The store is a member, so it is constructed before SetUp()
// decides on the skip; a skip there keeps the test body from running.
class SecretStoreKeyringTest : public testing::Test {
protected:
    void SetUp() override {
        // Both conditions are needed: the marker set to 1 and a session bus address.
        if (qEnvironmentVariable("TARVO_PRIVATE_KEYRING") != QLatin1String("1") ||
            qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "needs the private D-Bus session of scripts/with-keyring";
        }
    }
    // Each case uses its own service name so cases never see each other's entries.
    SecretStore store{QStringLiteral("Tarvo查询-test-") +
                      QString::fromStdString(testing::UnitTest::GetInstance()->current_test_info()->name())};
    test::TempDir dir;
};

TEST_F(SecretStoreKeyringTest, KeysAreStoredReadReplacedAndRemovedPerUser) {
    // Service name, user name and key all contain Chinese characters here, so the round trip also
    // covers text beyond ASCII.
    ASSERT_EQ(test::writeKeyNow(store, "张三", "KEY-1234-中文"), SecretStatus::Ok) << store.lastError().toStdString();
    ASSERT_EQ(test::writeKeyNow(store, "demo user", "other"), SecretStatus::Ok);

    SecretRead read = test::readKeyNow(store, "张三");
    EXPECT_EQ(read.status, SecretStatus::Ok);
    EXPECT_EQ(read.key, "KEY-1234-中文");
    EXPECT_EQ(test::readKeyNow(store, "demo user").key, "other");

    // Writing for a user who already has a key replaces it; no separate removal is needed.
    ASSERT_EQ(test::writeKeyNow(store, "张三", "NEW"), SecretStatus::Ok);
    EXPECT_EQ(test::readKeyNow(store, "张三").key, "NEW");

    EXPECT_EQ(test::removeKeyNow(store, "张三"), SecretStatus::Ok);
    EXPECT_EQ(test::readKeyNow(store, "张三").status, SecretStatus::NotFound);
    EXPECT_EQ(test::readKeyNow(store, "demo user").key, "other") << "other users keep their keys";
    EXPECT_EQ(test::removeKeyNow(store, "张三"), SecretStatus::Ok) << "removing twice is fine";

    // The same user name under another service name finds nothing, which is what keeps the cases
    // apart from each other.
    SecretStore otherService(QStringLiteral("Tarvo查询-test-elsewhere"));
    EXPECT_EQ(test::readKeyNow(otherService, "demo user").status, SecretStatus::NotFound);
    // Entries live in the keyring and not in the store object, so the case removes what it has
    // left.
    test::removeKeyNow(store, "demo user");
}

// An unknown user is an ordinary NotFound, while an empty name is refused as InvalidName for
// reading and writing alike.
TEST_F(SecretStoreKeyringTest, UnknownAndEmptyUsers) {
    EXPECT_EQ(test::readKeyNow(store, "nobody").status, SecretStatus::NotFound);
    EXPECT_EQ(test::readKeyNow(store, "").status, SecretStatus::InvalidName);
    EXPECT_EQ(test::writeKeyNow(store, "", "k"), SecretStatus::InvalidName);
}

TEST_F(SecretStoreKeyringTest, KeyInDataIniMovesIntoTheStore) {
    const auto path = dir / "data.ini";
    const std::string before =
        "[配置]\r\n高度=748\r\n用户名=demo\r\nkey=ABCD-EFGH\r\n宽度=1213\r\n[编辑框]\r\n编辑框_线程=20\r\n";
    // The file is written as GBK with CRLF line ends, and compared as bytes later, so a change of
    // encoding or line ends would fail the test.
    test::writeFileBytes(path, utf8ToGbk(before));
    IniFile ini(path);

    const KeyMigration migration = test::migrateKeyNow(ini, store);
    EXPECT_TRUE(migration.found);
    EXPECT_EQ(migration.key, "ABCD-EFGH");
    EXPECT_EQ(migration.stored, SecretStatus::Ok);
    EXPECT_TRUE(migration.removedFromFile);

    // The key is filed under the user name found in the same file.
    EXPECT_EQ(test::readKeyNow(store, "demo").key, "ABCD-EFGH");
    // Only the key line is gone; the lines around it and the second section keep their order.
    EXPECT_EQ(test::readFileBytes(path),
              utf8ToGbk("[配置]\r\n高度=748\r\n用户名=demo\r\n宽度=1213\r\n[编辑框]\r\n编辑框_线程=20\r\n"));

    // Nothing left to move: the file stays byte for byte.
    const std::string after = test::readFileBytes(path);
    const KeyMigration again = test::migrateKeyNow(ini, store);
    EXPECT_FALSE(again.found);
    EXPECT_EQ(test::readFileBytes(path), after);
    test::removeKeyNow(store, "demo");
}

}  // namespace
}  // namespace tarvo
