#include "sandbox/SandboxServer.h"

#include <httplib.h>
#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "base/AppendFile.h"
#include "base/Text.h"
#include "sandbox/Catalogue.h"
#include "sandbox/Connection.h"
#include "sandbox/Pages.h"
#include "sandbox/PrivateFile.h"
#include "sandbox/SandboxTls.h"

namespace sandbox {
namespace {

// Connections are held open by stalled requests and by keep-alive clients; enough threads that
// the five download workers, the five scanners and a few stalls never starve one another.
constexpr std::size_t kServerThreads = 64;
constexpr int kListenBacklog = 128;
// A stalled request is dropped after this long even if its client never gives up.
constexpr int kLongestStallSeconds = 10 * 60;

bool StartsWithAny(const std::string& path, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes) {
    if (path.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

std::string Escaped(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

// The socket of the connection that carries `req`; kNoSocket when there is none.
SocketHandle SocketOf(const httplib::Request& req) {
  return ConnectionSocket(req.local_port, req.remote_port, req.remote_addr);
}

// The bodies the sandbox makes up ("/__test/big", --huge, --endless, --drip): byte i has the value
// i % kPatternPeriod. Written from one buffer of a chunk and a period, so that any offset finds
// its chunk there.
constexpr std::size_t kPatternPeriod = 251;
constexpr std::size_t kPatternChunk = 64 * 1024;

const char* PatternBytes() {
  static const std::string bytes = [] {
    std::string pattern(kPatternChunk + kPatternPeriod, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      pattern[i] = static_cast<char>(i % kPatternPeriod);
    }
    return pattern;
  }();
  return bytes.data();
}

// Writes up to `length` bytes (at most a chunk) of the pattern from `offset` on.
bool WritePattern(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
  return sink.write(PatternBytes() + offset % kPatternPeriod, std::min(length, kPatternChunk));
}

// A drip waits this long at most between looks at whether its client is still there.
constexpr auto kDripLook = std::chrono::milliseconds(50);

// "PREFIX=URL" of --redirect: the prefix before the first "=", the address after it.
std::pair<std::string, std::string> RedirectParts(const std::string& option) {
  const std::size_t equals = option.find('=');
  return {option.substr(0, equals), option.substr(equals + 1)};
}

// The names and addresses the server certificate is made for: every name the sandbox tells apart
// and the address it listens on. A client matches "*.localhost" only where a wildcard may stand
// for the first of two labels, so the sandbox's own hosts are named one by one too.
TlsIdentity CertificateIdentity(const std::string& bind) {
  TlsIdentity identity;
  identity.dnsNames = {"localhost", "*.localhost"};
  const Catalogue& catalogue = TheCatalogue();
  for (const Shop& shop : catalogue.shops) identity.dnsNames.push_back(shop.host);
  identity.dnsNames.push_back(catalogue.listHost);
  identity.dnsNames.emplace_back(kProductHost);
  identity.ipAddresses = {"127.0.0.1"};
  if (bind != "127.0.0.1") identity.ipAddresses.push_back(bind);
  return identity;
}

// The server files the connection's addresses among the request headers; the client sent none of
// them.
bool IsConnectionNote(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// Set by the pre-routing step when it has already logged the request on this thread.
thread_local bool requestLogged = false;

// A fault chosen by a rate or a "-first" option.
enum class Fault { kNone, kStall, kReset, kNotFound, kTruncate, kFail };

std::string_view FaultName(Fault fault) {
  switch (fault) {
    case Fault::kStall:
      return "stall";
    case Fault::kReset:
      return "reset";
    case Fault::kNotFound:
      return "not-found";
    case Fault::kTruncate:
      return "truncate";
    case Fault::kFail:
      return "fail";
    case Fault::kNone:
      break;
  }
  return {};
}

// The fault the pre-routing step chose for the request on this thread, for the post-routing step.
thread_local Fault pendingFault = Fault::kNone;

// SplitMix64's finaliser: spreads every input bit over the whole word.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A number in [0, 1) that depends only on the seed, the key and the occurrence.
double Draw(std::uint64_t seed, std::string_view key, std::uint64_t occurrence) {
  std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a over the key
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  const std::uint64_t bits = Mix(Mix(seed) ^ Mix(hash) ^ Mix(occurrence + 0x5851F42D4C957F2Dull));
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

}  // namespace

void AddServerFlags(CLI::App& app, ServerOptions& options) {
  app.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--bind", options.bind, "Loopback address to listen on (127.0.0.0/8 only)")
      ->capture_default_str();
  app.add_option("--request-log", options.requestLog,
                 "Append one record per request to this file (see SandboxServer.h)");
  app.add_option("--latency-ms", options.latencyMs, "Delay every request by this many ms")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--stall", options.stallPrefixes,
                 "Never answer requests whose path starts with this prefix (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--reset", options.resetPrefixes,
                 "Close the connection without an answer for this path prefix (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--not-found", options.notFoundPrefixes,
                 "Answer 404 with a page for this path prefix (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--huge", options.hugePrefixes,
                 "Answer this path prefix with --huge-bytes bytes and their Content-Length "
                 "(repeatable)")
      ->allow_extra_args(false);
  app.add_option("--huge-bytes", options.hugeBytes, "Size of a --huge answer")
      ->capture_default_str();
  app.add_option("--endless", options.endlessPrefixes,
                 "Answer this path prefix with chunked bytes until the client closes (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--drip", options.dripPrefixes,
                 "Answer this path prefix with one byte every --drip-ms ms until the client "
                 "closes (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--drip-ms", options.dripMs, "Time between the bytes of a --drip answer")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--redirect", options.redirects,
                 "PREFIX=URL: answer this path prefix with a 302 to URL, where {port} stands for "
                 "the sandbox's port and {scheme} for http or https (repeatable)")
      ->allow_extra_args(false)
      ->check(
          [](const std::string& value) -> std::string {
            const auto [prefix, url] = RedirectParts(value);
            if (value.find('=') == std::string::npos || prefix.empty() || url.empty())
              return "expected PREFIX=URL";
            return {};
          },
          "PREFIX=URL");
  app.add_option("--stall-first", options.stallFirst,
                 "Never answer the first N gateway or picture requests of each offer or picture "
                 "(logged as \"fault stall\")")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--reset-first", options.resetFirst,
                 "Close the connection of the first N gateway or picture requests of each offer "
                 "or picture without an answer (logged as \"fault reset\")")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--fail-first", options.failFirst,
                 "Answer the first N gateway or picture requests of each offer or picture with "
                 "503 (logged as \"fault fail\")")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--stall-rate", options.stallRate,
                 "Share of gateway and picture requests never answered (0 to 1; seeded, logged "
                 "as \"fault stall\")")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--reset-rate", options.resetRate,
                 "Share of gateway and picture requests whose connection is closed without an "
                 "answer (0 to 1; seeded, logged as \"fault reset\")")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--not-found-rate", options.notFoundRate,
                 "Share of picture requests (/img/...) answered 404 (0 to 1; seeded, logged as "
                 "\"fault not-found\")")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--truncate-rate", options.truncateRate,
                 "Share of gateway answers cut off mid-document (0 to 1; seeded, logged as "
                 "\"fault truncate\")")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--seed", options.seed,
                 "Seed of the fault rates: the same seed gives the same faults to the same "
                 "requests")
      ->capture_default_str();
  app.add_option("--keep-alive-max", options.keepAliveMax,
                 "Answer at most this many requests on one kept connection, then close it")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  CLI::Option* tls = app.add_flag(
      "--tls", options.tls,
      "Serve https with a certificate signed by a test CA made at start; prints \"CA: <file>\" "
      "after the listening line");
  app.add_option("--ca-out", options.caOut,
                 "With --tls: write the test CA's certificate (PEM) to this new file instead of "
                 "a new temporary folder")
      ->needs(tls);
}

