/*
 * Winsock side of the socket layer: resolving an address to listen on, naming a peer, waiting on
 * sockets and waking that wait from another thread. ResolveBindAddress and the SocketWakeUp
 * constructor start Winsock themselves; the other functions take sockets or addresses that exist
 * already. SelectSets gathers fd_sets and AppendTo turns them into the SocketInterest entries that
 * WaitForSockets polls. Handles travel as NativeHandle and become a SOCKET only at the system
 * call.
 */
#include "os/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "os/windows/winsock.h"

namespace ferrodot {

namespace win {

// The static is initialized once even when threads race here, and its result is kept: after a
// failed start each later call returns false without trying again.
bool StartWinsock() {
    // Never cleaned up: sockets live until the process ends.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace win

namespace {

SOCKET AsSocket(NativeHandle handle) {
    return static_cast<SOCKET>(handle);
}

void CloseSocket(NativeHandle handle) {
    if (handle != kNoHandle) ::closesocket(AsSocket(handle));
}

}  // namespace

// Takes the first address getaddrinfo offers, of either family. No service name is passed, so the
// port is written into the address afterwards.
std::optional<BindAddress> ResolveBindAddress(const std::string& host, int port) {
    if (!win::StartWinsock()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    // Frees the whole result list on each return below; `bind` holds its own copy of the bytes.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
    BindAddress bind;
    if (found->ai_addrlen > sizeof(bind.bytes) || found->ai_addrlen > sizeof(sockaddr_storage))
        return std::nullopt;
    // The address is edited in a sockaddr_storage, which is aligned for both families, and only
    // then copied out as plain bytes.
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    bind.v6 = found->ai_family == AF_INET6;
    // Network byte order: port 8080 is 0x1F90 and is stored as the bytes 1F 90.
    const auto networkPort = ::htons(static_cast<u_short>(port));
    if (bind.v6) {
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = networkPort;
    } else {
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = networkPort;
    }
    std::memcpy(bind.bytes.data(), &address, found->ai_addrlen);
    return bind;
}

// `text` starts zeroed, so an address of neither family gives an empty string, as null does.
std::string AddressText(const void* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address == nullptr) return {};
    const auto* any = static_cast<const sockaddr*>(address);
    if (any->sa_family == AF_INET6) {
        auto copy = static_cast<const sockaddr_in6*>(address)->sin6_addr;
        ::inet_ntop(AF_INET6, &copy, text, sizeof(text));
    } else if (any->sa_family == AF_INET) {
        auto copy = static_cast<const sockaddr_in*>(address)->sin_addr;
        ::inet_ntop(AF_INET, &copy, text, sizeof(text));
    }
    return text;
}

// Ends both directions but leaves the handle open: its owner still has to close it.
void ShutdownSocket(NativeHandle socket) {
    if (socket != kNoHandle) ::shutdown(AsSocket(socket), SD_BOTH);
}

// Returns nothing about which sockets are ready, or whether the time ran out: the caller has to
// try its sockets after each return.
void WaitForSockets(const std::vector<SocketInterest>& sockets, std::chrono::milliseconds timeout) {
    std::vector<WSAPOLLFD> entries;
    entries.reserve(sockets.size());
    for (const SocketInterest& socket : sockets) {
        if (socket.socket == kNoHandle) continue;
        // WSAPoll takes only these two; errors and hang-ups are reported with them.
        const auto events =
            static_cast<SHORT>((socket.read ? POLLRDNORM : 0) | (socket.write ? POLLWRNORM : 0));
        entries.push_back({AsSocket(socket.socket), events, 0});
    }
    // A negative timeout would make WSAPoll wait forever, so -1 becomes 0, an immediate return.
    // The upper bound keeps the cast to int from overflowing.
    const int wait = static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX));
    // WSAPoll fails at once on an empty list instead of waiting, which would turn a caller's loop
    // into a busy one.
    if (entries.empty()) {
        ::Sleep(static_cast<DWORD>(wait));
        return;
    }
    ::WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), wait);
}

struct SelectSets::Sets {
    fd_set read;
    fd_set write;
    fd_set error;
};

// FD_ZERO sets each fd_count to 0, the count AppendTo loops up to.
SelectSets::SelectSets() : sets_(std::make_unique<Sets>()) {
    FD_ZERO(&sets_->read);
    FD_ZERO(&sets_->write);
    FD_ZERO(&sets_->error);
}

