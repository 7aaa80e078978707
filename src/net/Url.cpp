#include "net/Url.h"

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
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  if (!name.starts_with("127.")) return false;
  int parts = 0;
  for (std::size_t start = 0; start <= name.size(); ++parts) {
    std::size_t end = name.find('.', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view part = std::string_view(name).substr(start, end - start);
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(part)) > 255) {
      return false;
    }
    start = end + 1;
  }
  return parts == 4;
}

}  // namespace net
