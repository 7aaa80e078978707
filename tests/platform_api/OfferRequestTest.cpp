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
      "https://gw.example:8964/openapi/param2/1/cn.alibaba.open/offer.get/AKEY123"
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

namespace {

// The scheme is chosen by the host; the signed text never holds it.
TEST(OfferRequest, GatewayOriginIsHttpsButForLoopbackHosts) {
  const struct {
    const char* host;
    const char* origin;
  } cases[] = {
      {"gw.open.1688.com", "https://gw.open.1688.com"},
      {"gw.example:8443", "https://gw.example:8443"},
      {"https://gw.example/", "https://gw.example"},
      {"HTTP://gw.example:80", "HTTP://gw.example:80"},  // written out: taken as it is
      {"127.0.0.1:8964", "http://127.0.0.1:8964"},
      {"127.255.3.4", "http://127.255.3.4"},
      {"localhost:1", "http://localhost:1"},
      {"Shop3.LocalHost:9", "http://Shop3.LocalHost:9"},
      {"127.0.0.1.example", "https://127.0.0.1.example"},
      {"127.0.0.256", "https://127.0.0.256"},
      {"localhost.example", "https://localhost.example"},
      {"128.0.0.1", "https://128.0.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform_api::GatewayOrigin(c.host), c.origin) << c.host;
  }
  const std::string viaHttps = platform_api::BuildOfferRequest("https://gw.example", "1", "K", "S");
  const std::string viaHttp = platform_api::BuildOfferRequest("http://gw.example", "1", "K", "S");
  EXPECT_EQ(viaHttps.substr(viaHttps.find("/openapi/")), viaHttp.substr(viaHttp.find("/openapi/")));
}

// An XML answer that breaks off is not whole; anything else is for its reader to judge.
TEST(OfferRequest, AnAnswerIsWholeWhenItsRootCloses) {
  const struct {
    const char* body;
    bool whole;
  } cases[] = {
      {"<?xml version=\"1.0\"?><rsp><a>1</a></rsp>", true},
      {"\xEF\xBB\xBF <?xml version=\"1.0\"?>\r\n<!-- c --><rsp x=\"1\"><a/></rsp>\r\n", true},
      {"<error_response><msg>refused</msg></error_response>", true},
      {"<rsp/>", true},
      {"", true},  // no document: read as the empty answer it is
      {"not xml", true},
      {"<html>oops", false},  // a tag that never closes
      {"<?xml version=\"1.0\"?><rsp><a>1</a>", false},
      {"<?xml version=\"1.0\"?><rsp><a>1</a></rs", false},
      {"<?xml version=\"1.0\"?>", false},
      {"<rsp><a>1</a></rsp><b>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform_api::AnswerLooksWhole(c.body), c.whole) << c.body;
  }
}

}  // namespace
