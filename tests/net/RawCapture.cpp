#include "RawCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace nettest {
namespace {

int BoundSocket(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Length announced by a Content-Length line of the request head, 0 when there is none.
std::size_t AnnouncedLength(const std::string& head) {
  for (std::size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos; at += 2) {
    static constexpr char kName[] = "\r\ncontent-length:";
    std::string line = head.substr(at, sizeof kName - 1);
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (line == kName) return std::strtoull(head.c_str() + at + sizeof kName - 1, nullptr, 10);
  }
  return 0;
}

std::string Serve(int listener, std::string answer) {
  pollfd watch{listener, POLLIN, 0};
  if (poll(&watch, 1, 10000) <= 0) return {};
  int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return {};
  std::string request;
  for (;;) {
    std::size_t headEnd = request.find("\r\n\r\n");
    if (headEnd != std::string::npos &&
        request.size() >= headEnd + 4 + AnnouncedLength(request.substr(0, headEnd + 2))) {
      break;
    }
    pollfd in{connection, POLLIN, 0};
    if (poll(&in, 1, 10000) <= 0) break;
    char buffer[4096];
    ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
  shutdown(connection, SHUT_WR);
  close(connection);
  return request;
}

}  // namespace

RawCapture::RawCapture(std::string answer) {
  listener_ = BoundSocket(port_);
  if (listener_ >= 0) listen(listener_, 4);
  request_ = std::async(std::launch::async, &Serve, listener_, std::move(answer));
}

RawCapture::~RawCapture() {
  if (request_.valid()) request_.wait();
  if (listener_ >= 0) close(listener_);
}

std::string RawCapture::Request() {
  if (!request_.valid()) return {};
  if (request_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {};
  return request_.get();
}

int UnusedPort() {
  int port = 0;
  int fd = BoundSocket(port);  // bound but never listening: connections are refused
  if (fd >= 0) close(fd);
  return port;
}

}  // namespace nettest
