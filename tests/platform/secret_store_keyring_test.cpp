// Runs inside the private keyring session of scripts/with-keyring (see tests/CMakeLists.txt);
// outside of it every case skips, so a developer's own keyring is never touched.
#include "platform/secret_store.h"

#include "qt_test_main.h"
#include "core/text_codec.h"
#include "support/temp_dir.h"

#include <QCoreApplication>

namespace tarvo {
namespace {

class SecretStoreKeyringTest : public testing::Test {
protected:
    void SetUp() override {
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
    ASSERT_EQ(store.writeKey("张三", "KEY-1234-中文"), SecretStatus::Ok) << store.lastError().toStdString();
    ASSERT_EQ(store.writeKey("demo user", "other"), SecretStatus::Ok);

    SecretRead read = store.readKey("张三");
    EXPECT_EQ(read.status, SecretStatus::Ok);
    EXPECT_EQ(read.key, "KEY-1234-中文");
    EXPECT_EQ(store.readKey("demo user").key, "other");

    ASSERT_EQ(store.writeKey("张三", "NEW"), SecretStatus::Ok);
    EXPECT_EQ(store.readKey("张三").key, "NEW");

    EXPECT_EQ(store.removeKey("张三"), SecretStatus::Ok);
    EXPECT_EQ(store.readKey("张三").status, SecretStatus::NotFound);
    EXPECT_EQ(store.readKey("demo user").key, "other") << "other users keep their keys";
    EXPECT_EQ(store.removeKey("张三"), SecretStatus::Ok) << "removing twice is fine";

    SecretStore otherService(QStringLiteral("Tarvo查询-test-elsewhere"));
    EXPECT_EQ(otherService.readKey("demo user").status, SecretStatus::NotFound);
    store.removeKey("demo user");
}

TEST_F(SecretStoreKeyringTest, UnknownAndEmptyUsers) {
    EXPECT_EQ(store.readKey("nobody").status, SecretStatus::NotFound);
    EXPECT_EQ(store.readKey("").status, SecretStatus::InvalidName);
    EXPECT_EQ(store.writeKey("", "k"), SecretStatus::InvalidName);
}

TEST_F(SecretStoreKeyringTest, KeyInDataIniMovesIntoTheStore) {
    const auto path = dir / "data.ini";
    const std::string before =
        "[配置]\r\n高度=748\r\n用户名=demo\r\nkey=ABCD-EFGH\r\n宽度=1213\r\n[编辑框]\r\n编辑框_线程=20\r\n";
    test::writeFileBytes(path, utf8ToGbk(before));
    IniFile ini(path);

    const KeyMigration migration = migrateKeyFromIni(ini, store);
    EXPECT_TRUE(migration.found);
    EXPECT_EQ(migration.key, "ABCD-EFGH");
    EXPECT_EQ(migration.stored, SecretStatus::Ok);
    EXPECT_TRUE(migration.removedFromFile);

    EXPECT_EQ(store.readKey("demo").key, "ABCD-EFGH");
    EXPECT_EQ(test::readFileBytes(path),
              utf8ToGbk("[配置]\r\n高度=748\r\n用户名=demo\r\n宽度=1213\r\n[编辑框]\r\n编辑框_线程=20\r\n"));

    // Nothing left to move: the file stays byte for byte.
    const std::string after = test::readFileBytes(path);
    const KeyMigration again = migrateKeyFromIni(ini, store);
    EXPECT_FALSE(again.found);
    EXPECT_EQ(test::readFileBytes(path), after);
    store.removeKey("demo");
}

}  // namespace
}  // namespace tarvo
