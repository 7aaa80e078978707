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

// The complete request address for the gateway at openApiHost (host with optional port). Nothing is
// percent-encoded. The signature is 40 upper-case hexadecimal digits.
std::string BuildOfferRequest(std::string_view openApiHost, std::string_view offerId,
                              std::string_view appKey, std::string_view appSecret);

}  // namespace platform_api
