/*
 * Wraps the socket calls that differ between platforms: resolving and printing addresses, shutting
 * down, and waiting for readiness. Interests can be collected in select-style sets, turned into a
 * list and waited on with poll. A wake-up descriptor placed in that list lets another thread end
 * the wait early.
 */
#include "os/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace ferrodot {

// Only the first address found is used; nullopt means the host did not resolve or its address does
// not fit.
std::optional<BindAddress> ResolveBindAddress(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    // Frees the whole result list on every return below.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
    BindAddress bind;
    if (found->ai_addrlen > sizeof(bind.bytes) || found->ai_addrlen > sizeof(sockaddr_storage))
        return std::nullopt;
    // The port is set in a properly typed structure, then the finished address is copied out as
    // plain bytes.
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    bind.v6 = found->ai_family == AF_INET6;
    // Network order puts the high byte first: 8080 (0x1F90) is stored as 1F 90.
    const auto networkPort = htons(static_cast<std::uint16_t>(port));
    if (bind.v6) {
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = networkPort;
    } else {
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = networkPort;
    }
    std::memcpy(bind.bytes.data(), &address, found->ai_addrlen);
    return bind;
}

// Null or a family other than IPv4 and IPv6 gives an empty string.
std::string AddressText(const void* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address == nullptr) return {};
    const auto* any = static_cast<const sockaddr*>(address);
    if (any->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &static_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                    sizeof(text));
    } else if (any->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &static_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof(text));
    }
    return text;
}

// The descriptor stays open, so its owner still has to close it.
void ShutdownSocket(NativeHandle socket) {
    if (socket >= 0) ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

// Returns nothing about readiness, so the caller must test the sockets afterwards. A negative
// timeout becomes 0, because poll would take it as "wait for ever".
void WaitForSockets(const std::vector<SocketInterest>& sockets, std::chrono::milliseconds timeout) {
    std::vector<pollfd> entries;
    entries.reserve(sockets.size());
    for (const SocketInterest& socket : sockets) {
        const short events =
            static_cast<short>((socket.read ? POLLIN : 0) | (socket.write ? POLLOUT : 0));
        entries.push_back({static_cast<int>(socket.socket), events, 0});
    }
    ::poll(entries.data(), entries.size(),
           static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX)));
}

struct SelectSets::Sets {
    fd_set read;
    fd_set write;
    fd_set error;
};

SelectSets::SelectSets() : sets_(std::make_unique<Sets>()) {
    FD_ZERO(&sets_->read);
    FD_ZERO(&sets_->write);
    FD_ZERO(&sets_->error);
}

SelectSets::~SelectSets() = default;

// The pointer belongs to this object and must not be used after it is gone.
void* SelectSets::Read() {
    return &sets_->read;
}

void* SelectSets::Write() {
    return &sets_->write;
}

void* SelectSets::Error() {
    return &sets_->error;
}

// Descriptors found only in the error set are left out; poll reports errors unasked on those it is
// given. With 3 in the read set and 5 in both, a highest of 5 appends {3, true, false} and {5,
// true, true}.
void SelectSets::AppendTo(std::vector<SocketInterest>& sockets, NativeHandle highest) const {
    for (int fd = 0; fd <= highest && fd < FD_SETSIZE; ++fd) {
        const bool read = FD_ISSET(fd, &sets_->read);
        const bool write = FD_ISSET(fd, &sets_->write);
        if (read || write) sockets.push_back({fd, read, write});
    }
}

// An eventfd is both ends at once.
SocketWakeUp::SocketWakeUp() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    read_ = write_ = fd < 0 ? kNoHandle : fd;
}

SocketWakeUp::~SocketWakeUp() {
    // Both members hold the same descriptor, so it is closed once.
    if (read_ >= 0) ::close(static_cast<int>(read_));
}

// An eventfd takes 8-byte values and adds them up: three wakes before a Clear leave 3, and one
// read resets that to 0.
void SocketWakeUp::Wake() const {
    const std::uint64_t one = 1;
    static_cast<void>(::write(static_cast<int>(write_), &one, sizeof(one)));
}

// The descriptor is non-blocking, so this returns at once even when no wake is pending.
void SocketWakeUp::Clear() const {
    std::uint64_t count = 0;
    static_cast<void>(::read(static_cast<int>(read_), &count, sizeof(count)));
}

}  // namespace ferrodot
