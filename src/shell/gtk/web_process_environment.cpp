#include "shell/gtk/web_process_environment.hpp"

#include <array>
#include <cstdlib>

namespace orvane {

namespace {

    struct EngineSetting {
        char const* name;
        char const* value;
    };

    constexpr std::array settings {
        // Our page is small and mostly waits: the script engine's compilers
        // would hold about 27 MB of the web process for no speed anyone
        // notices (start-up and a download's CPU measured the same without
        // them). WebAssembly's vector instructions go with them, so the
        // page's logo player runs its build without them.
        EngineSetting { "JSC_useJIT", "0" },
        // glibc raises its threshold for serving large blocks from their own
        // mappings each time such a block is freed, so after the page's first
        // large buffers (a decoded image, a drawing surface) later ones land
        // in the heap, and the heap keeps their space once they are freed: a
        // fixed threshold, at glibc's own starting value, hands every large
        // block back to the system when it goes. About 4.5 MB of the web
        // process, idle.
        EngineSetting { "GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072" },
    };

    std::vector<std::string>& set_by_us()
    {
        static std::vector<std::string> names;
        return names;
    }

}

void prepare_web_process_environment()
{
    for (auto const& setting : settings) {
        if (std::getenv(setting.name))
            continue;
        if (setenv(setting.name, setting.value, 0) == 0)
            set_by_us().emplace_back(setting.name);
    }
}

std::vector<std::string> const& web_process_variables() { return set_by_us(); }

}
