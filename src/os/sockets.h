#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/native_handle.h"

namespace ferrodot {

// The few socket calls a listener needs besides its server library.

// An address to bind to, as the system's socket address structure.
struct BindAddress {
    std::array<unsigned char, 128> bytes{};  // a sockaddr_in or sockaddr_in6
    bool v6 = false;
};
// `host` (a name or a numeric address) with `port`; nullopt when it does not resolve.
std::optional<BindAddress> ResolveBindAddress(const std::string& host, int port);

// A peer's address (a sockaddr) as text without its port; "" for another kind of address.
std::string AddressText(const void* address);

// Ends both directions of a connection; whoever waits on it sees its end.
void ShutdownSocket(NativeHandle socket);

struct SocketInterest {
    NativeHandle socket = kNoHandle;
    bool read = false;
    bool write = false;
};
// Waits until one of `sockets` can be read or written as asked, or `timeout` has passed.
void WaitForSockets(const std::vector<SocketInterest>& sockets, std::chrono::milliseconds timeout);

// The read, write and error sets (fd_set) that a select-style library fills.
class SelectSets {
  public:
    SelectSets();
    ~SelectSets();
    SelectSets(const SelectSets&) = delete;
    SelectSets& operator=(const SelectSets&) = delete;

    void* Read();
    void* Write();
    void* Error();
    // What the sets hold, up to socket `highest`, as interests for WaitForSockets.
    void AppendTo(std::vector<SocketInterest>& sockets, NativeHandle highest) const;

  private:
    struct Sets;
    std::unique_ptr<Sets> sets_;
};

// A wake-up a socket wait can watch: Wake makes Handle readable until Clear.
class SocketWakeUp {
  public:
    SocketWakeUp();
    ~SocketWakeUp();
    SocketWakeUp(const SocketWakeUp&) = delete;
    SocketWakeUp& operator=(const SocketWakeUp&) = delete;

    // kNoHandle when it could not be made.
    NativeHandle Handle() const { return read_; }
    void Wake() const;
    void Clear() const;

  private:
    NativeHandle read_ = kNoHandle;
    NativeHandle write_ = kNoHandle;
};

}  // namespace ferrodot