struct SandboxServer::Impl {
  ServerOptions options;
  ContentOptions content;
  std::string scheme;                                          // "http" or "https"
  std::vector<std::pair<std::string, std::string>> redirects;  // prefix, address as given
  std::unique_ptr<httplib::Server> server;                     // an httplib::SSLServer with --tls
  std::string caFile;
  int port = 0;
  base::AppendFile log;  // the request log; not open when none was asked for
  SocketHandle listeningSocket = kNoSocket;
  std::mutex logMutex;
  std::mutex drawMutex;
  // How many times each request key has been seen, for the fault draws.
  std::unordered_map<std::string, std::uint64_t> occurrences;

  // The fault the "-first" and the rate options choose for a request: the first requests of its key
  // meet the "-first" faults, later ones a draw among the rate kinds that apply.
  Fault ChooseFault(const httplib::Request& req) {
    const bool gateway = req.path.starts_with(kGatewayPrefix);
    const bool picture = req.path.starts_with("/img/");
    if (!gateway && !picture) return Fault::kNone;
    const double last = picture ? options.notFoundRate : options.truncateRate;
    const bool rates = options.stallRate + options.resetRate + last > 0;
    if (!rates && options.stallFirst + options.resetFirst + options.failFirst <= 0) {
      return Fault::kNone;
    }
    const std::string key =
        gateway ? "offer " + req.get_param_value("offerId") : "picture " + req.target;
    std::uint64_t occurrence = 0;
    {
      std::lock_guard lock(drawMutex);
      occurrence = ++occurrences[key];
    }
    if (occurrence <= static_cast<std::uint64_t>(options.stallFirst)) return Fault::kStall;
    if (occurrence <= static_cast<std::uint64_t>(options.resetFirst)) return Fault::kReset;
    if (occurrence <= static_cast<std::uint64_t>(options.failFirst)) return Fault::kFail;
    if (!rates) return Fault::kNone;
    const double draw = Draw(options.seed, key, occurrence);
    double bound = options.stallRate;
    if (draw < bound) return Fault::kStall;
    bound += options.resetRate;
    if (draw < bound) return Fault::kReset;
    bound += last;
    if (draw < bound) return picture ? Fault::kNotFound : Fault::kTruncate;
    return Fault::kNone;
  }

