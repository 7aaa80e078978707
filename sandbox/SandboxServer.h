#pragma once
// The sandbox's HTTP server: binds a loopback address, applies the fault options (latency, stalls,
// resets, 404s, hostile answers) to every request, writes the request log, serves its own
// "/__test/" endpoints and then the content routes.
//
// Request log: one record per request, appended and flushed as soon as the request is known (a
// stalled or reset request when it arrives, any other one just before its answer is written), so
// a reader may read the file at any time. A record is a run of lines:
//
//   request <method> <target>
//   header <name>: <value>        one line per request header
//   body <body>
//   fault <kind>                  only when a rate or a "-first" option (below) chose a fault
//   end
//
// The target is the request target exactly as received (path and query, still percent-encoded;
// the server refuses request lines with spaces or line breaks). Header values and the body are
// written with "%", control bytes and bytes from 0x7F up as "%XX" (two upper-case hexadecimal
// digits), so every field stays on its line. Header
// lines come in the server's own (sorted) order, not the order they were sent in. The body of a
// request answered by a prefix option (below) or by a stall, reset, not-found or fail fault is
// never read and is logged as empty.
//
// Fault rates: besides the fault options by path prefix (--stall, --reset, --not-found and the
// hostile answers below), each product request may meet a fault chosen at random with a given
// probability, so that a long run meets a known mix of them:
//   --stall-rate R      gateway and picture requests ("/img/...") never answered    fault stall
//   --reset-rate R      gateway and picture requests closed without an answer       fault reset
//   --not-found-rate R  picture requests answered 404                               fault not-found
//   --truncate-rate R   gateway answers (status 200) cut off mid-document           fault truncate
// The draws are seeded (--seed N) and depend only on the seed, the request and how many times
// the same request came before: the n-th request for one offer (a gateway request, whatever its
// app key, timestamp and signature) or for one picture path meets the same fault in every run
// with the same seed, whatever the order in which requests from several workers arrive. The
// kinds are tried in the order above and a request meets at most one. A prefix option applies
// before the rates and is not logged as a fault line.
//
// Hostile answers by path prefix (repeatable, applied after --stall, --reset and --not-found, in
// this order, and like them not logged as a fault line; each answer asks the client to close the
// connection, since a request body is never read):
//   --huge PREFIX           200, application/octet-stream, a Content-Length of --huge-bytes N
//                           (1 GiB) and that many bytes, written as fast as the client reads
//   --endless PREFIX        200, application/octet-stream, chunked, bytes until the client closes
//   --drip PREFIX           200, application/octet-stream, chunked, one byte every --drip-ms N
//                           (500) until the client closes
//   --redirect PREFIX=URL   302 with "Location: URL", "{port}" in URL replaced by the sandbox's
//                           port and "{scheme}" by "http" or "https"
// The bodies repeat one pattern (byte i is i % 251, as "/__test/big" has it) from a small buffer.
//
// The first requests of each key: --stall-first N, --reset-first N and --fail-first N make the
// first N requests for one offer (gateway) or one picture path, counted as the rates count them,
// meet that fault: never answered, closed without an answer, or answered 503 with a short page;
// later ones go on to the rates (whose draws count every request of the key) and the content. Where
// several are given, the n-th request meets the first of stall, reset and fail whose N is n or
// more. They are logged as "fault stall", "fault reset" and "fault fail" (a fault line, as the
// rates' are: which request of a key met one cannot be told from its target).
//
// The request log is created readable and writable by its owner only (it records app keys and
// signatures).
//
// With --tls the server speaks https with a certificate signed by a test CA made at start (see
// SandboxTls.h); every option above works the same over it, a reset closing the connection under
// the TLS layer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/ContentRoutes.h"

namespace CLI {
class App;
}

namespace sandbox {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 8964;  // 0: any free port
  std::string requestLog;
  int latencyMs = 0;
  std::vector<std::string> stallPrefixes;     // never answered; held until the client gives up
  std::vector<std::string> resetPrefixes;     // connection closed without an answer
  std::vector<std::string> notFoundPrefixes;  // answered with a 404 page
  std::vector<std::string> hugePrefixes;      // hugeBytes bytes with their Content-Length
  std::uint64_t hugeBytes = 1073741824;       // 1 GiB
  std::vector<std::string> endlessPrefixes;   // chunked bytes until the client closes
  std::vector<std::string> dripPrefixes;      // chunked, one byte every dripMs
  int dripMs = 500;
  std::vector<std::string> redirects;  // "PREFIX=URL": 302 to URL ({port} and {scheme} filled in)
  // The first N requests for each request key (as the rates count them) meet the fault.
  int stallFirst = 0;
  int resetFirst = 0;
  int failFirst = 0;  // answered 503
  // Fault rates (probabilities from 0 to 1) and their seed; see above.
  double stallRate = 0;
  double resetRate = 0;
  double notFoundRate = 0;
  double truncateRate = 0;
  std::uint64_t seed = 1;
  bool tls = false;   // https with a test CA made at start
  std::string caOut;  // with tls: where the CA's certificate goes (a new file); empty: a new folder
  // Requests answered on one kept connection before the server closes it; the server library's
  // own default is 5. Benchmarks that count a client's connections raise it, as public servers
  // allow a hundred and more.
  int keepAliveMax = 5;
};

void AddServerFlags(CLI::App& app, ServerOptions& options);

// True for a dotted IPv4 address in 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& address);

class SandboxServer {
 public:
  SandboxServer(ServerOptions options, ContentOptions content);
  ~SandboxServer();
  SandboxServer(const SandboxServer&) = delete;
  SandboxServer& operator=(const SandboxServer&) = delete;

  // Opens the request log, makes the certificates (--tls), binds the listening socket and then
  // writes the test CA's certificate (--tls); false with a reason otherwise.
  bool Bind(std::string& error);
  // The bound port; valid after Bind.
  int Port() const;
  // With --tls: the path of the test CA's certificate (PEM); valid after Bind.
  const std::string& CaFile() const;
  // Serves requests until Stop is called; false when the server could not run.
  bool Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sandbox
