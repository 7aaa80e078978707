#pragma once
// What the sandbox does to a connection under the server library's feet (stalls and resets), and
// its request-log file. The system's sockets and files sit behind these calls.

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

// An append-only log file; every Append goes to the file whole before it returns.
class AppendLog {
 public:
  AppendLog() = default;
  ~AppendLog();
  AppendLog(const AppendLog&) = delete;
  AppendLog& operator=(const AppendLog&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const { return handle_ != kNoSocket; }
  void Append(const std::string& bytes);

 private:
  std::intptr_t handle_ = kNoSocket;
};

// True for an IPv4 address text in 127.0.0.0/8.
bool IsLoopbackText(const std::string& address);

}  // namespace sandbox
