#pragma once
// Descriptions and pictures of one product: the description cleaned so that it can stand inside a
// quoted package field, its pictures downloaded into a folder per title when the user asks for it,
// and the main pictures saved beside the package with the package's picture column built from
// their names.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "doc/RegexMatcher.h"
#include "doc/XmlTree.h"
#include "run/PackageFormat.h"
#include "run/RunContext.h"

namespace run {

// The patterns that find the picture addresses of a description (group 1: the address after
// "http://"), tried in this order, and the one that finds its Chinese characters.
inline constexpr std::array<std::string_view, 2> kDescriptionPicturePatterns = {
    "<IMG .*?\"http://(.*?)\".*?>",
    "background=\"\"http://(.*?)\"\"",
};
inline constexpr std::string_view kChineseCharacterPattern = "([\\u4e00-\\u9fa5])";

// Entities and line breaks resolved, ASCII commas made full-width and every double quote doubled.
std::string CleanDescription(std::string_view text);

// The kind of a picture from its first 10 bytes ("jpg", "png", ...); unknown data gives the first
// 10 hexadecimal digits followed by ".JPG" (just ".JPG" for empty bytes).
std::string PictureKind(std::string_view bytes);

// The description-picture folder name of a title: every "/", "\\", ".", "%", " " and ":" removed
// (GBK; double-byte characters are kept whole).
std::string DescriptionFolderName(std::string_view subject);

// The description-picture folder as it is made on disk (GBK): zero bytes and bytes that are no
// GBK character left out, and a name longer than a file name may be (255 bytes in UTF-8) cut at a
// character boundary and followed by "-" and the first 8 digits of the MD5 digest of the whole
// name, so that two long titles with the same beginning still get folders of their own.
// On Windows the name also follows WindowsFolderName.
std::string DescriptionFolderOnDisk(std::string_view folderName);

// A folder name Windows takes (GBK): the characters it refuses in names (< > : " / \ | ? * and
// control characters) left out, dots and spaces at the end left out, and when anything was left
// out, or the name is a device name such as "CON" or "COM1", "-" and the first 8 digits of the MD5
// digest of `original` follow (before the first "."), so that the folder stays apart from those of
// other titles and is the same in every run. A name with none of these stays as it is.
std::string WindowsFolderName(std::string_view name, std::string_view original);

// The folder name the system takes: WindowsFolderName on Windows, the name as it stands on Linux.
std::string SystemFolderName(std::string_view name, std::string_view original);

// The file name of a description picture without its kind: characters 9 to 24 of the MD5 digest
// of the address as captured from the description.
std::string DescriptionPictureShortName(std::string_view capturedAddress);

// The address as downloaded outside the Taobao-only mode: "amp;" removed and every Chinese
// character (U+4E00..U+9FA5) written as its GBK bytes in "%XX" form.
std::string DescriptionPictureAddress(std::string_view capturedAddress,
                                      doc::RegexMatcher& cjkMatcher);

// Downloads the pictures the record's description points to and rewrites their references, as the
// settings ask (Taobao-only mode, failure policy). A reference changes only once its picture is
// written; one that cannot be written keeps its remote address and gets a log line ending in
// " 图片写入失败 " and the file's path. False when a stop was requested.
bool LocalizeDescriptionPictures(ProductRecord& record, doc::RegexMatcher& pictureMatcher,
                                 doc::RegexMatcher& cjkMatcher, int workerNumber, int itemNumber,
                                 const RunContext& context);

// Names of the main pictures of one run. A name is the MD5 digest of the time in milliseconds,
// the title and the product ID; two pictures named within the same millisecond would collide, so
// a name already given out in this run, or whose file already exists, moves the time value on by
// one millisecond until the name is free. Safe to use from every worker at once.
class MainPictureNames {
 public:
  struct Stored {
    std::string name;
    std::string path;
    bool written = false;
  };
  // Writes a main picture into `folder` as a new file, under the first free name from `millis` on:
  // a file already there (left by an earlier run) is never written over. The name stays taken
  // when the write fails.
  Stored Write(const std::string& folder, std::string_view extension, std::string_view subject,
               std::string_view offerId, std::int64_t millis, std::string_view bytes);
  // The first name from `millis` on that this run has not given out; it is given out now.
  std::string Next(std::string_view subject, std::string_view offerId, std::int64_t millis);
  void Clear();

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> taken_;
};

// ".tbi" for the Taobao Assistant package, ".ali" for the Business Assistant package.
std::string_view MainPictureExtension(PackageFormat kind);

// Saves every main picture of the loaded answer (consuming its imageList elements) and sets the
// record's imageList from the pictures written; one that cannot be written is left out of it and
// gets a log line ending in " 图片写入失败 " and the file's path. False when a stop was requested.
bool SaveMainPictures(ProductRecord& record, doc::XmlTree& document, int itemNumber,
                      PackageFormat kind, const RunContext& context);

}  // namespace run
