/*
 * Serves every sandbox request from one GET handler that dispatches first by path and then by Host
 * header. Paths checked first are served on any host: the key list, help and chat pages, the
 * gateway, pictures and product pages. A shop's host then serves only its listing, and the list
 * host serves category lists. The gateway checks the app key, then the HMAC-SHA1 signature, then
 * the fault options from the command line, in that order. HTML is built as UTF-8 and sent as GBK.
 * An error handler rescues list addresses with a second "?", which the HTTP library refuses.
 */
#include "sandbox/ContentRoutes.h"

#include <httplib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <utility>

#include "base/CodePage.h"
#include "base/Hash.h"
#include "base/Text.h"
#include "platform_api/OfferRequest.h"
#include "sandbox/Catalogue.h"
#include "sandbox/Pages.h"
#include "sandbox/Pictures.h"

namespace sandbox {
namespace {

constexpr std::string_view kHtmlType = "text/html; charset=gbk";
constexpr std::string_view kXmlType = "text/xml; charset=utf-8";

bool Contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Returning -1 for a non-hex digit makes PercentDecode keep the "%" as written.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the "%": "%41" becomes "A", while a trailing "%4" or "%zz" stays
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The query of a request target, read by hand: parameters may carry no "=" ("_aop_responseFormat"),
// values hold commas, and a listing address may hold a second "?" ("...?keywords=x?&pageNum=2").
// Every "&"-separated piece after the first "?" is a parameter; names and values are
// percent-decoded.
class Query {
 public:
  explicit Query(std::string_view target) {
    const std::size_t mark = target.find('?');
    // A target without "?" has no parameters at all.
    if (mark == std::string_view::npos) return;
    std::string_view rest = target.substr(mark + 1);
    while (true) {
      const std::size_t amp = rest.find('&');
      const std::string_view piece = rest.substr(0, amp);
      // Empty pieces from "&&" or a trailing "&" are dropped.
      if (!piece.empty()) {
        // Only the first "=" splits, so "a=b=c" gives name "a" and value "b=c".
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos)
          params_.emplace_back(PercentDecode(piece), std::string());
        else
          params_.emplace_back(PercentDecode(piece.substr(0, eq)),
                               PercentDecode(piece.substr(eq + 1)));
      }
      if (amp == std::string_view::npos) break;
      rest = rest.substr(amp + 1);
    }
  }

  bool Has(std::string_view name) const {
    return std::any_of(params_.begin(), params_.end(),
                       [&](const auto& p) { return p.first == name; });
  }
  // The last value given for the name; empty when absent.
  std::string Value(std::string_view name) const {
    for (auto it = params_.rbegin(); it != params_.rend(); ++it)
      if (it->first == name) return it->second;
    return {};
  }
  const std::vector<std::pair<std::string, std::string>>& Params() const { return params_; }

 private:
  std::vector<std::pair<std::string, std::string>> params_;
};

// The page number of a listing request: the last "pageNum" value, 1 when absent or unreadable.
int PageNumber(const Query& query) {
  const std::string text = query.Value("pageNum");
  int page = 1;
  // from_chars reads leading digits only, so "3abc" gives 3. A negative or overflowing number
  // falls back to 1.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
  if (error != std::errc() || text.empty() || page < 1) return 1;
  (void)end;
  return page;
}

struct HostParts {
  std::string name;  // lower case, without port
  std::string port;
  std::string authority;  // as sent (name[:port]); "127.0.0.1:<local port>" when missing
};

HostParts HostOf(const httplib::Request& req) {
  HostParts parts;
  parts.authority = req.get_header_value("Host");
  if (parts.authority.empty()) parts.authority = "127.0.0.1:" + std::to_string(req.local_port);
  const std::size_t colon = parts.authority.rfind(':');
  // The last ":" separates a port only when no "]" follows it. So "[::1]:8080" splits into "[::1]"
  // and "8080", while "[::1]" stays whole.
  if (colon != std::string::npos && parts.authority.find(']', colon) == std::string::npos) {
    parts.name = parts.authority.substr(0, colon);
    parts.port = parts.authority.substr(colon + 1);
  } else {
    parts.name = parts.authority;
  }
  // Lower-casing lets "Shop1.LOCALHOST" match the same shop as "shop1.localhost".
  parts.name = base::ToLowerAscii(parts.name);
  return parts;
}

void SendHtml(httplib::Response& res, int status, const std::string& utf8Html) {
  res.status = status;
  // The page text is converted to GBK to match the charset declared in the content type.
  res.set_content(base::Utf8ToGbk(utf8Html), std::string(kHtmlType));
}

void SendNotFound(httplib::Response& res) {
  SendHtml(res, 404, NotFoundPage());
}

void SendXml(httplib::Response& res, const std::string& xml) {
  res.status = 200;
  res.set_content(xml, std::string(kXmlType));
}

bool HasSecondQuestionMark(std::string_view target) {
  const std::size_t first = target.find('?');
  return first != std::string_view::npos && target.find('?', first + 1) != std::string_view::npos;
}

class ContentHandler {
 public:
  explicit ContentHandler(ContentOptions options)
      : options_(std::move(options)), catalogue_(TheCatalogue()) {}

