#include "platform_api/OfferRequest.h"

#include "base/Hash.h"
#include "base/Text.h"

namespace platform_api {

std::string OfferSignatureBase(std::string_view offerId, std::string_view appKey) {
  std::string base;
  base.append(kOfferRequestPath).append(appKey);
  // Parameters in ascending order of their names, name and value with nothing between them;
  // "_aop_responseFormat" has no value.
  base.append("_aop_responseFormat");
  base.append("offerId").append(offerId);
  base.append("returnFields").append(kReturnFields);
  return base;
}

namespace {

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

}  // namespace

std::string GatewayOrigin(std::string_view openApiHost) {
  std::string origin(openApiHost);
  while (origin.ends_with('/')) origin.pop_back();
  const std::string lower = base::ToLowerAscii(origin);
  if (lower.starts_with("https://") || lower.starts_with("http://")) return origin;
  const std::string_view host = std::string_view(origin).substr(0, origin.find(':'));
  return (IsLoopbackHost(host) ? "http://" : "https://") + origin;
}

std::string BuildOfferRequest(std::string_view openApiHost, std::string_view offerId,
                              std::string_view appKey, std::string_view appSecret) {
  const std::string signature =
      base::ToUpperAscii(base::HmacSha1Hex(appSecret, OfferSignatureBase(offerId, appKey)));
  std::string address = GatewayOrigin(openApiHost);
  address.append("/openapi/").append(kOfferRequestPath).append(appKey);
  address.append("?offerId=").append(offerId);
  address.append("&returnFields=").append(kReturnFields);
  address.append("&_aop_responseFormat&_aop_signature=").append(signature);
  return address;
}

}  // namespace platform_api
