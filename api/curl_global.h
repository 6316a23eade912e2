#pragma once
// libcurl's process-wide initialisation, done once before the first easy handle is made.
namespace tarvo {

// Runs curl_global_init exactly once per process (thread-safe); true when it succeeded.
bool ensureCurlGlobalInit();

}  // namespace tarvo
