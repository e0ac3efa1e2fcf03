/*
 * Runs a handler over raw loopback sockets: the constructor listens and starts one thread, which
 * accepts a connection, lets the handler finish with it and closes it before taking the next. The
 * destructor raises a flag, shuts the listener down and joins that thread, so it waits for a
 * running handler. The free functions are the blocking reads and writes such a handler works with.
 */
#include "support/raw_tcp_server.h"

#include <string_view>

#include "support/test_sockets.h"

namespace ferrodot::test {
namespace {

int ListenOnFreePort(int& port) {
    return sockets::ListenOnLoopback(port, 16);
}

}  // namespace

RawTcpServer::RawTcpServer(Handler handler) : handler_(std::move(handler)) {
    // Comes before the thread starts, because Serve reads listener_ without a lock.
    listener_ = ListenOnFreePort(port_);
    thread_ = std::thread([this] { Serve(); });
}

RawTcpServer::~RawTcpServer() {
    stopping_ = true;
    sockets::ShutdownBoth(listener_);
    thread_.join();
    // Closed only after the join, so the thread cannot poll a descriptor number that was given out
    // again.
    sockets::Close(listener_);
}

void RawTcpServer::Serve() {
    while (!stopping_) {
        if (sockets::WaitReadable(listener_, 100) <= 0) continue;
        const int connection = sockets::Accept(listener_);
        if (connection < 0) continue;
        handler_(connection);
        sockets::Close(connection);
    }
}

void HoldUntilPeerCloses(int socket, const std::atomic<bool>& release) {
    while (!release) {
        char byte = 0;
        if (sockets::WaitReadable(socket, 50) > 0 && sockets::Receive(socket, &byte, 1) <= 0)
            return;
    }
}

std::string ReadHttpRequest(int socket) {
    std::string request;
    char c;
    // Byte by byte, so nothing behind the blank line is taken from the socket before the body
    // length is known.
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (sockets::Receive(socket, &c, 1) != 1) return request;
        request += c;
    }
    size_t length = 0;
    for (size_t at = 0; (at = request.find("\r\n", at)) != std::string::npos;) {
        at += 2;
        if (sockets::SamePrefixIgnoringCase(std::string_view(request).substr(at),
                                            "Content-Length:")) {
            // 15 is the length of "Content-Length:"; stoul skips the space after it.
            length = std::stoul(request.substr(at + 15));
        }
    }
    return request + ReadBytes(socket, length);
}

std::string ReadBytes(int socket, size_t n) {
    std::string bytes(n, '\0');
    size_t got = 0;
    while (got < n) {
        const long r = sockets::Receive(socket, bytes.data() + got, n - got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    bytes.resize(got);
    return bytes;
}

bool WriteAll(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const long w = sockets::Send(socket, bytes.data() + sent, bytes.size() - sent);
        if (w <= 0) return false;
        sent += static_cast<size_t>(w);
    }
    return true;
}

int ClosedPort() {
    int port = 0;
    sockets::Close(ListenOnFreePort(port));
    return port;
}

}  // namespace ferrodot::test