  void Log(const httplib::Request& req, Fault fault = Fault::kNone) {
    if (!log.IsOpen()) return;
    std::string record = "request " + req.method + " " + req.target + "\n";
    for (const auto& [name, value] : req.headers) {
      if (IsConnectionNote(name)) continue;
      record += "header " + name + ": " + Escaped(value) + "\n";
    }
    record += "body " + Escaped(req.body) + "\n";
    if (fault != Fault::kNone) record += "fault " + std::string(FaultName(fault)) + "\n";
    record += "end\n";
    std::lock_guard lock(logMutex);
    log.Write(record);
  }

  // Holds the request until the client gives up, then drops the connection.
  httplib::Server::HandlerResponse Stall(const httplib::Request& req, httplib::Response& res,
                                         Fault fault) {
    Log(req, fault);
    requestLogged = true;
    const SocketHandle socket = SocketOf(req);
    WaitForClientToLeave(socket, kLongestStallSeconds);
    DropConnection(socket);
    res.status = 500;
    return httplib::Server::HandlerResponse::Handled;
  }

  httplib::Server::HandlerResponse Reset(const httplib::Request& req, httplib::Response& res,
                                         Fault fault) {
    Log(req, fault);
    requestLogged = true;
    DropConnection(SocketOf(req));
    res.status = 500;
    return httplib::Server::HandlerResponse::Handled;
  }

  static httplib::Server::HandlerResponse NotFound(const httplib::Request& req,
                                                   httplib::Response& res) {
    res.status = 404;
    res.set_header("Connection", "close");  // any request body is left unread
    res.set_content(
        "<html><body><h1>404 Not Found</h1><p>" + Escaped(req.path) + "</p></body></html>",
        "text/html");
    return httplib::Server::HandlerResponse::Handled;
  }

  static httplib::Server::HandlerResponse Unavailable(httplib::Response& res) {
    res.status = 503;
    res.set_header("Connection", "close");  // any request body is left unread
    res.set_content("<html><body><h1>503 Service Unavailable</h1></body></html>", "text/html");
    return httplib::Server::HandlerResponse::Handled;
  }

  // --huge: the whole length announced, the bytes written as fast as the client takes them.
  httplib::Server::HandlerResponse Huge(httplib::Response& res) const {
    res.set_header("Connection", "close");  // any request body is left unread
    // A provider of length 0 would be sent without a Content-Length.
    if (options.hugeBytes == 0) {
      res.set_content("", "application/octet-stream");
    } else {
      res.set_content_provider(static_cast<std::size_t>(options.hugeBytes),
                               "application/octet-stream", &WritePattern);
    }
    return httplib::Server::HandlerResponse::Handled;
  }

  // --endless: chunks until a write fails because the client has gone.
  static httplib::Server::HandlerResponse Endless(httplib::Response& res) {
    res.set_header("Connection", "close");  // any request body is left unread
    res.set_chunked_content_provider("application/octet-stream",
                                     [](std::size_t offset, httplib::DataSink& sink) {
                                       return WritePattern(offset, kPatternChunk, sink);
                                     });
    return httplib::Server::HandlerResponse::Handled;
  }

