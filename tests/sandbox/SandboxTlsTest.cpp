// The sandbox over https (--tls), met by libcurl with verification on: the key list, the gateway
// and pictures by address and by name when the client trusts the CA file the sandbox printed; a
// failed verification without that CA, with another start's CA or for a name the certificate does
// not hold; the addresses in the content that follow the scheme; the fault options and hostile
// answers over TLS; the CA file itself.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "CurlGet.h"
#include "platform_api/OfferRequest.h"
#include "sandbox/Catalogue.h"
#include "sandbox/Pages.h"
#include "sandbox/Pictures.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"

namespace {

using testsupport::SandboxProcess;
using testsupport::Scheme;

using Fetched = sandboxtest::Received;

// GET `url` with the peer's certificate and name verified against `caFile` (the system's trust
// store when empty). Every name is resolved to `address` for the sandbox's port, so no lookup
// leaves the machine.
Fetched Fetch(const std::string& url, const std::string& caFile,
              const std::string& address = "127.0.0.1", long timeoutMs = 30000) {
  return sandboxtest::Get(
      url, sandboxtest::GetOptions().Trust(caFile).ResolveTo(address).TimeoutMs(timeoutMs));
}

// Path and query of a signed offer.get request for the first catalogue key.
std::string GatewayTarget(const std::string& authority, const std::string& offerId) {
  const sandbox::Credential& key = sandbox::TheCatalogue().credentials[0];
  const std::string url =
      platform_api::BuildOfferRequest(authority, offerId, key.appKey, key.appSecret);
  return url.substr(url.find('/', url.find("://") + 3));
}

// The first group of every match of `pattern` in `text`.
std::vector<std::string> Captures(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it)
    found.push_back((*it)[1]);
  return found;
}

class SandboxTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

TEST_F(SandboxTls, ServesKeyListGatewayAndPicturesToAVerifyingClient) {
  SandboxProcess sandbox(Scheme::kHttps);
  ASSERT_EQ(sandbox.BaseUrl(), "https://127.0.0.1:" + std::to_string(sandbox.Port()));
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  const sandbox::Offer& offer = catalogue.offers.front();
  const std::string picture = offer.imagePaths.front();
  const std::string port = std::to_string(sandbox.Port());

  // The addresses, the plain name and the names the sandbox tells apart ("*.localhost").
  const std::vector<std::string> hosts = {"127.0.0.1", "localhost", catalogue.shops.front().host,
                                          catalogue.listHost, std::string(sandbox::kProductHost)};
  for (const std::string& host : hosts) {
    SCOPED_TRACE(host);
    const std::string authority = host + ":" + port;

    Fetched keys = Fetch(sandbox.HostUrl(host) + "/logo.xml", sandbox.CaFile());
    ASSERT_EQ(keys.code, CURLE_OK) << curl_easy_strerror(keys.code);
    EXPECT_EQ(keys.status, 200);
    EXPECT_EQ(keys.body, sandbox::KeyListDocument(catalogue, false));

    Fetched answer =
        Fetch(sandbox.HostUrl(host) + GatewayTarget(authority, offer.offerId), sandbox.CaFile());
    ASSERT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, sandbox::OfferAnswer(offer, authority, "https"));

    Fetched image = Fetch(sandbox.HostUrl(host) + picture, sandbox.CaFile());
    ASSERT_EQ(image.code, CURLE_OK) << curl_easy_strerror(image.code);
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body, std::string(sandbox::PictureForPath(picture).bytes));
  }

  // The request log records what came over TLS as it does over plain http.
  const std::vector<testsupport::LoggedRequest> log = sandbox.Requests();
  ASSERT_EQ(log.size(), 3 * hosts.size());
  EXPECT_EQ(log[3].host, "localhost:" + port);
  EXPECT_EQ(log[4].target, GatewayTarget("localhost:" + port, offer.offerId));
}

