#include "net/Url.h"

#include <algorithm>
#include <string>

#include "base/Text.h"

namespace net {
namespace {

constexpr std::string_view kHttpPrefix = "http://";

// Position where the host part starts: after the first "http://", else the start of the address.
std::size_t HostStart(std::string_view url) {
  std::size_t at = url.find(kHttpPrefix);
  return at == std::string_view::npos ? 0 : at + kHttpPrefix.size();
}

// The host part with its port, exactly as written.
std::string_view HostPart(std::string_view url) {
  std::size_t start = HostStart(url);
  std::size_t slash = url.find('/', start);
  return url.substr(start,
                    slash == std::string_view::npos ? std::string_view::npos : slash - start);
}

}  // namespace

std::string HostOf(std::string_view url, bool keepPort) {
  std::string_view host = HostPart(url);
  if (!keepPort) host = host.substr(0, host.find(':'));
  return base::ToLowerAscii(host);
}

std::string PathOf(std::string_view url) {
  std::size_t slash = url.find('/', HostStart(url));
  return slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
}

int PortOf(std::string_view url) {
  std::string_view host = HostPart(url);
  std::size_t colon = host.find(':');
  if (colon == std::string_view::npos) return 80;
  // Leading digits only, 0 when there are none; absurd lengths stop growing instead of overflowing.
  int port = 0;
  for (char c : host.substr(colon + 1)) {
    if (c < '0' || c > '9') break;
    if (port < 1000000) port = port * 10 + (c - '0');
  }
  return port;
}

// 127.0.0.0/8 written as four decimal numbers, "localhost" and names under it.
bool IsLoopbackHost(std::string_view host) {
  const std::string name = base::ToLowerAscii(host);
  if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))) return true;
  // "127.a.b.c" with every part a number up to 255.
  if (!name.starts_with("127.")) return false;
  int parts = 0;
  for (std::size_t start = 0; start <= name.size(); ++parts) {
    const std::size_t dot = std::min(name.find('.', start), name.size());
    const std::string_view part = std::string_view(name).substr(start, dot - start);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    start = dot + 1;
  }
  return parts == 4;
}

}  // namespace net
