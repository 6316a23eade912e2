#include "support/self_signed_cert.h"

#include <cstdlib>
#include <string>

namespace tarvo::test {

#ifdef _WIN32

// Windows has no openssl tool here: the test runner makes the certificates on the build machine
// (scripts/windows/run-tests) and names their folder in TARVO_TEST_CERTS; they are copied.
std::optional<SelfSignedCert> makeSelfSignedCert(const std::filesystem::path& folder, const std::string& host) {
    const char* made = std::getenv("TARVO_TEST_CERTS");
    if (made == nullptr || *made == '\0') return std::nullopt;
    const std::string stem = host == "localhost" ? "" : host + "-";
    SelfSignedCert cert{folder / (stem + "cert.pem"), folder / (stem + "key.pem")};
    std::error_code ec;
    const std::filesystem::path source(made);
    std::filesystem::copy_file(source / cert.certFile.filename(), cert.certFile, ec);
    if (ec) return std::nullopt;
    std::filesystem::copy_file(source / cert.keyFile.filename(), cert.keyFile, ec);
    if (ec) return std::nullopt;
    return cert;
}

#else

namespace {

// Single-quoted for the shell; the folder names made by TempDir hold no quote.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

std::optional<SelfSignedCert> makeSelfSignedCert(const std::filesystem::path& folder, const std::string& host) {
    const std::string stem = host == "localhost" ? "" : host + "-";
    SelfSignedCert cert{folder / (stem + "cert.pem"), folder / (stem + "key.pem")};
    const std::string names = host == "localhost" ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + host;
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=" + host +
                                " -addext subjectAltName=" + names + " -days 2"
                                " -keyout " + quoted(cert.keyFile) + " -out " + quoted(cert.certFile) +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(cert.certFile, ec) || !std::filesystem::exists(cert.keyFile, ec)) return std::nullopt;
    return cert;
}

#endif

}  // namespace tarvo::test