  void operator()(const httplib::Request& req, httplib::Response& res) const {
    Serve(req, HostOf(req), res);
  }

  void Serve(const httplib::Request& req, const HostParts& host, httplib::Response& res) const {
    const std::string& path = req.path;
    // Fixed paths and prefixes are checked before the host, so "/offer/<id>.html" and "/img/..."
    // work on every host.
    if (path == "/logo.xml") {
      SendXml(res, KeyListDocument(catalogue_, options_.badKeyInList));
    } else if (path == "/help.htm") {
      SendHtml(res, 200, HelpPage());
    } else if (path == "/chat.htm") {
      SendHtml(res, 200, SupportChatPage());
    } else if (base::StartsWith(path, kGatewayPrefix)) {
      // What follows the gateway prefix is taken as the app key.
      Gateway(req, path.substr(kGatewayPrefix.size()), host, res);
    } else if (base::StartsWith(path, "/img/")) {
      const Picture picture = PictureForPath(path);
      // Unknown picture paths come back with no bytes and are answered with the not-found page.
      if (picture.bytes.empty())
        SendNotFound(res);
      else
        res.set_content(std::string(picture.bytes), std::string(picture.contentType));
    } else if (base::StartsWith(path, "/offer/")) {
      ServeProduct(path, res);
    } else if (const Shop* shop = catalogue_.FindShop(host.name)) {
      if (path == "/page/offerlist.htm")
        SendListing(ShopListing(*shop), PageNumber(Query(req.target)), host, res);
      else
        SendNotFound(res);
    } else if (host.name == catalogue_.listHost) {
      CategoryPage(req, host, res);
    } else {
      SendNotFound(res);
    }
  }

 private:
  void SendListing(const Listing& listing, int page, const HostParts& host,
                   httplib::Response& res) const {
    SendHtml(res, 200, ListingPage(catalogue_, listing, page, host.port, options_.scheme));
  }

  // The shop's listing, grown by its new offers when --new-offers asks for them.
  Listing ShopListing(const Shop& shop) const {
    Listing listing = shop.listing;
    // The count is clamped between 0 and the shop's new offers. For example, "--new-offers 5"
    // appends the first 5 of them after the shop's own offers.
    const std::size_t count =
        std::min(shop.newOffers.size(), static_cast<std::size_t>(std::max(0, options_.newOffers)));
    listing.offers.insert(listing.offers.end(), shop.newOffers.begin(),
                          shop.newOffers.begin() + static_cast<std::ptrdiff_t>(count));
    return listing;
  }

  void ServeProduct(const std::string& path, httplib::Response& res) const {
    constexpr std::string_view kSuffix = ".html";
    std::string_view id = std::string_view(path).substr(std::string_view("/offer/").size());
    const Offer* offer = nullptr;
    // The id must end in ".html" with at least one character before it, so "/offer/.html" gets a
    // 404.
    if (id.size() > kSuffix.size() && id.substr(id.size() - kSuffix.size()) == kSuffix)
      offer = catalogue_.FindOffer(id.substr(0, id.size() - kSuffix.size()));
    if (offer == nullptr)
      SendNotFound(res);
    else
      SendHtml(res, 200, ProductPage(*offer));
  }

  // list.localhost: "/search.htm" by keywords, scid or catId; "/category-<key>.htm";
  // "/page/offerlist_<n>.htm".
  void CategoryPage(const httplib::Request& req, const HostParts& host,
                    httplib::Response& res) const {
    const Query query(req.target);
    const std::string& path = req.path;
    const CategoryList* list = nullptr;
    if (path == "/search.htm") {
      // Keywords win over scid, and scid over catId, when a query carries several.
      if (query.Has("keywords")) {
        std::string keywords = query.Value("keywords");
        // The value is cut at a second "?". For "/search.htm?keywords=special?&pageNum=2" the
        // pieces are "keywords=special?" and "pageNum=2", which gives "special".
        keywords = keywords.substr(0, keywords.find('?'));
        list = catalogue_.FindList(ListKind::kAddress, "/search.htm?keywords=" + keywords);
      } else if (query.Has("scid")) {
        list = catalogue_.FindList(ListKind::kScid, query.Value("scid"));
      } else if (query.Has("catId")) {
        list = catalogue_.FindList(ListKind::kCatId, query.Value("catId"));
      }
    } else if (base::StartsWith(path, "/category-")) {
      const std::string key = path.substr(std::string_view("/category-").size());
      // "/category-2003.htm" leaves "2003.htm" after the prefix, and cutting at the "." gives the
      // key "2003".
      list = catalogue_.FindList(ListKind::kCatId, key.substr(0, key.find('.')));
    } else {
      // Any other path is looked up as a whole address, such as "/page/offerlist_3001.htm".
      list = catalogue_.FindList(ListKind::kAddress, path);
    }
    if (list == nullptr)
      SendNotFound(res);
    else
      SendListing(list->listing, PageNumber(query), host, res);
  }

