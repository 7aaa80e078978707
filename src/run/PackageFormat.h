#pragma once
// The two import packages a run writes: a GBK CSV for Taobao Assistant 5.x (kind 5) and a
// UTF-16LE tab-separated file for the Business Assistant (kind 4). While a run is in progress
// every field-quoting double quote is held as "|*|" and replaced only when the file is written.

#include <string>
#include <string_view>

namespace run {

enum class PackageFormat : int {
  BusinessAssistant = 4,
  TaobaoAssistant = 5,
};

inline constexpr std::string_view kQuotePlaceholder = "|*|";

// The fields of one product as the packages need them; all GBK, entity references as received.
struct ProductRecord {
  std::string offerId;
  std::string subject;
  std::string amount;
  std::string productUnitWeight;
  std::string productFeatureList;  // kind 4
  std::string priceRanges;         // kind 4
  std::string skuArray;            // kind 4
  std::string skuPics;             // kind 4
  std::string amountOnSale;        // kind 4
  std::string postCategryId;       // kind 4
  std::string sendGoodsId;         // kind 4
  std::string freightTemplateId;   // kind 4
  std::string termOfferProcess;    // kind 4
  std::string retailPrice;         // kind 5
  std::string skuProps;            // kind 5, always ";"
  std::string details;
  std::string imageList;
};

// One package line (GBK, "|*|" placeholders, ending in "\r\n").
std::string BuildPackageLine(const ProductRecord& record, PackageFormat kind);

// The header of the file, as written to disk: 1086 bytes (kind 4, UTF-16LE with byte-order mark)
// or 1003 bytes (kind 5, GBK).
std::string PackageHeaderBytes(PackageFormat kind);

// The complete file content for the collected lines.
std::string PackageFileBytes(std::string_view packageText, PackageFormat kind);

// Writes the package to `path`, replacing the file. The bytes go to a temporary file beside the
// target that is then renamed over it, so a failed write never leaves a half package behind.
// Nothing is written through a symbolic link at `path` (false). `path` is in the file system's
// encoding (UTF-8). Returns false when the file could not be written.
bool WritePackageFile(std::string_view packageText, PackageFormat kind, const std::string& path);

}  // namespace run
