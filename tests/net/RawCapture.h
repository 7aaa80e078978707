#pragma once
// A one-connection HTTP listener on 127.0.0.1 that keeps the request exactly as it arrived, so
// tests can check the order of header lines (the sandbox's log sorts them).

#include <cstdint>
#include <future>
#include <string>
#include <thread>

namespace nettest {

class RawCapture {
 public:
  // `answer` is written back verbatim after the request (head and announced body) has arrived.
  explicit RawCapture(
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  ~RawCapture();
  RawCapture(const RawCapture&) = delete;
  RawCapture& operator=(const RawCapture&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The raw request; waits up to ten seconds for it, empty when none came.
  std::string Request();

 private:
  std::intptr_t listener_ = -1;  // the listening socket
  int port_ = 0;
  std::future<std::string> request_;
};

// A port on 127.0.0.1 that nothing listens on.
int UnusedPort();

}  // namespace nettest