  void Gateway(const httplib::Request& req, const std::string& appKey, const HostParts& host,
               httplib::Response& res) const {
    const Query query(req.target);
    const Credential* credential = nullptr;
    // The loop has no break, so the last credential with this key wins.
    for (const Credential& known : catalogue_.credentials)
      if (known.appKey == appKey) credential = &known;
    // Refused keys get the same 401 answer as unknown ones.
    if (credential == nullptr || Contains(options_.refusedKeys, appKey)) {
      SendXml(res, ErrorAnswer("401", "App key is not allowed: " + appKey));
      return;
    }
    // The signature covers the request path and every parameter but the signature itself, names
    // in ascending byte order, each name followed by its value with nothing between them.
    std::vector<std::pair<std::string, std::string>> signedParams;
    for (const auto& param : query.Params())
      if (param.first != "_aop_signature") signedParams.push_back(param);
    // Pairs sort by name and then by value, so repeated names still give one fixed order.
    std::sort(signedParams.begin(), signedParams.end());
    // For parameters "b=2" and "a=1", the base is the request path, the app key and then "a1b2".
    // Its HMAC with the secret is compared as upper-case hex.
    std::string signatureBase = std::string(platform_api::kOfferRequestPath) + appKey;
    for (const auto& [name, value] : signedParams) signatureBase += name + value;
    const std::string expected =
        base::ToUpperAscii(base::HmacSha1Hex(credential->appSecret, signatureBase));
    // A missing signature reads as empty and never equals the 40-character digest.
    if (query.Value("_aop_signature") != expected) {
      SendXml(res, ErrorAnswer("402", "Request signature is invalid"));
      return;
    }
    const std::string offerId = query.Value("offerId");
    // Fault options apply only after a valid signature. A failing ID gets 503 even when the
    // catalogue has no such offer.
    if (Contains(options_.failingOffers, offerId)) {
      SendXml(res, ErrorAnswer("503", "Service is temporarily unavailable"));
      return;
    }
    const Offer* offer = catalogue_.FindOffer(offerId);
    if (offer == nullptr) {
      SendXml(res, ErrorAnswer("404", "Offer does not exist: " + offerId));
      return;
    }
    if (Contains(options_.emptyOffers, offerId)) {
      // An empty body is still sent with status 200 and the XML content type.
      SendXml(res, std::string());
      return;
    }
    // The authority as sent makes picture addresses use the host and port the client used.
    const std::string answer = OfferAnswer(*offer, host.authority, options_.scheme);
    SendXml(res, Contains(options_.truncatedOffers, offerId) ? TruncatedAnswer(answer) : answer);
  }

  ContentOptions options_;
  const Catalogue& catalogue_;
};

}  // namespace

void AddContentFlags(CLI::App& app, ContentOptions& options) {
  // A comma splits a value into several keys, and each occurrence of the flag takes exactly one
  // argument.
  app.add_option(
         "--refuse-key", options.refusedKeys,
         "App key the gateway refuses with an error answer (repeatable, or comma-separated)")
      ->delimiter(',')
      ->allow_extra_args(false);
  app.add_option("--fail-offer", options.failingOffers,
                 "Offer ID the gateway always answers with an error (repeatable)")
      ->delimiter(',')
      ->allow_extra_args(false);
  app.add_option("--truncate-offer", options.truncatedOffers,
                 "Offer ID whose answer is cut off in the middle (repeatable)")
      ->delimiter(',')
      ->allow_extra_args(false);
  app.add_option("--empty-offer", options.emptyOffers,
                 "Offer ID answered with an empty body (repeatable)")
      ->delimiter(',')
      ->allow_extra_args(false);
  app.add_flag("--bad-key-in-list", options.badKeyInList,
               "Serve a key list whose second entry the gateway does not know");
  // Values outside 0 to kMaxNewOffers are rejected when the arguments are parsed.
  app.add_option("--new-offers", options.newOffers,
                 "Every shop lists this many new offers after its own, as if it had grown")
      ->check(CLI::Range(0, kMaxNewOffers));
}

void RegisterContentRoutes(httplib::Server& server, const ContentOptions& options) {
  // The handler is copied into both the route and the error handler, so each holds its own
  // options.
  const ContentHandler handler(options);
  // The ".*" pattern sends every GET path to the same handler.
  server.Get(".*", handler);
  server.set_error_handler([handler](const httplib::Request& req, httplib::Response& res) {
    if (res.status == 400 && req.method == "GET" && HasSecondQuestionMark(req.target)) {
      // The HTTP library refuses a target with a second "?" before it reads the headers, but
      // listing addresses of category lists given as a whole address are formed that way
      // ("...?keywords=x?&pageNum=2"). Only list.localhost serves such addresses.
      res.status = 200;
      const std::string listHost = TheCatalogue().listHost;
      // No headers were read, so the request is served as the list host with an empty port,
      // whatever host it was sent to.
      handler.Serve(req, {listHost, "", listHost}, res);
    } else if (res.status == 404 && res.body.empty()) {
      SendNotFound(res);
    }
  });
}

}  // namespace sandbox
