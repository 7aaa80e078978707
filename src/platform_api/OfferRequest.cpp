#include "platform_api/OfferRequest.h"

#include "base/Hash.h"
#include "base/Text.h"
#include "net/Url.h"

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

std::string GatewayOrigin(std::string_view openApiHost) {
  std::string origin(openApiHost);
  while (origin.ends_with('/')) origin.pop_back();
  const std::string lower = base::ToLowerAscii(origin);
  if (lower.starts_with("https://") || lower.starts_with("http://")) return origin;
  const std::string_view host = std::string_view(origin).substr(0, origin.find(':'));
  return (net::IsLoopbackHost(host) ? "http://" : "https://") + origin;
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
