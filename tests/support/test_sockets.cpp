#include "support/test_sockets.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdint>
#include <stdexcept>

namespace ferrodot::test::sockets {
namespace {

#ifdef _WIN32
using Native = SOCKET;
constexpr Native kInvalid = INVALID_SOCKET;

Native ToNative(int socket) {
    return static_cast<Native>(socket);
}

// Maps the invalid handle to -1, so callers can test for a negative value on both platforms.
int FromNative(Native socket) {
    return socket == kInvalid ? -1 : static_cast<int>(socket);
}

// Winsock works only after WSAStartup; once for the whole test program.
void StartUp() {
    // A local static is initialized once even when threads race for it. The result is kept, so
    // later calls throw as well after a failure.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}
#else
int ToNative(int socket) {
    return socket;
}

void StartUp() {}
#endif

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

int OpenTcp() {
    StartUp();
#ifdef _WIN32
    // Not inherited: WSA_FLAG_NO_HANDLE_INHERIT.
    return FromNative(
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
#else
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

void Close(int socket) {
#ifdef _WIN32
    closesocket(ToNative(socket));
#else
    close(socket);
#endif
}

// Leaves the descriptor open, so Close is still needed afterwards.
void ShutdownBoth(int socket) {
#ifdef _WIN32
    shutdown(ToNative(socket), SD_BOTH);
#else
    shutdown(socket, SHUT_RDWR);
#endif
}

int ListenOnLoopback(int& port, int backlog) {
    const int listener = OpenTcp();
    if (listener < 0) throw std::runtime_error("socket failed");
    // Port 0 lets the system pick a free one.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    // The order matters: bind settles the port, and getsockname then overwrites `address` with the
    // one chosen. A failing step skips the rest.
    if (bind(ToNative(listener), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(ToNative(listener), backlog) != 0 ||
        getsockname(ToNative(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Close(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // The port is stored in network byte order.
    port = ntohs(address.sin_port);
    return listener;
}

bool ConnectToLoopback(int socket, int port) {
    const sockaddr_in address = Loopback(port);
    return connect(ToNative(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
           0;
}

int Accept(int listener) {
#ifdef _WIN32
    // An accepted socket takes its listener's attributes, so it is not inherited either.
    return FromNative(accept(ToNative(listener), nullptr, nullptr));
#else
    // The listener's close-on-exec flag does not pass to accepted sockets on Linux, so it is asked
    // for here, in one step with the accept.
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

int WaitReadable(int socket, int timeoutMs) {
#ifdef _WIN32
    WSAPOLLFD waiting{ToNative(socket), POLLRDNORM, 0};
    const int ready = WSAPoll(&waiting, 1, timeoutMs);
    if (ready < 0) return -2;
#else
    pollfd waiting{socket, POLLIN, 0};
    const int ready = poll(&waiting, 1, timeoutMs);
    // Only a signal gives -1; callers may then simply wait again.
    if (ready < 0) return errno == EINTR ? -1 : -2;
#endif
    // An error or hang-up on the socket also counts as ready, and the Receive that follows reports
    // it.
    return ready > 0 ? 1 : 0;
}

long Send(int socket, const char* bytes, std::size_t size) {
#ifdef _WIN32
    // One send takes at most INT_MAX bytes; the callers loop over what was sent.
    const int chunk = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    return send(ToNative(socket), bytes, chunk, 0);
#else
    return send(socket, bytes, size, MSG_NOSIGNAL);
#endif
}

long Receive(int socket, char* bytes, std::size_t size) {
#ifdef _WIN32
    const int chunk = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    return recv(ToNative(socket), bytes, chunk, 0);
#else
    return recv(socket, bytes, size, 0);
#endif
}

bool Interrupted() {
#ifdef _WIN32
    return false;
#else
    // Ask right after the failed call, before another one changes errno.
    return errno == EINTR;
#endif
}

bool SamePrefixIgnoringCase(std::string_view text, std::string_view prefix) {
    // Keeps text[i] in range below; a text shorter than the prefix cannot match.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        auto lower = [](char c) {
            // Changes A to Z only, whatever the locale: 'C' becomes 'c', while '-' and bytes above
            // ASCII stay as they are.
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

}  // namespace ferrodot::test::sockets
