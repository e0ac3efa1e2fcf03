#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace ferrodot::test {

// A TCP server on 127.0.0.1 and a free port that hands each connection, one after another, to a
// handler working on the raw socket. For what an HTTP server library hides: the exact bytes and
// order of request header lines, answers cut short, other protocols.
//
//     RawTcpServer server([](int socket) {
//         std::string request = ReadHttpRequest(socket);
//         WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
//     });
//     ... "http://127.0.0.1:" + std::to_string(server.port()) + "/" ...
class RawTcpServer {
  public:
    using Handler = std::function<void(int socket)>;

    explicit RawTcpServer(Handler handler);
    ~RawTcpServer();
    RawTcpServer(const RawTcpServer&) = delete;
    RawTcpServer& operator=(const RawTcpServer&) = delete;

    int port() const { return port_; }

  private:
    void Serve();

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The request head up to and including the blank line, plus as many body bytes as its
// Content-Length names. Stops early when the peer closes.
std::string ReadHttpRequest(int socket);
// Reads exactly n bytes (fewer when the peer closes).
std::string ReadBytes(int socket, size_t n);
// False when the peer is gone.
bool WriteAll(int socket, const std::string& bytes);

// Keeps a connection open without a word until the peer hangs up or `release` is set.
void HoldUntilPeerCloses(int socket, const std::atomic<bool>& release);

// Sets `release` when it goes. Declared after a server whose handler holds connections, it lets
// them go before the server waits for its handler, also when a test ends early.
class ReleaseAtEnd {
  public:
    explicit ReleaseAtEnd(std::atomic<bool>& release) : release_(release) {}
    ~ReleaseAtEnd() { release_ = true; }
    ReleaseAtEnd(const ReleaseAtEnd&) = delete;
    ReleaseAtEnd& operator=(const ReleaseAtEnd&) = delete;

  private:
    std::atomic<bool>& release_;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

}  // namespace ferrodot::test
