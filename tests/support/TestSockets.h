/*
 * Gives the socket calls that differ between Windows and POSIX one set of names: a socket type,
 * its invalid value, send and shutdown flags, poll, close, create and accept.
 */
#pragma once
// The few socket calls the tests make themselves, on both systems.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testsupport {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
inline constexpr int kSendFlags = 0;
inline constexpr int kShutWrite = SD_SEND;
inline int Poll(pollfd* fds, unsigned long count, int timeout) {
  return WSAPoll(fds, count, timeout);
}
inline void CloseSocket(Socket s) {
  closesocket(s);
}
inline Socket NewSocket() {
  // Winsock must be started before the first socket. The static starts it once per process, even
  // with several threads.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
  return socket(AF_INET, SOCK_STREAM, 0);
}
inline Socket Accept(Socket listener) {
  return accept(listener, nullptr, nullptr);
}
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
// A send to a peer that has closed returns an error instead of raising SIGPIPE and ending the
// test.
inline constexpr int kSendFlags = MSG_NOSIGNAL;
inline constexpr int kShutWrite = SHUT_WR;
inline int Poll(pollfd* fds, unsigned long count, int timeout) {
  return poll(fds, count, timeout);
}
inline void CloseSocket(Socket s) {
  close(s);
}
inline Socket NewSocket() {
  // Close-on-exec keeps these sockets out of any process the test starts.
  return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
inline Socket Accept(Socket listener) {
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
#endif

}  // namespace testsupport
