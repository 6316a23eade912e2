#pragma once
// A throw-away TLS certificate for tests that serve HTTPS on 127.0.0.1.
#include <filesystem>
#include <optional>
#include <string>

namespace tarvo::test {

struct SelfSignedCert {
    std::filesystem::path certFile;  // PEM; also the CA file a client must trust
    std::filesystem::path keyFile;   // PEM, unencrypted
};

// Makes a self-signed certificate in `folder`, valid for two days: for "localhost" with the
// subject alternative names IP:127.0.0.1 and DNS:localhost, for another host with its name
// alone. Made with the openssl command; on Windows copied from the folder TARVO_TEST_CERTS that
// the test runner filled. Nothing when that fails.
std::optional<SelfSignedCert> makeSelfSignedCert(const std::filesystem::path& folder,
                                                 const std::string& host = "localhost");

}  // namespace tarvo::test
