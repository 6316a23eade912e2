/*
 * Keeps the outcome of the single initialisation, so a failed one is not tried again.
 */
#include "api/curl_global.h"

#include <curl/curl.h>

#include <mutex>

namespace tarvo {

bool ensureCurlGlobalInit()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

}  // namespace tarvo
