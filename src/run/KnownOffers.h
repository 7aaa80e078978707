#pragma once
// The offer IDs already collected, read from item list files and from packages of either kind, so
// that collecting a shop again can leave them out. A file's kind is told by its first bytes: the
// Business Assistant package starts with the UTF-16LE byte-order mark, the Taobao Assistant
// package with "version 1.00"; anything else is read as an item list file.

#include <string>
#include <unordered_set>

namespace run {

struct KnownOffersResult {
  bool ok = false;
  std::size_t ids = 0;  // IDs the file gave (some may have been known already)
  std::string message;  // GBK, when not ok: the file and why it could not be used
};

// Adds the offer IDs of the file (UTF-8 path) to `ids`. Not ok when the file cannot be read, or
// holds text of which not one line is a product; an empty file gives no ID and is ok.
KnownOffersResult ReadKnownOfferIds(const std::string& path, std::unordered_set<std::string>& ids);

}  // namespace run
