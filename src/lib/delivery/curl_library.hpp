#pragma once

#include "common/result.hpp"

#include <curl/curl.h>

namespace orvane {

// The soname the transfer library is opened by: libcurl's ABI has kept it
// since 2006, and it is what a link against libcurl would record.
inline constexpr char const* curl_soname = "libcurl.so.4";

// The libcurl functions the HTTP client calls, bound at run time.
//
// libcurl is opened at the first transfer instead of linked: loading it and
// the libraries it pulls in (OpenSSL, GnuTLS, nettle, LDAP, SSH, RTMP) cost
// the window's process about 4.5 MB of private memory before a single
// transfer, and most starts of the app download nothing.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
};

// Opens the library named `soname` and binds every function above; the
// error names the library and what failed. The library stays loaded for the
// life of the process.
Result<CurlLibrary> open_curl_library(char const* soname);

// libcurl, opened and globally initialised on the first call (from any
// thread); later calls return the same library or the same error.
Result<CurlLibrary const*> curl_library();

}
