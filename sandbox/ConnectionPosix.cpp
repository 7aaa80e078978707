/*
 * Finds the descriptor of one accepted connection and lets the sandbox stall or reset it
 * underneath the HTTP library. ConnectionSocket scans the process's open descriptors and matches
 * the socket's IPv4 addresses. The handle it returns goes to the other calls. WaitForClientToLeave
 * polls that handle in 200 ms steps until the peer hangs up or the time runs out. DropConnection
 * forces a reset. The listening loop asks for no idle wake-ups here.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "sandbox/Connection.h"
#include "sandbox/SandboxServer.h"

namespace sandbox {

SocketHandle ConnectionSocket(int localPort, int remotePort, const std::string& remoteAddress) {
  // Every open descriptor appears here by number; without procfs no connection can be found and
  // the caller gets kNoSocket.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return kNoSocket;
  SocketHandle found = kNoSocket;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    // Skips ".", ".." and the directory's own descriptor, which stays open during the scan.
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    // Only connected IPv4 sockets pass; listening sockets and other files fail getpeername or the
    // family check.
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        local.sin_family != AF_INET || peer.sin_family != AF_INET) {
      continue;
    }
    char peerAddress[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, peerAddress, sizeof peerAddress);
    if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort &&
        remoteAddress == peerAddress) {
      found = fd;
      break;
    }
  }
  closedir(dir);
  return found;
}

void WaitForClientToLeave(SocketHandle handle, int longestSeconds) {
  const int socket = static_cast<int>(handle);
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(longestSeconds);
  while (std::chrono::steady_clock::now() < giveUp) {
    // Without a socket the caller is still held for the full time, in 200 ms sleeps.
    if (socket < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    pollfd watch{socket, POLLIN | POLLRDHUP, 0};
    int ready = poll(&watch, 1, 200);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    // A hangup or error flag means the client is gone, even if unread bytes remain.
    if (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return;
    char byte;
    // Peeking leaves any request bytes for the server library; zero bytes read means an orderly
    // close.
    ssize_t peeked = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // more data: still there
  }
}

void DropConnection(SocketHandle handle) {
  if (handle < 0) return;
  const int socket = static_cast<int>(handle);
  // A zero linger time makes the eventual close discard unsent data and reset the connection.
  // Shutting down both directions makes the library's pending read or write fail.
  linger abort{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  shutdown(socket, SHUT_RDWR);
}

void SetListenBacklog(SocketHandle socket, int backlog) {
  if (socket >= 0) ::listen(static_cast<int>(socket), backlog);
}

std::chrono::microseconds ListeningLoopIdleInterval() {
  return std::chrono::microseconds(0);
}

bool IsLoopbackAddress(const std::string& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
  return (ntohl(parsed.s_addr) >> 24) == 127;
}

}  // namespace sandbox