// The addresses a client is to fetch (the gateway's pictures and detailsUrl, listing links) name
// the scheme the sandbox serves; the picture references inside a description stay "http://", the
// only form the program looks for there.
TEST_F(SandboxTls, AddressesInTheContentFollowTheScheme) {
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  const sandbox::Offer* offer = nullptr;
  for (const sandbox::Offer& candidate : catalogue.offers) {
    if (!candidate.skuPictures.empty() && !candidate.imagePaths.empty() &&
        candidate.detailsHtml.find("{host}/img/") != std::string::npos) {
      offer = &candidate;
      break;
    }
  }
  ASSERT_NE(offer, nullptr);
  const sandbox::Shop* plain = nullptr;
  const sandbox::Shop* shopStreet = nullptr;
  for (const sandbox::Shop& shop : catalogue.shops) {
    if (!plain && shop.listing.layout == sandbox::Layout::kPlain) plain = &shop;
    if (!shopStreet && shop.listing.layout == sandbox::Layout::kShopStreet) shopStreet = &shop;
  }
  ASSERT_TRUE(plain && shopStreet);

  for (const auto& [scheme, name] : {std::pair{Scheme::kHttp, "http"}, {Scheme::kHttps, "https"}}) {
    SCOPED_TRACE(name);
    SandboxProcess sandbox(scheme);
    const std::string port = std::to_string(sandbox.Port());
    const std::string authority = "127.0.0.1:" + port;
    const std::string origin = std::string(name) + "://" + authority;

    const Fetched answer =
        Fetch(sandbox.BaseUrl() + GatewayTarget(authority, offer->offerId), sandbox.CaFile());
    ASSERT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);
    std::vector<std::string> addresses =
        Captures(answer.body, "<(?:detailsUrl|originalImageURI|summImageURI)>([^<]*)<");
    const std::vector<std::string> skuPictures = Captures(answer.body, "<3216><[^>]*>([^<]*)<");
    addresses.insert(addresses.end(), skuPictures.begin(), skuPictures.end());
    EXPECT_EQ(addresses.size(), 1 + 2 * offer->imagePaths.size() + offer->skuPictures.size());
    for (const std::string& address : addresses)
      EXPECT_TRUE(address.starts_with(origin + "/")) << address;
    const std::vector<std::string> details = Captures(answer.body, "<details>([^<]*)<");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_NE(details[0].find("http://" + authority + "/img/"), std::string::npos);
    EXPECT_EQ(details[0].find("https:"), std::string::npos);

    const std::vector<std::pair<const sandbox::Shop*, std::string>> listings = {
        {plain,
         std::string(name) + "://" + std::string(sandbox::kProductHost) + ":" + port + "/offer/"},
        {shopStreet, std::string(name) + "://item.localhost/item.htm?id="},
    };
    for (const auto& [shop, linkStart] : listings) {
      SCOPED_TRACE(shop->host);
      const Fetched page =
          Fetch(sandbox.HostUrl(shop->host) + "/page/offerlist.htm", sandbox.CaFile());
      ASSERT_EQ(page.code, CURLE_OK) << curl_easy_strerror(page.code);
      const std::vector<std::string> links = Captures(page.body, "href=\"([^\"]*)\"");
      EXPECT_EQ(links.size(), static_cast<std::size_t>(shop->listing.pageSize));
      for (const std::string& link : links) EXPECT_TRUE(link.starts_with(linkStart)) << link;
    }
  }
}

TEST_F(SandboxTls, VerificationFailsWithoutTheSandboxesOwnCa) {
  SandboxProcess sandbox(Scheme::kHttps);
  SandboxProcess other(Scheme::kHttps);  // a CA of its own, made at its start
  ASSERT_NE(other.CaFile(), sandbox.CaFile());

  struct Case {
    const char* what;
    std::string host;
    std::string caFile;
  };
  const std::vector<Case> cases = {
      {"the system's trust store only", "127.0.0.1", ""},
      {"another start's CA", "127.0.0.1", other.CaFile()},
      {"another start's CA, by name", "localhost", other.CaFile()},
      {"a name the certificate does not hold", "quillark.example", sandbox.CaFile()},
      {"a name under .localhost that the sandbox does not serve", "other.localhost",
       sandbox.CaFile()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fetched fetched = Fetch(sandbox.HostUrl(c.host) + "/logo.xml", c.caFile);
    EXPECT_EQ(fetched.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(fetched.code);
    EXPECT_EQ(fetched.body, "");
  }
  // No request got through the handshake.
  EXPECT_TRUE(sandbox.Requests().empty());
}

TEST_F(SandboxTls, CertificateNamesTheBindAddress) {
  SandboxProcess sandbox(Scheme::kHttps, {"--bind", "127.0.0.2"});
  const std::string url = "https://127.0.0.2:" + std::to_string(sandbox.Port()) + "/logo.xml";
  const Fetched fetched = Fetch(url, sandbox.CaFile(), "127.0.0.2");
  ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(fetched.status, 200);
}

TEST_F(SandboxTls, FaultOptionsApplyOverTls) {
  SandboxProcess sandbox(Scheme::kHttps, {"--reset", "/broken", "--stall", "/slow", "--not-found",
                                          "/missing", "--truncate-rate", "1"});
  const std::string& ca = sandbox.CaFile();
  const int port = sandbox.Port();

  // A reset and a stall end the request without an answer.
  const Fetched reset = Fetch(sandbox.BaseUrl() + "/broken/x", ca);
  EXPECT_NE(reset.code, CURLE_OK);
  EXPECT_EQ(reset.status, 0);
  const Fetched stalled = Fetch(sandbox.BaseUrl() + "/slow/x", ca, "127.0.0.1", 1000);
  EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT) << curl_easy_strerror(stalled.code);
  EXPECT_EQ(stalled.status, 0);

  const Fetched missing = Fetch(sandbox.BaseUrl() + "/missing/p.jpg", ca);
  ASSERT_EQ(missing.code, CURLE_OK) << curl_easy_strerror(missing.code);
  EXPECT_EQ(missing.status, 404);

  const sandbox::Offer& offer = sandbox::TheCatalogue().offers.front();
  const std::string authority = "127.0.0.1:" + std::to_string(port);
  const Fetched cut = Fetch(sandbox.BaseUrl() + GatewayTarget(authority, offer.offerId), ca);
  ASSERT_EQ(cut.code, CURLE_OK) << curl_easy_strerror(cut.code);
  EXPECT_EQ(cut.body, sandbox::TruncatedAnswer(sandbox::OfferAnswer(offer, authority, "https")));

  // The sandbox outlived the dropped connections.
  const Fetched echo = Fetch(sandbox.BaseUrl() + "/__test/echo", ca);
  ASSERT_EQ(echo.code, CURLE_OK) << curl_easy_strerror(echo.code);
  EXPECT_EQ(echo.body, "quillark-sandbox echo\n");

  const std::vector<testsupport::LoggedRequest> log = sandbox.Requests();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3].fault, "truncate");
}

