#pragma once
// The signed offer.get request of the open platform.

#include <string>
#include <string_view>

namespace platform_api {

inline constexpr std::string_view kOfferRequestPath = "param2/1/cn.alibaba.open/offer.get/";
inline constexpr std::string_view kReturnFields =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,"
    "memberId,subject,details,qualityLevel,imageList,productFeatureList,isOfferSupportOnlineTrade,"
    "tradingType,isSupportMix,unit,priceUnit,amount,amountOnSale,saledCount,retailPrice,unitPrice,"
    "priceRanges,termOfferProcess,freightTemplateId,sendGoodsId,productUnitWeight,freightType,"
    "isSkuOffer,isSkuTradeSupported,skuArray,gmtCreate,gmtModified,gmtLastRepost,gmtApproved,"
    "gmtExpire,skuPics";

// Where an offer.get answer holds the product, and the gateway's error text when it refuses.
inline constexpr std::string_view kOfferAnswerPath =
    "rsp/Responses/Response/Result/result/toReturn";
inline constexpr std::string_view kGatewayErrorPath = "@1/msg";

// The text that is signed: the request path with the app key, then each parameter's name and
// value in ascending order of names, with nothing between them.
std::string OfferSignatureBase(std::string_view offerId, std::string_view appKey);

// Whether a gateway answer came whole: an XML document (it starts with "<" after white space)
// must end with the end tag of its root element; anything else is judged by its reader.
bool AnswerLooksWhole(std::string_view body);

// Scheme, host and port of the gateway at `openApiHost`: an address with "http://" or "https://" is
// taken as it is (without a trailing "/"); a bare host[:port] is reached over https, but for a
// loopback host (127.0.0.0/8, "localhost" and names under it: the sandbox), which stays http.
std::string GatewayOrigin(std::string_view openApiHost);

// The complete request address for the gateway at openApiHost (see GatewayOrigin). Nothing is
// percent-encoded. The signature is 40 upper-case hexadecimal digits; the scheme is not signed.
std::string BuildOfferRequest(std::string_view openApiHost, std::string_view offerId,
                              std::string_view appKey, std::string_view appSecret);

}  // namespace platform_api
