#include "support/self_signed_cert.h"

#include <cstdlib>
#include <string>

namespace tarvo::test {
namespace {

// Single-quoted for the shell; the folder names made by TempDir hold no quote.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

std::optional<SelfSignedCert> makeSelfSignedCert(const std::filesystem::path& folder) {
    SelfSignedCert cert{folder / "cert.pem", folder / "key.pem"};
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost"
                                " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -days 2"
                                " -keyout " + quoted(cert.keyFile) + " -out " + quoted(cert.certFile) +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(cert.certFile, ec) || !std::filesystem::exists(cert.keyFile, ec)) return std::nullopt;
    return cert;
}

}  // namespace tarvo::test
