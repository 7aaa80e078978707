/*
 * RawCapture binds a loopback socket on a port the system picks, listens on it, and runs Serve on
 * an async thread whose future carries the request text back. Serve accepts one connection, reads
 * until the head and any announced body are in, writes the canned answer, then shuts down writing
 * and closes. Request() waits for that future, and the destructor waits for it before closing the
 * listener.
 */
#include "RawCapture.h"

#include <cctype>
#include <chrono>
#include <cstdlib>

#include "support/TestSockets.h"

namespace nettest {
namespace {

using testsupport::Accept;
using testsupport::CloseSocket;
using testsupport::kNoSocket;
using testsupport::NewSocket;
using testsupport::Poll;
using testsupport::Socket;

// The zeroed address asks for port 0, so the system picks a free port and getsockname reads it
// back; on any failure, port is left untouched and kNoSocket is returned.
Socket BoundSocket(int& port) {
  Socket fd = NewSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd == kNoSocket || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd != kNoSocket) CloseSocket(fd);
    return kNoSocket;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Length announced by a Content-Length line of the request head, 0 when there is none.
std::size_t AnnouncedLength(const std::string& head) {
  // Matching starts at each CRLF, so the request line is never taken for a header. Case is
  // ignored, and strtoull skips the space, so "Content-Length: 3" gives 3.
  for (std::size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos; at += 2) {
    static constexpr char kName[] = "\r\ncontent-length:";
    std::string line = head.substr(at, sizeof kName - 1);
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (line == kName) return std::strtoull(head.c_str() + at + sizeof kName - 1, nullptr, 10);
  }
  return 0;
}

std::string Serve(Socket listener, std::string answer) {
  pollfd watch{listener, POLLIN, 0};
  if (Poll(&watch, 1, 10000) <= 0) return {};
  Socket connection = Accept(listener);
  if (connection == kNoSocket) return {};
  std::string request;
  for (;;) {
    std::size_t headEnd = request.find("\r\n\r\n");
    // If the blank line starts at offset 100 and the announced length is 3, reading stops once 107
    // bytes are in.
    if (headEnd != std::string::npos &&
        request.size() >= headEnd + 4 + AnnouncedLength(request.substr(0, headEnd + 2))) {
      break;
    }
    pollfd in{connection, POLLIN, 0};
    // Ten seconds of silence or a closed peer also end the reading, and the answer is still sent.
    if (Poll(&in, 1, 10000) <= 0) break;
    char buffer[4096];
    const auto got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  send(connection, answer.data(), static_cast<int>(answer.size()), testsupport::kSendFlags);
  // Shutting down writing marks the end of the stream, which is what ends a body that has no
  // Content-Length.
  shutdown(connection, testsupport::kShutWrite);
  CloseSocket(connection);
  return request;
}

}  // namespace

RawCapture::RawCapture(std::string answer) {
  const Socket listener = BoundSocket(port_);
  listener_ = static_cast<std::intptr_t>(listener);
  if (listener != kNoSocket) listen(listener, 4);
  request_ = std::async(std::launch::async, &Serve, listener, std::move(answer));
}

RawCapture::~RawCapture() {
  // Waiting first keeps Serve from using the listener after it is closed.
  if (request_.valid()) request_.wait();
  if (static_cast<Socket>(listener_) != kNoSocket) CloseSocket(static_cast<Socket>(listener_));
}

std::string RawCapture::Request() {
  if (!request_.valid()) return {};
  // get() leaves the future invalid, so a second call returns empty.
  if (request_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {};
  return request_.get();
}

int UnusedPort() {
  int port = 0;
  const Socket fd = BoundSocket(port);  // bound but never listening: connections are refused
  if (fd != kNoSocket) CloseSocket(fd);
  return port;
}

}  // namespace nettest