  // --drip: a byte every dripMs; a client that leaves ends the answer at the next look.
  httplib::Server::HandlerResponse Drip(httplib::Response& res) const {
    res.set_header("Connection", "close");  // any request body is left unread
    const auto interval = std::chrono::milliseconds(options.dripMs);
    res.set_chunked_content_provider(
        "application/octet-stream", [interval](std::size_t offset, httplib::DataSink& sink) {
          const auto due = std::chrono::steady_clock::now() + interval;
          for (auto now = std::chrono::steady_clock::now(); now < due;
               now = std::chrono::steady_clock::now()) {
            if (!sink.is_writable()) return false;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(due - now, kDripLook));
          }
          return WritePattern(offset, 1, sink);
        });
    return httplib::Server::HandlerResponse::Handled;
  }

  httplib::Server::HandlerResponse Redirect(const std::string& url, httplib::Response& res) const {
    res.set_header("Connection", "close");  // any request body is left unread
    res.set_redirect(
        base::ReplaceAll(base::ReplaceAll(url, "{port}", std::to_string(port)), "{scheme}", scheme),
        302);
    return httplib::Server::HandlerResponse::Handled;
  }

  // The address of the first --redirect whose prefix starts the path; null for none.
  const std::string* RedirectFor(const std::string& path) const {
    for (const auto& [prefix, url] : redirects) {
      if (path.compare(0, prefix.size(), prefix) == 0) return &url;
    }
    return nullptr;
  }

  httplib::Server::HandlerResponse BeforeRouting(const httplib::Request& req,
                                                 httplib::Response& res) {
    requestLogged = false;
    pendingFault = Fault::kNone;
    if (options.latencyMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.latencyMs));
    }
    if (StartsWithAny(req.path, options.stallPrefixes)) return Stall(req, res, Fault::kNone);
    if (StartsWithAny(req.path, options.resetPrefixes)) return Reset(req, res, Fault::kNone);
    if (StartsWithAny(req.path, options.notFoundPrefixes)) return NotFound(req, res);
    if (StartsWithAny(req.path, options.hugePrefixes)) return Huge(res);
    if (StartsWithAny(req.path, options.endlessPrefixes)) return Endless(res);
    if (StartsWithAny(req.path, options.dripPrefixes)) return Drip(res);
    if (const std::string* url = RedirectFor(req.path)) return Redirect(*url, res);
    switch (ChooseFault(req)) {
      case Fault::kStall:
        return Stall(req, res, Fault::kStall);
      case Fault::kReset:
        return Reset(req, res, Fault::kReset);
      case Fault::kNotFound:
        pendingFault = Fault::kNotFound;
        return NotFound(req, res);
      case Fault::kFail:
        pendingFault = Fault::kFail;
        return Unavailable(res);
      case Fault::kTruncate:
        pendingFault = Fault::kTruncate;  // cut once the gateway has answered
        break;
      case Fault::kNone:
        break;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }

  // Runs once per answered request, before the answer is written.
  void AfterRouting(const httplib::Request& req, httplib::Response& res) {
    if (pendingFault == Fault::kTruncate) {
      if (res.status == 200) {
        res.body = TruncatedAnswer(res.body);
        // A length worked out from the whole answer would leave the client waiting for the rest.
        if (res.has_header("Content-Length")) {
          res.headers.erase("Content-Length");
          res.set_header("Content-Length", std::to_string(res.body.size()));
        }
      } else {
        pendingFault = Fault::kNone;  // only a gateway answer is cut
      }
    }
    if (!requestLogged) Log(req, pendingFault);
    requestLogged = false;
    pendingFault = Fault::kNone;
  }

  static void RegisterTestRoutes(httplib::Server& server) {
    auto echo = [](const httplib::Request&, httplib::Response& res) {
      res.set_content("quillark-sandbox echo\n", "text/plain");
    };
    server.Get("/__test/echo", echo);
    server.Post("/__test/echo", echo);
    // Three cookies, the last one with an empty value.
    server.Get("/__test/cookies", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1; path=/");
      res.set_header("Set-Cookie", "b=2; path=/");
      res.set_header("Set-Cookie", "c=; path=/");
      res.set_content("cookies\n", "text/plain");
    });
    // One Set-Cookie line per "v" parameter, as given.
    server.Get("/__test/set-cookie", [](const httplib::Request& req, httplib::Response& res) {
      for (std::size_t i = 0; i < req.get_param_value_count("v"); ++i) {
        res.set_header("Set-Cookie", req.get_param_value("v", i));
      }
      res.set_content("cookies\n", "text/plain");
    });
    // "bytes" bytes, byte i being i % 251.
    server.Get("/__test/big", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t size = std::strtoull(req.get_param_value("bytes").c_str(), nullptr, 10);
      // An empty body goes out as plain content: a provider of length 0 would be sent without a
      // Content-Length, leaving an HTTP/1.0 client waiting for the connection to close.
      if (size == 0) {
        res.set_content("", "application/octet-stream");
      } else {
        res.set_content_provider(size, "application/octet-stream", &WritePattern);
      }
    });
    // A header block of more than "bytes" bytes that also sets a cookie.
    server.Get("/__test/big-header", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t size = std::strtoull(req.get_param_value("bytes").c_str(), nullptr, 10);
      res.set_header("X-Filler", std::string(size, 'x'));
      res.set_header("Set-Cookie", "a=1; path=/");
      res.set_content("big header\n", "text/plain");
    });
    // The request body, back as the answer.
    server.Post("/__test/post", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "application/octet-stream");
    });
    // An error page with the status "code".
    server.Get("/__test/status", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::atoi(req.get_param_value("code").c_str());
      res.set_content("status page " + std::to_string(res.status) + "\n", "text/plain");
    });
    // A 302 to "to"; after a POST the client follows it with a GET.
    auto redirect = [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
    };
    server.Get("/__test/redirect", redirect);
    server.Post("/__test/redirect", redirect);
  }
};

