/*
 * Implements the same connection calls over Winsock. Since there is no listing of open handles,
 * ConnectionSocket probes candidate handle values and matches the local port, peer port and peer
 * address. WaitForClientToLeave polls the found socket every 200 ms and treats a readable socket
 * with no bytes waiting as closed. DropConnection resets the connection with a zero linger. The
 * listening loop wakes once a second.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h.
#include <windows.h>

#include <chrono>
#include <thread>

#include "sandbox/Connection.h"
#include "sandbox/SandboxServer.h"

namespace sandbox {
namespace {

// Socket handles are kernel handles, multiples of 4; the server's few dozen sockets lie well
// below this bound.
constexpr std::uintptr_t kHighestHandle = 0x40000;

}  // namespace

SocketHandle ConnectionSocket(int localPort, int remotePort, const std::string& remoteAddress) {
  // Each multiple of 4 below the bound is tried; values that are not sockets fail getsockname and
  // are skipped.
  for (std::uintptr_t value = 4; value < kHighestHandle; value += 4) {
    const auto socket = static_cast<SOCKET>(value);
    sockaddr_in local{}, peer{};
    int localSize = sizeof local, peerSize = sizeof peer;
    // The local port is tested before getpeername, so most sockets of other connections are
    // rejected after one call.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != localPort ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != remotePort) {
      continue;
    }
    char peerAddress[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, peerAddress, sizeof peerAddress);
    if (remoteAddress == peerAddress) return static_cast<SocketHandle>(value);
  }
  return kNoSocket;
}

void WaitForClientToLeave(SocketHandle handle, int longestSeconds) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(longestSeconds);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (handle == kNoSocket) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    const auto socket = static_cast<SOCKET>(handle);
    // Windows has no POLLRDHUP, so the client's close is detected as readability and checked with
    // FIONREAD below.
    WSAPOLLFD watch{socket, POLLRDNORM, 0};
    const int ready = WSAPoll(&watch, 1, 200);
    // A polling error ends the wait at once, as if the client had left.
    if (ready == SOCKET_ERROR) return;
    if (ready == 0) continue;
    if (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
    // Readable with nothing to read: the client has closed its side.
    u_long waiting = 0;
    if (ioctlsocket(socket, FIONREAD, &waiting) != 0 || waiting == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // more data: still there
  }
}

void DropConnection(SocketHandle handle) {
  if (handle == kNoSocket) return;
  const auto socket = static_cast<SOCKET>(handle);
  linger abort{1, 0};
  // Winsock takes the option value as a char pointer, hence the cast.
  setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  shutdown(socket, SD_BOTH);
}

void SetListenBacklog(SocketHandle socket, int backlog) {
  if (socket != kNoSocket) ::listen(static_cast<SOCKET>(socket), backlog);
}

std::chrono::microseconds ListeningLoopIdleInterval() {
  // A one-second idle interval replaces the library's 10 ms wake-ups.
  return std::chrono::seconds(1);
}

bool IsLoopbackAddress(const std::string& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
  // Any 127.x.x.x address counts as loopback; names and IPv6 texts fail to parse and return false.
  return (ntohl(parsed.s_addr) >> 24) == 127;
}

}  // namespace sandbox
