/*
 * Builds the signed offer.get request address and judges whether a gateway answer came whole.
 * BuildOfferRequest signs OfferSignatureBase's text with the app secret by HMAC-SHA1, then joins
 * GatewayOrigin's scheme and host, the path, the same parameters and the signature. The signed
 * text and the query must carry equal parameters with equal values.
 */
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
  // In ASCII '_' sorts before lower-case letters, so this order is ascending; a new parameter must
  // take its place by the same byte order here and in BuildOfferRequest.
  base.append("offerId").append(offerId);
  base.append("returnFields").append(kReturnFields);
  return base;
}

bool AnswerLooksWhole(std::string_view body) {
  constexpr std::string_view kSpace = " \t\r\n";
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (body.starts_with(kBom)) body.remove_prefix(kBom.size());
  const std::size_t first = body.find_first_not_of(kSpace);
  if (first == std::string_view::npos || body[first] != '<') return true;
  // The root element: the first tag that is not a declaration, a comment or a doctype.
  std::size_t open = first;
  // For "<?xml version="1.0"?><rsp>" the loop skips the declaration and stops at "<rsp"; with no
  // tag after the declarations, open ends at npos and the answer counts as cut off.
  while (open != std::string_view::npos && open + 1 < body.size() &&
         (body[open + 1] == '?' || body[open + 1] == '!')) {
    const std::size_t close = body.find('>', open);
    open = close == std::string_view::npos ? close : body.find('<', close);
  }
  if (open == std::string_view::npos || open + 1 >= body.size()) return false;
  const std::size_t nameEnd = body.find_first_of(" \t\r\n/>", open + 1);
  if (nameEnd == std::string_view::npos) return false;
  const std::string_view name = body.substr(open + 1, nameEnd - open - 1);
  const std::size_t last = body.find_last_not_of(kSpace);
  const std::string_view trimmed = body.substr(0, last + 1);
  if (trimmed.ends_with("</" + std::string(name) + ">")) return true;
  // A root that closes itself and is all there is.
  const std::size_t rootEnd = body.find('>', open);
  // For "<rsp/>", the first '>' after the tag is the last non-white character and follows '/', so
  // the answer counts as whole.
  return rootEnd == last && body[rootEnd - 1] == '/';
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
  // The signed text holds this path without the "/openapi/" prefix and without the origin.
  address.append("/openapi/").append(kOfferRequestPath).append(appKey);
  address.append("?offerId=").append(offerId);
  address.append("&returnFields=").append(kReturnFields);
  address.append("&_aop_responseFormat&_aop_signature=").append(signature);
  return address;
}

}  // namespace platform_api
