#pragma once

#include <cstddef>
#include <string_view>

// The socket calls of the raw test servers and clients, the same on Linux and Windows. A socket
// is an int as the handlers take it; Windows socket handles are small kernel handle values.
namespace ferrodot::test::sockets {

// A TCP socket not inherited by children; -1 when none could be made.
int OpenTcp();
void Close(int socket);
// Ends both directions: a thread waiting on the socket wakes up.
void ShutdownBoth(int socket);

// Listens on 127.0.0.1 and a free port, which it writes to `port`; throws when it cannot.
int ListenOnLoopback(int& port, int backlog);
bool ConnectToLoopback(int socket, int port);
// The next connection, not inherited by children; -1 when none.
int Accept(int listener);

// 1 when the socket has bytes (or an end) to read, 0 when `timeoutMs` passed, -1 on an error
// worth retrying (a signal), -2 on another error.
int WaitReadable(int socket, int timeoutMs);
// As send and recv; a send to a closed peer fails instead of raising SIGPIPE.
long Send(int socket, const char* bytes, std::size_t size);
long Receive(int socket, char* bytes, std::size_t size);
// True when the last failed Send or Receive was cut short by a signal.
bool Interrupted();

// `text` starts with `prefix`, ASCII letters compared without case (header names).
bool SamePrefixIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace ferrodot::test::sockets
