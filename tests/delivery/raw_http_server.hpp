/*
 * Plays back canned bytes as HTTP answers on a loopback port, from one background thread that
 * takes connections one after another. A test points its client at url() and afterwards reads what
 * arrived through header_values(). The received heads are shared by both threads and guarded by a
 * mutex; the answers are const and can be sent without it. Destruction wakes the thread, joins it
 * and then closes the socket.
 */
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// A loopback server that answers with bytes written as given: for responses
// a real server library will not produce (chunked trailers, heads that lie).
// The answers go out in order, the last one to every further request; each
// connection serves one request and closes. The request heads are kept.
class RawHttpServer {
public:
    explicit RawHttpServer(std::string response)
        : RawHttpServer(std::vector<std::string> { std::move(response) })
    {
    }
    // The list must hold at least one answer, since serve() derives an index from its size.
    explicit RawHttpServer(std::vector<std::string> responses)
        : m_responses(std::move(responses))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port was left at 0, so bind() picks a free one and getsockname() writes it back into
        // address.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawHttpServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // The shutdown makes a blocked accept4() fail, which ends serve(). Closing only after the
        // join keeps the descriptor number from being reused while the thread still needs it.
        m_thread.join();
        ::close(m_listener);
    }
    RawHttpServer(RawHttpServer const&) = delete;
    RawHttpServer& operator=(RawHttpServer const&) = delete;

    std::string url(std::string const& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // The value of `name` in each request head received so far, in order
    // ("" where the request had no such header).
    std::vector<std::string> header_values(std::string const& name) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> values;
        for (std::string const& head : m_requests)
            values.push_back(header_value(head, name));
        return values;
    }

private:
    static std::string header_value(std::string const& head, std::string const& name)
    {
        std::string lowered = head;
        std::transform(
            lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
        // The leading line break ties the match to the start of a header line, so "Range" is not
        // found inside "If-Range". Lowering keeps the length, so offsets in lowered also fit head.
        std::string key = "\r\n" + name + ":";
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        auto const at = lowered.find(key);
        if (at == std::string::npos)
            return {};
        auto first = at + key.size();
        while (first < head.size() && head[first] == ' ')
            ++first;
        // For the last header find() gives npos, as the head is kept without its closing blank
        // line; substr() cuts the huge count to the end.
        return head.substr(first, head.find("\r\n", first) - first);
    }

    void serve()
    {
        for (;;) {
            int const connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto const count = ::recv(connection, buffer, sizeof buffer, 0);
                if (count <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(count));
            }
            std::string const* response = nullptr;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request.substr(0, request.find("\r\n\r\n")));
                // With two answers, requests 1, 2 and 3 get indexes 0, 1 and 1. The head is stored
                // before the answer goes out, so a client that has its answer also finds its
                // request recorded.
                response = &m_responses[std::min(m_requests.size(), m_responses.size()) - 1];
            }
            std::size_t sent = 0;
            while (sent < response->size()) {
                // MSG_NOSIGNAL turns a client that has gone into an error return instead of a
                // SIGPIPE, which would end the test process.
                auto const count = ::send(connection, response->data() + sent, response->size() - sent, MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                sent += static_cast<std::size_t>(count);
            }
            ::close(connection);
        }
    }

    std::vector<std::string> const m_responses;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    int m_listener { -1 };
    int m_port { 0 };
    std::thread m_thread;
};

}
