#pragma once
// Starts quillark-sandbox on a free loopback port for the length of a test and reads its request
// log. Construction fails with an exception (which fails the test) when the sandbox does not
// report its port (and with https its CA file) within ten seconds.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace base {
class ChildProcess;
}

namespace testsupport {

// One request as the sandbox logged it.
struct LoggedRequest {
  std::string method;
  std::string target;  // as received: path and query, still percent-encoded
  std::string host;    // the Host header
  std::string body;
  // The "fault" line: "stall", "reset", "not-found", "truncate", "fail"; else empty.
  std::string fault;
  std::vector<std::pair<std::string, std::string>> headers;  // in the server's sorted order

  // Value of the first header of that name (compared without regard to case); empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// How the sandbox is spoken to: plain http, or https with a certificate signed by a test CA that
// the sandbox makes at its start (--tls; the Linux build only).
enum class Scheme { kHttp, kHttps };

// Whether this build's sandbox serves https (--tls): a test of https skips where it does not.
bool SandboxSpeaksTls();

class SandboxProcess {
 public:
  // extraArgs go to the sandbox after "--port 0 --request-log <file>" (and "--tls" with kHttps).
  explicit SandboxProcess(std::vector<std::string> extraArgs = {});
  explicit SandboxProcess(Scheme scheme, std::vector<std::string> extraArgs = {});
  ~SandboxProcess();
  SandboxProcess(const SandboxProcess&) = delete;
  SandboxProcess& operator=(const SandboxProcess&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" ("https://..." with kHttps).
  std::string BaseUrl() const;
  // "http://<host>:PORT" ("https://..." with kHttps), for names such as shop1.localhost.
  std::string HostUrl(std::string host) const;
  // With kHttps: the test CA's certificate (PEM) that a client is to trust; else empty. The file
  // and the folder the sandbox made for it go with this object (a file named by --ca-out stays).
  const std::string& CaFile() const { return caFile_; }

  // Every complete record logged since the start or the last ClearRequests, in order.
  std::vector<LoggedRequest> Requests() const;
  void ClearRequests();

 private:
  void Stop();

  std::unique_ptr<base::ChildProcess> process_;
  Scheme scheme_ = Scheme::kHttp;
  int port_ = 0;
  std::string caFile_;
  bool ownsCaFolder_ = false;  // the CA file lies in a folder the sandbox made for it
  std::string logPath_;
  std::uint64_t logStart_ = 0;
};

// Path of the quillark-sandbox executable these tests were built with.
std::string SandboxExecutable();

// Parses request-log text (see the sandbox's SandboxServer.h); an unfinished last record is left
// out.
std::vector<LoggedRequest> ParseRequestLog(std::string_view text);

}  // namespace testsupport
