#pragma once
// A throw-away TLS certificate for tests that serve HTTPS on 127.0.0.1.
#include <filesystem>
#include <optional>

namespace tarvo::test {

struct SelfSignedCert {
    std::filesystem::path certFile;  // PEM; also the CA file a client must trust
    std::filesystem::path keyFile;   // PEM, unencrypted
};

// Makes a self-signed certificate for CN=localhost with the subject alternative names
// IP:127.0.0.1 and DNS:localhost, valid for two days, in `folder` with the openssl command.
// Nothing when openssl is missing or fails.
std::optional<SelfSignedCert> makeSelfSignedCert(const std::filesystem::path& folder);

}  // namespace tarvo::test
