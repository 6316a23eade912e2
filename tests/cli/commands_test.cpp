// The small commands of tarvo-cli tell a failure from a result: balance and services exit 1
// with the reason when the service gives no answer or refuses, run says that the service list
// could not be fetched (not that the service is unknown), and COMMAND --help shows that
// command's usage.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim/simulator.h"
#include "support/self_signed_cert.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

class CliCommands : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simulator_.start()); }

    std::vector<std::string> with(const std::string& url, std::vector<std::string> command) {
        std::vector<std::string> all{"--url", url, "--user", "demo"};
        all.insert(all.end(), command.begin(), command.end());
        return all;
    }

    // The address of a port nothing listens on (a simulator started and stopped).
    static std::string deadUrl() {
        sim::Simulator gone;
        EXPECT_TRUE(gone.start());
        const std::string url = gone.baseUrl();
        gone.stop();
        return url;
    }

    sim::Simulator simulator_;
    test::TempDir dir_;
};

TEST_F(CliCommands, BalanceExitsWithTheReasonWhenItIsNotKnown) {
    const auto cert = test::makeSelfSignedCert(dir_.path());
    ASSERT_TRUE(cert) << "openssl could not make a certificate";
    auto tlsConfig = sim::SimConfig::builtInDefault();
    tlsConfig.tlsCertFile = cert->certFile.string();
    tlsConfig.tlsKeyFile = cert->keyFile.string();
    sim::Simulator tls(tlsConfig);
    ASSERT_TRUE(tls.start());

    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> extra;
        std::string key;
        int status;
        std::string out;
        std::string errText;
    };
    const Case cases[] = {
        {"the balance", simulator_.baseUrl(), {}, "demo-key-0000", 0, "余额：100\n", ""},
        {"a wrong key", simulator_.baseUrl(), {}, "wrong-key", 1, "", "Invalid API Key!"},
        {"nothing listens", deadUrl(), {}, "demo-key-0000", 1, "", "no answer from the service"},
        {"an untrusted certificate", tls.baseUrl(), {}, "demo-key-0000", 1, "", "no answer from the service"},
        {"the certificate trusted", tls.baseUrl(), {"--ca-file", cert->certFile.string()}, "demo-key-0000", 0,
         "余额：100\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.extra;
        args.push_back("balance");
        const test::CliExit result = test::runCli(with(c.url, args), dir_, c.key);
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find(c.errText), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("余额：0"), std::string::npos);
    }
}

TEST_F(CliCommands, AServiceListThatCannotBeFetchedIsSaid) {
    test::writeFileBytes(dir_ / "input.txt", "356796486300001\n");
    const std::string dead = deadUrl();
    struct Case {
        const char* name;
        std::vector<std::string> command;
    } cases[] = {
        {"services", {"services"}},
        {"run", {"run", "--service", "9", "--input", (dir_ / "input.txt").string(), "--home", dir_.path().string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::CliExit result = test::runCli(with(dead, c.command), dir_);
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("cannot fetch the service list"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("no service with id"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // A list that came is no failure; an id it does not hold is said as such.
    const test::CliExit unknown = test::runCli(
        with(simulator_.baseUrl(), {"run", "--service", "12345", "--input", (dir_ / "input.txt").string(), "--home",
                                    dir_.path().string()}),
        dir_);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no service with id 12345"), std::string::npos) << unknown.err;
    EXPECT_EQ(simulator_.requestCount(sim::Endpoint::Submit), 0);
}

TEST_F(CliCommands, CommandHelpShowsThatCommandsUsage) {
    struct Case {
        const char* command;
        const char* usageLine;  // the command's own line of the usage
        const char* otherLine;  // another command's, not shown
    } cases[] = {
        {"services", "  services ", "  run --service"},
        {"balance", "  balance ", "  export --service"},
        {"run", "  run --service ID --input FILE", "  labels --service"},
        {"export", "  export --service ID --output FILE", "  balance "},
        {"labels", "  labels --service ID --template NAME", "  services "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        for (const char* help : {"--help", "-h"}) {
            // No address, user or key is needed to read the usage, and nothing is asked of the service.
            const test::CliExit result = test::runCli({c.command, help}, dir_, "");
            ASSERT_TRUE(result.exited);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.out.find(c.usageLine), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find(c.otherLine), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("exit status"), std::string::npos) << result.out;
            EXPECT_EQ(result.err, "");
        }
    }
    const test::CliExit unknown = test::runCli({"frobnicate", "--help"}, dir_, "");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown command frobnicate"), std::string::npos) << unknown.err;
    EXPECT_EQ(simulator_.totalRequests(), 0);
}

}  // namespace
