#pragma once
// The documents the sandbox serves, rendered from the catalogue. All results are UTF-8; the routes
// turn HTML pages into GBK before sending them.

#include <string>
#include <string_view>

#include "sandbox/Catalogue.h"

namespace sandbox {

// Listing page n (from 1) of a shop or category list. Pages past the last one list no offers.
// "普通" links point at the product host on `port` (the port of the request; empty: none). The
// product links that name a scheme ("普通" and "店铺街") name `scheme` ("http" or "https"); the
// others are written without one ("//item.localhost/...").
std::string ListingPage(const Catalogue& catalogue, const Listing& listing, int page,
                        std::string_view port, std::string_view scheme = "http");

// "/offer/<id>.html": the offer_id marker and the title, as the offer's variant writes them.
std::string ProductPage(const Offer& offer);

// The offer.get answer. detailsUrl, the main pictures (imageList) and the SKU pictures (skuPics)
// are addresses on scheme + "://" + pictureHost; the picture references inside the description
// stay "http://" + pictureHost whatever the scheme (see DetailsHtml).
std::string OfferAnswer(const Offer& offer, std::string_view pictureHost,
                        std::string_view scheme = "http");
// The answer cut right after the first end tag that ends past its middle, so a reader keeps only
// the elements closed before the cut.
std::string TruncatedAnswer(std::string_view answer);
// A gateway refusal: root "error_response" with "code" and "msg" children.
std::string ErrorAnswer(std::string_view code, std::string_view message);

// "/logo.xml": root "logo" with one "key" element per credential, scrambled with the build's
// scramble parameter; with badKeyInList the second entry is the catalogue's bad credential.
std::string KeyListDocument(const Catalogue& catalogue, bool badKeyInList);

// "/help.htm" and "/chat.htm": the stand-ins for the maker's help page (shown on the 帮助 page)
// and customer-service chat page (opened from the 开始 page).
std::string HelpPage();
std::string SupportChatPage();

// The body of every 404 answer.
std::string NotFoundPage();

}  // namespace sandbox
