#pragma once

#include <chrono>
#include <httplib.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvane::testing {

// A real HTTP server on 127.0.0.1 in the test process, on a free port, for
// the lifetime of the object. Routes are added to server() before start().
class LoopbackServer {
public:
    LoopbackServer() = default;
    LoopbackServer(LoopbackServer const&) = delete;
    LoopbackServer& operator=(LoopbackServer const&) = delete;
    ~LoopbackServer()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    httplib::Server& server() { return m_server; }

    // Binds a free port; url() works from here on, before start().
    void bind()
    {
        if (m_port > 0)
            return;
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("no free loopback port");
    }

    void start()
    {
        bind();
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_server.is_running()) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("loopback server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string url(std::string const& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port { 0 };
};

}
