#pragma once
// Whether a Windows test program runs under wine instead of Windows. Some answers only real
// Windows can give (wine's Schannel does not check certificates without a CA file): such
// cases are skipped under wine and say why.
namespace tarvo::test {

bool runningUnderWine();

inline constexpr const char* kOnlyRealWindowsChecksCertificates =
    "wine's Schannel accepts any certificate unless a CA file is given: only real Windows can decide this";

}  // namespace tarvo::test
