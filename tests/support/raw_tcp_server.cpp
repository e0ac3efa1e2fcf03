#include "support/raw_tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ferrodot::test {
namespace {

int ListenOnFreePort(int& port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return listener;
}

}  // namespace

RawTcpServer::RawTcpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ListenOnFreePort(port_);
    thread_ = std::thread([this] { Serve(); });
}

RawTcpServer::~RawTcpServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
}

void RawTcpServer::Serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0) continue;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        handler_(connection);
        close(connection);
    }
}

void HoldUntilPeerCloses(int socket, const std::atomic<bool>& release) {
    while (!release) {
        pollfd entry{socket, POLLIN, 0};
        char byte = 0;
        if (::poll(&entry, 1, 50) > 0 && ::recv(socket, &byte, 1, 0) <= 0) return;
    }
}

std::string ReadHttpRequest(int socket) {
    std::string request;
    char c;
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (recv(socket, &c, 1, 0) != 1) return request;
        request += c;
    }
    size_t length = 0;
    for (size_t at = 0; (at = request.find("\r\n", at)) != std::string::npos;) {
        at += 2;
        if (strncasecmp(request.c_str() + at, "Content-Length:", 15) == 0) {
            length = std::stoul(request.substr(at + 15));
        }
    }
    return request + ReadBytes(socket, length);
}

std::string ReadBytes(int socket, size_t n) {
    std::string bytes(n, '\0');
    size_t got = 0;
    while (got < n) {
        const ssize_t r = recv(socket, bytes.data() + got, n - got, 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    bytes.resize(got);
    return bytes;
}

bool WriteAll(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t w = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (w <= 0) return false;
        sent += static_cast<size_t>(w);
    }
    return true;
}

int ClosedPort() {
    int port = 0;
    close(ListenOnFreePort(port));
    return port;
}

}  // namespace ferrodot::test
