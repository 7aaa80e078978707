/*
 * Runs the sandbox server for a test and reads what it logged. The constructor makes a temporary
 * request-log file and starts the sandbox on port 0 with that log, adding --tls for https, and
 * tries the start up to three times. It then reads the sandbox's standard output until the
 * listening line, and with https the CA line, gives the port and the CA path. After that the
 * output is drained so that the server keeps running. Requests parses the log from the offset that
 * ClearRequests last set, and Stop ends the process, removes the log and, when the sandbox made
 * the CA folder, removes the CA file.
 */
#include "support/SandboxProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/ChildProcess.h"
#include "support/TestSystem.h"

#ifndef QUILLARK_SANDBOX_PATH
#error "QUILLARK_SANDBOX_PATH must name the quillark-sandbox executable"
#endif

namespace testsupport {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr std::string_view kListening = "quillark-sandbox listening on ";
constexpr std::string_view kCaLine = "\nCA: ";

// Compares ASCII letters only: adding 32 lowers A to Z, and other bytes compare as they are.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// Undoes percent escapes, so "a%20b" becomes "a b". A % with fewer than two characters after it is
// kept as it is.
std::string Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out +=
          static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error("quillark-sandbox (" QUILLARK_SANDBOX_PATH "): " + why);
}

}  // namespace

std::string SandboxExecutable() {
  return QUILLARK_SANDBOX_PATH;
}

std::string LoggedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsNoCase(key, name)) return value;
  }
  return {};
}

bool LoggedRequest::HasHeader(std::string_view name) const {
  for (const auto& header : headers) {
    if (EqualsNoCase(header.first, name)) return true;
  }
  return false;
}

// A record runs from a "request METHOD TARGET" line to an "end" line. Header, body and fault lines
// in between fill it, and lines outside a record are skipped. A record without its end line is
// dropped. For example, "request GET /a?b\nheader Host: x\nend\n" gives one request with method
// GET, target /a?b and host x.
std::vector<LoggedRequest> ParseRequestLog(std::string_view text) {
  std::vector<LoggedRequest> requests;
  LoggedRequest current;
  bool open = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) break;  // a line still being written
    std::string_view line = text.substr(start, stop - start);
    start = stop + 1;
    if (line.starts_with("request ")) {
      current = {};
      open = true;
      std::string_view rest = line.substr(8);
      std::size_t space = rest.find(' ');
      current.method = std::string(rest.substr(0, space));
      // A request line with no space leaves the target empty.
      if (space != std::string_view::npos) current.target = std::string(rest.substr(space + 1));
    } else if (!open) {
      continue;
    } else if (line.starts_with("header ")) {
      std::string_view rest = line.substr(7);
      std::size_t colon = rest.find(": ");
      std::string name(rest.substr(0, colon));
      // A header line without ": " gets an empty value.
      std::string value = colon == std::string_view::npos ? "" : Unescaped(rest.substr(colon + 2));
      if (EqualsNoCase(name, "Host")) current.host = value;
      current.headers.emplace_back(std::move(name), std::move(value));
    } else if (line.starts_with("body ")) {
      current.body = Unescaped(line.substr(5));
    } else if (line.starts_with("fault ")) {
      current.fault = std::string(line.substr(6));
    } else if (line == "end") {
      requests.push_back(std::move(current));
      open = false;
    }
  }
  return requests;
}

SandboxProcess::SandboxProcess(std::vector<std::string> extraArgs)
    : SandboxProcess(Scheme::kHttp, std::move(extraArgs)) {}

