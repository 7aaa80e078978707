#pragma once
// What a front end hands to link collection: the chosen collection mode, the address text and a
// place for the log lines. The desktop window reads them from its controls, the command line from
// its arguments.

#include <functional>
#include <stop_token>
#include <string>
#include <utility>

#include "net/Client.h"

namespace collect {

enum class CollectionMode {
  kUnset,   // no collection entry chosen yet: AddToList does nothing
  kSingle,  // "单品": one product page
  kList,    // "列表": one category list of a shop
  kShop,    // "店铺": a whole shop
};

// The mode's own text ("单品", "列表", "店铺"; empty when unset), GBK.
std::string ModeText(CollectionMode mode);

class CollectionInput {
 public:
  virtual ~CollectionInput() = default;
  virtual CollectionMode Mode() const = 0;
  // The address box text exactly as typed, GBK.
  virtual std::string AddressText() const = 0;
};

// An input with fixed values (command line, tests).
class FixedCollectionInput : public CollectionInput {
 public:
  FixedCollectionInput(CollectionMode mode, std::string address)
      : mode_(mode), address_(std::move(address)) {}
  CollectionMode Mode() const override { return mode_; }
  std::string AddressText() const override { return address_; }

 private:
  CollectionMode mode_;
  std::string address_;
};

// Fetches one address; the body as bytes, empty on any failure or once `stop` is requested. The
// collector's default goes through the program's network client with WebFetch.
using PageFetcher = std::function<std::string(const std::string& address, std::stop_token stop)>;
// The same with the whole outcome, for the first page of an address: whether it could be read
// at all.
using PageResultFetcher =
    std::function<net::FetchResult(const std::string& address, std::stop_token stop)>;

}  // namespace collect
