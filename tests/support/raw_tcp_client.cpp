/*
 * Exchanges raw bytes with a loopback server and splits what comes back into HTTP answers.
 * ReadAnswer and WaitClosed both receive through Fill, which appends to one shared buffer. Each
 * turns its patience into a single deadline, so slow pieces do not extend the wait.
 */
#include "support/raw_tcp_client.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "support/test_sockets.h"

namespace ferrodot::test {

// A failed connect leaves socket_ negative, which Send reports as false and the destructor skips.
RawTcpClient::RawTcpClient(int port) {
    socket_ = sockets::OpenTcp();
    if (socket_ < 0) return;
    if (!sockets::ConnectToLoopback(socket_, port)) {
        sockets::Close(socket_);
        socket_ = -1;
    }
}

RawTcpClient::~RawTcpClient() {
    if (socket_ >= 0) sockets::Close(socket_);
}

bool RawTcpClient::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (socket_ >= 0 && sent < bytes.size()) {
        const long n = sockets::Send(socket_, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && sockets::Interrupted()) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return socket_ >= 0;
}

// False means the connection ended or failed; a timeout returns true with timedOut set, so callers
// check both.
bool RawTcpClient::Fill(std::chrono::steady_clock::time_point until, bool& timedOut) {
    timedOut = false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    const int ready =
        sockets::WaitReadable(socket_, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready == 0) {
        timedOut = true;
        return true;
    }
    // On -1 nothing was read, and callers loop again with the time left.
    if (ready < 0) return ready == -1;
    char chunk[65536];
    const long n = sockets::Receive(socket_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<RawAnswer> RawTcpClient::ReadAnswer(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    bool timedOut = false;
    while (buffer_.find("\r\n\r\n") == std::string::npos) {
        if (!Fill(until, timedOut) || timedOut) return std::nullopt;
    }
    RawAnswer answer;
    const std::size_t headEnd = buffer_.find("\r\n\r\n");
    answer.head = buffer_.substr(0, headEnd);
    // In "HTTP/1.1 200 OK" the status starts at offset 9, and atoi stops at the space.
    if (answer.head.size() > 12) answer.status = std::atoi(answer.head.c_str() + 9);
    // Without a Content-Length header this stays 0 and the body is empty.
    std::size_t length = 0;
    for (std::size_t at = 0; (at = answer.head.find("\r\n", at)) != std::string::npos;) {
        at += 2;
        if (sockets::SamePrefixIgnoringCase(std::string_view(answer.head).substr(at),
                                            "Content-Length:"))
            length = std::stoul(answer.head.substr(at + 15));
    }
    while (buffer_.size() < headEnd + 4 + length) {
        if (!Fill(until, timedOut) || timedOut) return std::nullopt;
    }
    answer.body = buffer_.substr(headEnd + 4, length);
    // Removes just this answer, so bytes of a following one stay for the next call.
    buffer_.erase(0, headEnd + 4 + length);
    return answer;
}

bool RawTcpClient::WaitClosed(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    bool timedOut = false;
    while (Fill(until, timedOut)) {
        if (timedOut) return false;
        // Data arriving before the close is thrown away.
        buffer_.clear();
    }
    return true;
}

}  // namespace ferrodot::test
