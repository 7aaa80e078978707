#pragma once
// What the sandbox does to a connection under the server library's feet (stalls and resets), and
// how its listening loop waits. The system's sockets sit behind these calls; IsLoopbackAddress
// (SandboxServer.h) is defined beside them.

#include <chrono>
#include <cstdint>
#include <string>

namespace sandbox {

// A connection's socket, or kNoSocket.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// The socket of the connection with these two addresses (the server's port, the client's port and
// address), found among the process's open sockets; kNoSocket when there is none.
SocketHandle ConnectionSocket(int localPort, int remotePort, const std::string& remoteAddress);

// Holds the caller until the client closes the connection, or for `longestSeconds`.
void WaitForClientToLeave(SocketHandle socket, int longestSeconds);

// Closes the connection at once (a reset): no answer reaches the client, and the server's own
// attempt to write one fails and ends the connection.
void DropConnection(SocketHandle socket);

// Sets the listening socket's backlog.
void SetListenBacklog(SocketHandle socket, int backlog);

// How often the server library's listening loop wakes to look for idle work, which the sandbox
// has none of: zero, the library's own choice on Linux, where the loop only wakes for a
// connection; once a second on Windows, where the library would wake every 10 ms (under Wine each
// wake-up costs a round trip to the Wine server, and an idle sandbox kept most of a core busy).
std::chrono::microseconds ListeningLoopIdleInterval();

}  // namespace sandbox
