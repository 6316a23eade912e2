// HTTPS with a generated self-signed certificate.
#include <gtest/gtest.h>

#include "sim/simulator.h"
#include "sim_client.h"
#include "support/self_signed_cert.h"
#include "support/temp_dir.h"

using namespace tarvo::sim;
using namespace tarvo::sim::testing;

namespace {

class TlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        cert_ = tarvo::test::makeSelfSignedCert(dir_.path());
        ASSERT_TRUE(cert_) << "openssl could not make a certificate";
    }
    tarvo::test::TempDir dir_;
    std::optional<tarvo::test::SelfSignedCert> cert_;
};

TEST_F(TlsTest, ServesHttpsThatVerifiesAgainstTheCertificate) {
    SimConfig config = SimConfig::builtInDefault();
    config.tlsCertFile = cert_->certFile.string();
    config.tlsKeyFile = cert_->keyFile.string();
    Simulator sim(config);
    ASSERT_TRUE(sim.start());
    EXPECT_TRUE(sim.usesTls());
    EXPECT_EQ(sim.baseUrl().rfind("https://127.0.0.1:", 0), 0u);

    const auto login = query("/api/r.php", {{"user", "demo"}, {"id", "0"}, {"key", "demo-key-0000"}});
    // Reached by name: Schannel does not match an address against a certificate's IP entries.
    const std::string byName = "https://localhost:" + std::to_string(sim.port());
    const auto answer = httpGet(byName, login, 10000, cert_->certFile.string());
    EXPECT_TRUE(answer.transportOk);
    EXPECT_EQ(answer.body, "null");

    // Plain HTTP to the TLS port gets no usable answer.
    const auto plain = httpGet("http://127.0.0.1:" + std::to_string(sim.port()), login, 3000);
    EXPECT_NE(plain.body, "null");

    // A dropped connection also reaches a TLS client as a transport failure.
    sim.setFaults({.drop = 1});
    EXPECT_FALSE(httpGet(byName, login, 10000, cert_->certFile.string()).transportOk);
}

TEST_F(TlsTest, VerificationFailsWithoutTrustingTheCertificate) {
    SimConfig config = SimConfig::builtInDefault();
    config.tlsCertFile = cert_->certFile.string();
    config.tlsKeyFile = cert_->keyFile.string();
    Simulator sim(config);
    ASSERT_TRUE(sim.start());
    httplib::Client client(sim.baseUrl());
    client.enable_server_certificate_verification(true);
    client.set_ca_cert_path("/nonexistent-ca.pem");
    EXPECT_FALSE(client.Get("/api/service.php?user=demo"));
}

TEST_F(TlsTest, MissingOrBrokenKeyFailsToStart) {
    SimConfig config = SimConfig::builtInDefault();
    config.tlsCertFile = cert_->certFile.string();
    config.tlsKeyFile = (dir_ / "missing.pem").string();
    Simulator missing(config);
    EXPECT_FALSE(missing.start());

    tarvo::test::writeFileBytes(dir_ / "broken.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    config.tlsKeyFile = (dir_ / "broken.pem").string();
    Simulator broken(config);
    EXPECT_FALSE(broken.start());
    EXPECT_FALSE(broken.isRunning());
}

}  // namespace