// Clients that drop a huge or endless answer midway leave the sandbox serving over TLS too, a
// redirect's {scheme} says https, and the first request of a key meets its fault.
TEST_F(SandboxTls, HostileAnswersOverTls) {
  SandboxProcess sandbox(
      Scheme::kHttps, {"--huge", "/files/", "--endless", "/stream", "--redirect",
                       "/moved={scheme}://127.0.0.1:{port}/img/main/1.jpg", "--fail-first", "1"});
  const auto trusted = [&] { return sandboxtest::GetOptions().Trust(sandbox.CaFile()); };
  constexpr std::size_t kMegabyte = 1024 * 1024;

  const sandboxtest::Received capped =
      sandboxtest::Get(sandbox.BaseUrl() + "/files/a", trusted().Cap(kMegabyte));
  EXPECT_EQ(capped.code, CURLE_FILESIZE_EXCEEDED) << curl_easy_strerror(capped.code);
  EXPECT_EQ(capped.body, "");
  for (const char* path : {"/files/b", "/stream"}) {
    SCOPED_TRACE(path);
    const sandboxtest::Received dropped =
        sandboxtest::Get(sandbox.BaseUrl() + path, trusted().StopAfter(2 * kMegabyte));
    EXPECT_EQ(dropped.code, CURLE_WRITE_ERROR) << curl_easy_strerror(dropped.code);
    EXPECT_GE(dropped.body.size(), 2 * kMegabyte);
  }

  const sandboxtest::Received moved = sandboxtest::Get(sandbox.BaseUrl() + "/moved", trusted());
  ASSERT_EQ(moved.code, CURLE_OK) << curl_easy_strerror(moved.code);
  EXPECT_EQ(moved.status, 302);
  EXPECT_EQ(moved.Header("Location"),
            "https://127.0.0.1:" + std::to_string(sandbox.Port()) + "/img/main/1.jpg");

  const std::string picture = sandbox::TheCatalogue().offers.front().imagePaths.front();
  EXPECT_EQ(sandboxtest::Get(sandbox.BaseUrl() + picture, trusted()).status, 503);
  const sandboxtest::Received served = sandboxtest::Get(sandbox.BaseUrl() + picture, trusted());
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, std::string(sandbox::PictureForPath(picture).bytes));
}

TEST_F(SandboxTls, CaFileIsANewPemFileInAFolderOnlyItsOwnerWrites) {
  {
    SandboxProcess sandbox(Scheme::kHttps);
    EXPECT_TRUE(
        testsupport::ReadBytes(sandbox.CaFile()).starts_with("-----BEGIN CERTIFICATE-----"));
    struct stat folder {};
    const std::string folderPath = sandbox.CaFile().substr(0, sandbox.CaFile().rfind('/'));
    ASSERT_EQ(stat(folderPath.c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, geteuid());
  }

  // --ca-out names the file; one that is there already is never written over.
  testsupport::TempDir dir;
  const std::string path = dir.File("ca.pem");
  {
    SandboxProcess sandbox(Scheme::kHttps, {"--ca-out", path});
    EXPECT_EQ(sandbox.CaFile(), path);
    EXPECT_TRUE(testsupport::ReadBytes(path).starts_with("-----BEGIN CERTIFICATE-----"));
  }
  testsupport::WriteBytes(path, "kept");
  EXPECT_THROW(SandboxProcess(Scheme::kHttps, {"--ca-out", path}), std::runtime_error);
  EXPECT_EQ(testsupport::ReadBytes(path), "kept");
}

}  // namespace