SandboxServer::SandboxServer(ServerOptions options, ContentOptions content)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->content = std::move(content);
  impl_->scheme = impl_->options.tls ? "https" : "http";
  impl_->content.scheme = impl_->scheme;
  for (const std::string& redirect : impl_->options.redirects) {
    impl_->redirects.push_back(RedirectParts(redirect));
  }
}

SandboxServer::~SandboxServer() = default;

bool SandboxServer::Bind(std::string& error) {
  Impl& d = *impl_;
  if (!IsLoopbackAddress(d.options.bind)) {
    error = "--bind must be an IPv4 address in 127.0.0.0/8, not \"" + d.options.bind + "\"";
    return false;
  }
  if (!d.options.requestLog.empty()) {
    if (CreatePrivateFile(d.options.requestLog) != 0 || d.log.Open(d.options.requestLog) != 0) {
      error = "cannot open the request log " + d.options.requestLog;
      return false;
    }
  }
  std::string caPem;
  if (d.options.tls) {
    d.server = MakeTlsServer(CertificateIdentity(d.options.bind), caPem, error);
    if (!d.server) return false;
  } else {
    d.server = std::make_unique<httplib::Server>();
  }
  httplib::Server& server = *d.server;

  server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // Accepted connections inherit TCP_NODELAY from the listening socket: a client that keeps its
  // connection open would otherwise wait for delayed acknowledgements on every answer.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(static_cast<std::size_t>(d.options.keepAliveMax));
  server.set_idle_interval(ListeningLoopIdleInterval());
  server.set_socket_options([&d](socket_t socket) {
    httplib::default_socket_options(socket);
    // The first socket made is the listener.
    if (d.listeningSocket == kNoSocket) d.listeningSocket = static_cast<SocketHandle>(socket);
  });
  server.set_pre_routing_handler([&d](const httplib::Request& req, httplib::Response& res) {
    return d.BeforeRouting(req, res);
  });
  // Runs once per answered request, before the answer is written.
  server.set_post_routing_handler(
      [&d](const httplib::Request& req, httplib::Response& res) { d.AfterRouting(req, res); });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404 && res.body.empty()) {
      res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
    }
  });
  Impl::RegisterTestRoutes(server);
  RegisterContentRoutes(server, d.content);

  if (d.options.port == 0) {
    d.port = server.bind_to_any_port(d.options.bind);
    if (d.port <= 0) {
      error = "cannot listen on " + d.options.bind;
      return false;
    }
  } else {
    if (!server.bind_to_port(d.options.bind, d.options.port)) {
      error = "cannot listen on " + d.options.bind + ":" + std::to_string(d.options.port);
      return false;
    }
    d.port = d.options.port;
  }
  // The server library listens with a backlog of 5; five workers, five scanners and a benchmark's
  // parallel clients overflow that, and an overflow costs the client a one-second SYN retry.
  SetListenBacklog(d.listeningSocket, kListenBacklog);
  // Written once the sandbox is sure to listen, so a start that fails leaves no file behind.
  if (d.options.tls) {
    d.caFile = WriteCaFile(caPem, d.options.caOut, error);
    if (d.caFile.empty()) return false;
  }
  return true;
}

int SandboxServer::Port() const {
  return impl_->port;
}

const std::string& SandboxServer::CaFile() const {
  return impl_->caFile;
}

bool SandboxServer::Run() {
  return impl_->server && impl_->server->listen_after_bind();
}

void SandboxServer::Stop() {
  if (impl_->server) impl_->server->stop();
}

}  // namespace sandbox