SandboxProcess::SandboxProcess(Scheme scheme, std::vector<std::string> extraArgs)
    : scheme_(scheme) {
  try {
    logPath_ = TemporaryFile("quillark-sandbox-log");
  } catch (const std::exception&) {
    Fail("cannot create a request log file");
  }
  std::vector<std::string> args = {QUILLARK_SANDBOX_PATH, "--port", "0", "--request-log", logPath_};
  const bool https = scheme == Scheme::kHttps;
  if (https) args.emplace_back("--tls");
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  base::ChildProcess::Options options;
  options.pipeStdout = true;
  options.endsWithParent = true;  // never outlives the test
  // Under Wine a start has failed once in a run where every other start succeeded (system error
  // 1359, Wine's internal error, before the process ran at all): a start that fails is tried twice
  // more before the test fails with the last reason.
  for (int attempt = 1; !process_; ++attempt) {
    try {
      process_ = std::make_unique<base::ChildProcess>(args, options);
    } catch (const std::exception& error) {
      if (attempt < 3) continue;
      // Stop runs before the throw because a constructor that throws never runs the destructor,
      // and the log file would otherwise stay behind.
      Stop();
      Fail(error.what());
    }
  }

  // Read the listening line, and with https the CA line after it, within the start limit.
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  const std::size_t lines = https ? 2 : 1;
  std::string output;
  // Reads until enough newlines have come, with each call limited to the time left.
  while (static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n')) < lines) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const std::string more = process_->ReadFirstLine(left);
    if (more.empty()) break;  // the sandbox ended, or the time is up
    output += more;
  }
  const std::string listening = std::string(kListening) + (https ? "https://" : "http://");
  std::size_t at = output.find(listening);
  std::size_t colon =
      at == std::string::npos ? std::string::npos : output.find(':', at + listening.size());
  if (colon != std::string::npos) port_ = std::atoi(output.c_str() + colon + 1);
  // No listening line, or no number after the colon, leaves port_ at 0.
  if (port_ <= 0) {
    Stop();
    Fail("did not report \"listening on\" within 10 seconds; output was: " + output);
  }
  if (https) {
    // The search starts at the port's colon, so the CA line must follow the listening line. A '\r'
    // left by a CRLF line end is cut off.
    const std::size_t ca = output.find(kCaLine, colon);
    const std::size_t end = ca == std::string::npos ? ca : output.find('\n', ca + kCaLine.size());
    if (end != std::string::npos)
      caFile_ = output.substr(ca + kCaLine.size(), end - ca - kCaLine.size());
    if (!caFile_.empty() && caFile_.back() == '\r') caFile_.pop_back();
    // A CA path given with --ca-out belongs to the caller, so neither the file nor its folder is
    // removed.
    ownsCaFolder_ = std::find(extraArgs.begin(), extraArgs.end(), "--ca-out") == extraArgs.end();
    if (caFile_.empty()) {
      Stop();
      Fail("did not report its CA file within 10 seconds; output was: " + output);
    }
  }
  // Keep reading the output so that the sandbox never blocks on a full pipe.
  process_->DrainOutput();
}

SandboxProcess::~SandboxProcess() {
  Stop();
}

void SandboxProcess::Stop() {
  // The sandbox is ended first, so it no longer writes the log or holds the CA file when they are
  // removed. Errors are ignored, and Stop can run more than once.
  process_.reset();
  if (!logPath_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(logPath_, ignored);
  }
  logPath_.clear();
  if (ownsCaFolder_ && !caFile_.empty()) {
    // The file, then its folder once empty; nothing else the folder might hold.
    std::error_code ignored;
    std::filesystem::remove(caFile_, ignored);
    std::filesystem::remove(std::filesystem::path(caFile_).parent_path(), ignored);
  }
  ownsCaFolder_ = false;
}

std::string SandboxProcess::BaseUrl() const {
  return HostUrl("127.0.0.1");
}

std::string SandboxProcess::HostUrl(std::string host) const {
  return (scheme_ == Scheme::kHttps ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

// The file is read in binary so that the offset matches the byte size ClearRequests took. A record
// still being written is left out by the parser.
std::vector<LoggedRequest> SandboxProcess::Requests() const {
  std::ifstream file(logPath_, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(logStart_));
  std::stringstream text;
  text << file.rdbuf();
  return ParseRequestLog(text.str());
}

void SandboxProcess::ClearRequests() {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(logPath_, error);
  // If the size cannot be read, the offset stays where it was.
  if (!error) logStart_ = static_cast<std::uint64_t>(size);
}

bool SandboxSpeaksTls() {
  return QUILLARK_SANDBOX_TLS != 0;
}

}  // namespace testsupport
