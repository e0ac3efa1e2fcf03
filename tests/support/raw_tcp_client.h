#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace ferrodot::test {

// One HTTP answer as it came over the wire.
struct RawAnswer {
    int status = 0;
    std::string head;  // status line and header lines
    std::string body;
};

// A TCP connection to 127.0.0.1 for what an HTTP client library hides: requests sent byte by
// byte, pipelined, oversized or never finished, and watching the server close the connection.
class RawTcpClient {
  public:
    explicit RawTcpClient(int port);
    ~RawTcpClient();
    RawTcpClient(const RawTcpClient&) = delete;
    RawTcpClient& operator=(const RawTcpClient&) = delete;

    bool Connected() const { return socket_ >= 0; }
    // False when the connection is gone.
    bool Send(const std::string& bytes);
    // The next answer (its body by Content-Length); nullopt when the connection ends or
    // `patience` passes first.
    std::optional<RawAnswer> ReadAnswer(std::chrono::milliseconds patience);
    // True once the server has closed the connection (or reset it) within `patience`; bytes
    // that arrive meanwhile are dropped.
    bool WaitClosed(std::chrono::milliseconds patience);

  private:
    // Reads what is there into buffer_; false when the connection ended.
    bool Fill(std::chrono::steady_clock::time_point until, bool& timedOut);

    int socket_ = -1;
    std::string buffer_;
};

}  // namespace ferrodot::test
