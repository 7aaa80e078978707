#include <gtest/gtest.h>

#include <cctype>

#include "base/Hash.h"
#include "platform_api/OfferRequest.h"

namespace {

const std::string kFields =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,"
    "memberId,subject,details,qualityLevel,imageList,productFeatureList,isOfferSupportOnlineTrade,"
    "tradingType,isSupportMix,unit,priceUnit,amount,amountOnSale,saledCount,retailPrice,unitPrice,"
    "priceRanges,termOfferProcess,freightTemplateId,sendGoodsId,productUnitWeight,freightType,"
    "isSkuOffer,isSkuTradeSupported,skuArray,gmtCreate,gmtModified,gmtLastRepost,gmtApproved,"
    "gmtExpire,skuPics";

TEST(OfferRequest, SignatureBaseJoinsPathAndSortedParameters) {
  EXPECT_EQ(platform_api::OfferSignatureBase("12345", "AKEY123"),
            "param2/1/cn.alibaba.open/offer.get/AKEY123_aop_responseFormatofferId12345"
            "returnFields" +
                kFields);
}

TEST(OfferRequest, AddressCarriesUnencodedParametersAndUpperCaseSignature) {
  const std::string address =
      platform_api::BuildOfferRequest("gw.example:8964", "12 ab", "AKEY123", "SECRET7890");
  const std::string prefix =
      "http://gw.example:8964/openapi/param2/1/cn.alibaba.open/offer.get/AKEY123"
      "?offerId=12 ab&returnFields=" +
      kFields + "&_aop_responseFormat&_aop_signature=";
  ASSERT_EQ(address.substr(0, prefix.size()), prefix);
  const std::string signature = address.substr(prefix.size());
  ASSERT_EQ(signature.size(), 40u);
  for (char c : signature) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << c;
  // The offer ID goes into the signed text character for character.
  std::string expected =
      base::HmacSha1Hex("SECRET7890",
                        "param2/1/cn.alibaba.open/offer.get/AKEY123_aop_responseFormatofferId12 ab"
                        "returnFields" +
                            kFields);
  for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(signature, expected);
}

}  // namespace
