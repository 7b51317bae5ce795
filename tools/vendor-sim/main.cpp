// The vendor simulator: product service, delivery service, archives and web
// pages on 127.0.0.1, so the store runs end to end on one machine.

#include "vendor_simulator.hpp"

#include <csignal>
#include <cstdlib>
#include <httplib.h>
#include <iostream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

namespace {

// The signal handler gets nothing but the signal number, so it reaches the two objects in main
// through these pointers. Both are set before the handler is registered.
httplib::Server* running_server = nullptr;
orvane::vendor_sim::VendorSimulator* running_simulator = nullptr;

void stop_on_signal(int)
{
    // Silent answers hold server threads, which stopping joins.
    if (running_simulator)
        running_simulator->end_silences();
    // Makes listen_after_bind() return, so the process ends through main's own return and the
    // destructors run.
    if (running_server)
        running_server->stop();
}

// A variable that is set but empty counts as unset. With only HOME=/home/u, the result is
// /home/u/.cache/orvane-vendor-sim; with neither variable, the system's temporary folder is used.
std::filesystem::path default_cache_dir()
{
    if (char const* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        return std::filesystem::path(cache) / "orvane-vendor-sim";
    if (char const* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".cache" / "orvane-vendor-sim";
    return std::filesystem::temp_directory_path() / "orvane-vendor-sim";
}

// Returns the exit status, so main can end with `return usage()`: 2 for a bad command line,
// against 1 for a failure while starting.
int usage()
{
    std::cerr << "usage: vendor-sim [--port N] [--cache-dir PATH] [--slow-rate BYTES_PER_SECOND] [--prepare-large]\n"
                 "                  [--prepare-huge] [--request-log PATH]\n"
                 "  --port 0 picks a free port; the chosen port is printed.\n"
                 "  --prepare-large generates the 1 GiB benchmark archive (if missing) before serving,\n"
                 "  --prepare-huge the 4 GiB one.\n"
                 "  --request-log appends a line per archive request: its path, a tab, its Range header.\n";
    return 2;
}

}

int main(int argc, char** argv)
{
    int port = ORVANE_SIM_PORT;
    std::vector<std::string> prepare;
    std::filesystem::path request_log;
    orvane::vendor_sim::SimulatorOptions options;
    options.cache_dir = default_cache_dir();
    for (int i = 1; i < argc; ++i) {
        std::string_view const flag = argv[i];
        // A flag that needs a value but comes last matches no branch and ends in the usage text:
        // for `vendor-sim --port`, argc is 2 and i is 1, so this is false.
        bool const has_value = i + 1 < argc;
        try {
            if (flag == "--port" && has_value)
                port = std::stoi(argv[++i]);
            else if (flag == "--cache-dir" && has_value)
                options.cache_dir = argv[++i];
            else if (flag == "--slow-rate" && has_value)
                options.slow_bytes_per_second = std::stoul(argv[++i]);
            else if (flag == "--prepare-large")
                prepare.push_back("BIG-LIBRARY");
            else if (flag == "--prepare-huge")
                prepare.push_back("HUGE-LIBRARY");
            else if (flag == "--request-log" && has_value)
                request_log = argv[++i];
            else
                return usage();
        } catch (std::exception const&) {
            // std::stoi and std::stoul throw when the value does not start with a number or is out
            // of range.
            return usage();
        }
    }
    // The default pace is 32 KiB per second, so a zero can only come from the flag.
    if (options.slow_bytes_per_second == 0)
        return usage();
    // The log has to be open before the simulator is constructed, because the options are handed
    // over there.
    if (!request_log.empty()) {
        auto opened = orvane::vendor_sim::RequestLog::open(request_log);
        if (!opened) {
            std::cerr << "vendor-sim: " << opened.error().message << "\n";
            return 1;
        }
        options.request_log = std::make_shared<orvane::vendor_sim::RequestLog const>(std::move(opened).value());
    }

    // Declared before the server and so destroyed after it: answers still being sent refer to
    // state inside the simulator, such as the gate for silences.
    orvane::vendor_sim::VendorSimulator simulator(options);
    httplib::Server server;
    // httplib's default sets SO_REUSEPORT, which lets a second simulator bind
    // the same port and take part of the first one's connections; a second
    // start must fail instead.
    server.set_socket_options([](int socket) {
        // Lets a restarted simulator bind its port while old connections of the previous run are
        // still in TIME_WAIT.
        int const yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Both ways of binding end in one value: the port really in use, or zero or less on failure.
    int const bound
        = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "vendor-sim: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // Built from `bound` rather than `port`, since with --port 0 the number is known only after
    // binding.
    std::string const base_url = "http://127.0.0.1:" + std::to_string(bound);
    simulator.install(server, base_url);

    // Binding comes first, so a port already in use is reported before gigabytes are written.
    for (std::string const& code : prepare) {
        std::cout << "Preparing the archive of " << code << " in " << options.cache_dir.string() << " ..." << std::endl;
        if (auto prepared = simulator.prepare_large(code); !prepared) {
            std::cerr << "vendor-sim: " << prepared.error().message << "\n";
            return 1;
        }
    }

    // The closing std::endl flushes, so a program reading this through a pipe learns the port
    // before the call to listen blocks.
    std::cout << "Vendor simulator on " << base_url << "\n"
              << "  product service  " << base_url << "/api/products?code=...\n"
              << "  delivery service " << base_url << "/api/download?code=...\n"
              << "Demo product codes:\n"
              << orvane::vendor_sim::VendorSimulator::describe_codes() << "Listening on port " << bound << std::endl;

    // Until the handlers below are registered, a signal does not go through stop_on_signal, so it
    // does not wait for an archive being prepared.
    running_server = &server;
    running_simulator = &simulator;
    std::signal(SIGINT, stop_on_signal);
    std::signal(SIGTERM, stop_on_signal);
    server.listen_after_bind();
    return 0;
}
