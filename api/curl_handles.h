#pragma once
// libcurl's handle types as our headers name them, without <curl/curl.h>: curl.h declares
// CURL, CURLSH and CURLM as void and curl_slist as a struct; the .cpp files that include curl.h
// check that these still match. A CURLcode is kept as its number (CURLE_OK is 0).
struct curl_slist;

namespace tarvo {

using CurlEasyHandle = void;
using CurlShareHandle = void;
using CurlMultiHandle = void;
using CurlResult = int;

}  // namespace tarvo
