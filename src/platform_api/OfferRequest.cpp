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

std::string BuildOfferRequest(std::string_view openApiHost, std::string_view offerId,
                              std::string_view appKey, std::string_view appSecret) {
  const std::string signature =
      base::ToUpperAscii(base::HmacSha1Hex(appSecret, OfferSignatureBase(offerId, appKey)));
  std::string address = "http://";
  address.append(openApiHost).append("/openapi/").append(kOfferRequestPath).append(appKey);
  address.append("?offerId=").append(offerId);
  address.append("&returnFields=").append(kReturnFields);
  address.append("&_aop_responseFormat&_aop_signature=").append(signature);
  return address;
}

}  // namespace platform_api