// Defaulted here, where Sets is complete: unique_ptr needs the full type to delete it.
SelectSets::~SelectSets() = default;

void* SelectSets::Read() {
    return &sets_->read;
}

void* SelectSets::Write() {
    return &sets_->write;
}

void* SelectSets::Error() {
    return &sets_->error;
}

// A set here is a list of sockets, not a bit field: taken as it is, whatever `highest` says.
void SelectSets::AppendTo(std::vector<SocketInterest>& sockets, NativeHandle) const {
    // The error set is not walked, since WSAPoll reports errors for the sockets it polls without
    // being asked.
    for (u_int i = 0; i < sets_->read.fd_count; ++i)
        sockets.push_back({static_cast<NativeHandle>(sets_->read.fd_array[i]), true, false});
    for (u_int i = 0; i < sets_->write.fd_count; ++i) {
        const auto socket = static_cast<NativeHandle>(sets_->write.fd_array[i]);
        // A socket in both sets becomes one entry with read and write true, not two. The search
        // also covers entries the caller had in the list before.
        const auto same = std::find_if(sockets.begin(), sockets.end(),
                                       [socket](const auto& s) { return s.socket == socket; });
        if (same != sockets.end()) {
            same->write = true;
        } else {
            sockets.push_back({socket, false, true});
        }
    }
}

// No eventfd or pipe that WSAPoll takes: a connected pair of loopback sockets, the write end
// sending a byte, the read end polled.
SocketWakeUp::SocketWakeUp() {
    // Each early return leaves read_ and write_ untouched; they are assigned only once the pair is
    // complete.
    if (!win::StartWinsock()) return;
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return;
    sockaddr_in address{};
    // The port stays 0, so the system picks a free one at bind; getsockname then writes it into
    // `address`, which connect uses below.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    SOCKET writer = INVALID_SOCKET;
    SOCKET reader = INVALID_SOCKET;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        ::listen(listener, 1) == 0) {
        // One thread can do both ends: the listener's backlog completes the connect before accept
        // is called.
        writer = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (writer != INVALID_SOCKET &&
            ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            // `peer` receives the remote port of the accepted connection, `own` the writer's local
            // port. They match when accept returned the other end of `writer`; both are in network
            // order, so they compare directly.
            sockaddr_in peer{};
            sockaddr_in own{};
            int peerLength = sizeof(peer);
            int ownLength = sizeof(own);
            reader = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
            // Only our own connection is taken: another local program may have raced for it.
            if (reader != INVALID_SOCKET &&
                (::getsockname(writer, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
                 own.sin_port != peer.sin_port)) {
                ::closesocket(reader);
                reader = INVALID_SOCKET;
            }
        }
    }
    ::closesocket(listener);
    // Covers every failure since the listener was made, a foreign connection included; `writer`
    // may be open by then and is closed here.
    if (reader == INVALID_SOCKET) {
        if (writer != INVALID_SOCKET) ::closesocket(writer);
        return;
    }
    // Clear reads until nothing is left and would hang on a blocking reader; Wake would hang on a
    // blocking writer whose buffer is full.
    u_long nonBlocking = 1;
    ::ioctlsocket(reader, FIONBIO, &nonBlocking);
    ::ioctlsocket(writer, FIONBIO, &nonBlocking);
    // Without this a wake-up byte could be held back until an earlier one is acknowledged.
    BOOL noDelay = TRUE;
    ::setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                 sizeof(noDelay));
    read_ = static_cast<NativeHandle>(reader);
    write_ = static_cast<NativeHandle>(writer);
}

SocketWakeUp::~SocketWakeUp() {
    CloseSocket(read_);
    CloseSocket(write_);
}

void SocketWakeUp::Wake() const {
    if (write_ == kNoHandle) return;
    // A full buffer already wakes the reader; the byte that did not fit is not missed.
    const char byte = 1;
    ::send(AsSocket(write_), &byte, 1, 0);
}

// Empties the socket, so any number of earlier wakes counts as one: three calls of Wake leave
// three bytes, and one Clear takes them all. The loop ends when recv returns 0 or an error, which
// includes "would block".
void SocketWakeUp::Clear() const {
    if (read_ == kNoHandle) return;
    char buffer[256];
    while (::recv(AsSocket(read_), buffer, sizeof buffer, 0) > 0) {
    }
}

}  // namespace ferrodot
