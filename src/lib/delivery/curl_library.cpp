#include "lib/delivery/curl_library.hpp"

#include <dlfcn.h>
#include <string>

namespace orvane {

namespace {

    // Binds functions of an opened library by name; remembers the first it
    // did not find.
    struct Binder {
        void* library;
        char const* missing { nullptr };

        template <typename Function> void operator()(char const* name, Function& function)
        {
            void* symbol = dlsym(library, name);
            function = reinterpret_cast<Function>(symbol);
            if (!symbol && !missing)
                missing = name;
        }
    };

    Error load_failure(char const* soname, std::string const& detail)
    {
        return Error { std::string("The download library ") + soname + " could not be loaded: " + detail };
    }

}

Result<CurlLibrary> open_curl_library(char const* soname)
{
    // Never closed: libcurl and the TLS libraries it loads keep process-wide
    // state (thread keys, exit handlers) that must outlive every transfer.
    // RTLD_LOCAL keeps its symbols from resolving anyone else's.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return load_failure(soname, dlerror());

    CurlLibrary curl {};
    Binder bind { library };
    bind("curl_global_init", curl.global_init);
    bind("curl_easy_init", curl.easy_init);
    bind("curl_easy_setopt", curl.easy_setopt);
    bind("curl_easy_getinfo", curl.easy_getinfo);
    bind("curl_easy_strerror", curl.easy_strerror);
    bind("curl_easy_cleanup", curl.easy_cleanup);
    bind("curl_slist_append", curl.slist_append);
    bind("curl_slist_free_all", curl.slist_free_all);
    bind("curl_multi_init", curl.multi_init);
    bind("curl_multi_add_handle", curl.multi_add_handle);
    bind("curl_multi_remove_handle", curl.multi_remove_handle);
    bind("curl_multi_perform", curl.multi_perform);
    bind("curl_multi_poll", curl.multi_poll);
    bind("curl_multi_info_read", curl.multi_info_read);
    bind("curl_multi_cleanup", curl.multi_cleanup);
    if (bind.missing)
        return load_failure(soname, std::string("it has no function ") + bind.missing);
    return curl;
}

Result<CurlLibrary const*> curl_library()
{
    // A function-local static is initialised once even when threads race to
    // it, which curl_global_init needs.
    static Result<CurlLibrary> const loaded = []() -> Result<CurlLibrary> {
        CurlLibrary curl = TRY(open_curl_library(curl_soname));
        if (CURLcode const code = curl.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
            return Error { curl.easy_strerror(code) };
        return curl;
    }();
    if (!loaded)
        return loaded.error();
    return &*loaded;
}

}
