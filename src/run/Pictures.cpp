#include "run/Pictures.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>

#include "base/CodePage.h"
#include "base/FileNames.h"
#include "base/FileWrite.h"
#include "base/Files.h"
#include "base/Hash.h"
#include "base/Text.h"
#include "base/Time.h"

namespace run {
namespace {

constexpr std::string_view kOffer = "rsp/Responses/Response/Result/result/toReturn";

std::string Num(std::int64_t value) {
  return std::to_string(value);
}

std::string HexUpper(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

// Log texts, GBK.
struct Texts {
  std::string worker = base::Gbk(" 线程：");
  std::string downloading = base::Gbk("  正在下载第:");
  std::string descriptionPicture = base::Gbk(" 个宝贝 描述图片 ");
  std::string skipped = base::Gbk("  非淘宝空间图片 已跳过\r\n");
  std::string itemNo = base::Gbk("  第:");
  std::string removed = base::Gbk(" 个宝贝 描述图片 字节集为0 已经删除 ");
  std::string retrying = base::Gbk(" 个宝贝 描述图片 字节集为0 正在重新下载 ");
  std::string retryFailed = base::Gbk(" 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 ");
  std::string mainStart = base::Gbk("  开始下载 第：");
  std::string mainStartTail = base::Gbk("  个宝贝   宝贝主图数据！\r\n");
  std::string mainPicture = base::Gbk("  正在下载 第：");
  std::string mainPictureTail = base::Gbk("  张 宝贝主图数据... \r\n");
  std::string mainDone = base::Gbk("  下载完毕 第：");
  std::string mainItemNo = base::Gbk("  第：");
  std::string mainPictureOf = base::Gbk("  个宝贝 主图 ");
  std::string notWritten = base::Gbk(" 图片写入失败 ");
  std::string notDownloaded = base::Gbk(" 没有下载到图片，未保存：");
  std::string notPicture = base::Gbk("不是图片");
  std::string status = base::Gbk("HTTP 状态 ");
  std::string fullWidthComma = base::Gbk("，");
  std::string leftQuote = base::Gbk("“");
  std::string rightQuote = base::Gbk("”");
  std::string ellipsis = base::Gbk("…");
  std::string dash = base::Gbk("—");
};

const Texts& T() {
  static const Texts texts;
  return texts;
}

}  // namespace

bool LooksLikePicture(std::string_view bytes) {
  auto startsWith = [&](std::string_view head, std::size_t at = 0) {
    return bytes.size() >= at + head.size() && bytes.substr(at, head.size()) == head;
  };
  using namespace std::string_view_literals;
  return startsWith("\xFF\xD8\xFF"sv) || startsWith("\x89PNG\r\n\x1A\n"sv) ||
         startsWith("GIF87a"sv) || startsWith("GIF89a"sv) ||
         (startsWith("RIFF"sv) && startsWith("WEBP"sv, 8));
}

std::string PictureFailure(const net::FetchResult& result) {
  if (!result.Ok()) return net::FetchErrorText(result.error);
  // An answer without a status line (HTTP/0.9) has none to judge by: its bytes decide.
  if (result.status >= 400 || (result.status != 0 && result.status < 200)) {
    return T().status + std::to_string(result.status);
  }
  if (!LooksLikePicture(result.body)) return T().notPicture;
  return {};
}

std::string CleanDescription(std::string_view text) {
  const Texts& t = T();
  // None of the searched texts starts with a byte that can be the second half of a GBK
  // character, so plain byte replacement keeps the characters whole.
  std::string s = base::ReplaceAllGbk(text, "&quot;", "\"");
  s = base::ReplaceAllGbk(s, ",", t.fullWidthComma);
  s = base::ReplaceAllGbk(s, "&lt;", "<");
  s = base::ReplaceAllGbk(s, "&gt;", ">");
  s = base::ReplaceAllGbk(s, "&amp;nbsp;", " ");
  s = base::ReplaceAllGbk(s, "&amp;ldquo;", t.leftQuote);
  s = base::ReplaceAllGbk(s, "&amp;rdquo;", t.rightQuote);
  s = base::ReplaceAllGbk(s, "&amp;hellip;", t.ellipsis);
  s = base::ReplaceAllGbk(s, "&amp;mdash;", t.dash);
  s = base::ReplaceAllGbk(s, "\r\n", "");
  s = base::ReplaceAllGbk(s, "\n", "");
  return base::ReplaceAllGbk(s, "\"", "\"\"");
}

std::string PictureKind(std::string_view bytes) {
  const std::string hex = HexUpper(bytes.substr(0, 10));
  struct Kind {
    std::string_view prefix;
    std::string_view kind;
  };
  static constexpr std::array<Kind, 15> kKinds = {{
      {"FFD8", "jpg"},
      {"0000020000", "tga"},
      {"0000100000", "tga"},
      {"474946383961", "gif"},
      {"474946383761", "gif"},
      {"89504E47", "png"},
      {"424D", "bmp"},
      {"0A", "pcx"},
      {"4D4D", "tiff"},
      {"4949", "tiff"},
      {"0000010001002020", "ico"},
      {"00001001002020", "ico"},
      {"0000020001002020", "cur"},
      {"464F524D", "iff"},
      {"52494646", "ani"},
  }};
  for (const Kind& k : kKinds) {
    if (hex.starts_with(k.prefix)) return std::string(k.kind);
  }
  return hex.substr(0, 10) + ".JPG";
}

std::string DescriptionFolderName(std::string_view subject) {
  return base::RemoveAsciiCharacters(subject, "/\\.% :");
}

std::string DescriptionFolderOnDisk(std::string_view folderName) {
  // Longest file name the file systems in use take, in bytes of the file system's encoding.
  constexpr std::size_t kMaxNameBytes = 255;
  // Zero bytes and bytes that are no GBK character are left out: the file system refuses the one,
  // and the other would turn into "?" on disk while the description kept the byte.
  std::string name;
  for (std::size_t i = 0; i < folderName.size();) {
    const unsigned char c = static_cast<unsigned char>(folderName[i]);
    if (c < 0x80) {
      if (c != 0) name += static_cast<char>(c);
      ++i;
      continue;
    }
    auto readable = [](std::string_view character) {
      return base::GbkToUtf8(character).find('?') == std::string::npos;
    };
    if (base::IsGbkLeadByte(c) && i + 1 < folderName.size() && readable(folderName.substr(i, 2))) {
      name += folderName.substr(i, 2);
      i += 2;
    } else {
      if (readable(folderName.substr(i, 1))) name += static_cast<char>(c);
      ++i;
    }
  }
  name = SystemFolderName(name, folderName);
  if (base::GbkToUtf8(name).size() <= kMaxNameBytes) return name;
  const std::string tail = "-" + base::Md5Hex(folderName).substr(0, 8);
  const std::u32string characters = base::GbkToUtf32(name);
  std::size_t bytes = tail.size();
  std::size_t kept = 0;
  for (const char32_t c : characters) {
    const std::size_t size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (bytes + size > kMaxNameBytes) break;
    bytes += size;
    ++kept;
  }
  return base::Utf32ToGbk(characters.substr(0, kept)) + tail;
}

std::string WindowsFolderName(std::string_view name, std::string_view original) {
  std::string safe;
  bool changed = false;
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (base::IsGbkLeadByte(c) && i + 1 < name.size()) {
      safe += name.substr(i, 2);
      i += 2;
      continue;
    }
    if (base::IsForbiddenWindowsNameByte(c)) {
      changed = true;
    } else {
      safe += static_cast<char>(c);
    }
    ++i;
  }
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) {
    // A trail byte is never "." or " ", so this only takes single-byte characters.
    safe.pop_back();
    changed = true;
  }
  if (changed || base::IsReservedWindowsName(safe)) {
    // Before the first ".": "NUL.txt" would still name the device with anything after its dot.
    std::size_t at = 0;
    while (at < safe.size() && safe[at] != '.') {
      at +=
          base::IsGbkLeadByte(static_cast<unsigned char>(safe[at])) && at + 1 < safe.size() ? 2 : 1;
    }
    safe.insert(std::min(at, safe.size()), "-" + base::Md5Hex(original).substr(0, 8));
  }
  return safe;
}

std::string DescriptionPictureShortName(std::string_view capturedAddress) {
  return base::Md5Hex(capturedAddress).substr(8, 16);
}

std::string DescriptionPictureAddress(std::string_view capturedAddress,
                                      doc::RegexMatcher& cjkMatcher) {
  std::string address = base::ReplaceAllGbk(capturedAddress, "amp;", "");
  cjkMatcher.Create(kChineseCharacterPattern);
  const int count = cjkMatcher.Execute(address);
  for (int i = 1; i <= count; ++i) {
    const std::string character = cjkMatcher.SubMatch(i, 1);
    if (character.empty()) continue;
    std::string encoded;
    for (char byte : character) encoded += "%" + HexUpper(std::string_view(&byte, 1));
    address = base::ReplaceAllGbk(address, character, encoded);
  }
  return address;
}

bool LocalizeDescriptionPictures(ProductRecord& record, doc::RegexMatcher& pictureMatcher,
                                 doc::RegexMatcher& cjkMatcher, int workerNumber, int itemNumber,
                                 const RunContext& context) {
  const Texts& t = T();
  const std::string worker = t.worker + Num(workerNumber);
  const std::string itemOfTotal = Num(itemNumber) + "/" + Num(context.total);

  // One folder per cleaned title inside the main-picture folder; an empty name puts the pictures
  // into the main-picture folder itself. Worked out once, for the first pattern that matches.
  std::optional<std::string> onDisk;
  bool folderMade = false;  // made once per product, before its first picture
  for (const std::string_view pattern : kDescriptionPicturePatterns) {
    pictureMatcher.Create(pattern);
    const int count = pictureMatcher.Execute(record.details);
    if (count <= 0) continue;

    if (!onDisk) onDisk = DescriptionFolderOnDisk(DescriptionFolderName(record.subject));
    const std::string& folderName = *onDisk;
    std::string folder = context.target.PictureFolder();
    std::string referenceFolder = base::Utf8ToGbk(folder) + base::kPathSeparator;
    if (!folderName.empty()) {
      folder += base::kPathSeparator + base::GbkToUtf8(folderName);
      referenceFolder += folderName + base::kPathSeparator;
      if (!folderMade) folderMade = CreateFolder(folder);
    }

    for (int i = 1; i <= count; ++i) {
      if (!context.checkPoint()) return false;
      const std::string capture = pictureMatcher.SubMatch(i, 1);
      const std::string reference = "http://" + capture;
      const std::string progress =
          worker + t.downloading + itemOfTotal + t.descriptionPicture + Num(i) + "/" + Num(count);

      // Saves the picture and, once it is on disk, points the description at the saved file. A
      // picture that cannot be written (no folder, a full disk) keeps its remote reference.
      auto store = [&](const std::string& bytes) {
        const std::string fileName =
            DescriptionPictureShortName(capture) + "." + PictureKind(bytes);
        const std::string path = folder + base::kPathSeparator + fileName;
        // A product folder that could not be made (a link stands in its place, say) takes no file.
        if ((!folderName.empty() && !folderMade) || !WriteFileBytes(path, bytes)) {
          context.log(worker + t.itemNo + itemOfTotal + t.descriptionPicture + Num(i) + "/" +
                      Num(count) + t.notWritten + base::Utf8ToGbk(path) + "\r\n");
          return;
        }
        context.PictureWritten(path);
        record.details = base::ReplaceAllGbkNoCase(
            record.details, reference,
            std::string(base::kFileUrlPrefix) + referenceFolder + fileName);
      };
      auto removeReference = [&] {
        record.details = base::ReplaceAllGbkNoCase(record.details, reference, "");
      };

      if (context.settings->TaobaoOnly()) {
        if (!base::ContainsGbk(capture, "taobao")) {
          context.log(progress + t.skipped);
          continue;
        }
        context.log(progress + "\r\n");
        const std::optional<std::string> bytes =
            context.FetchPicture("http://" + base::ReplaceAllGbk(capture, "amp;", ""));
        if (!bytes) return false;  // the download was cancelled, not empty
        // An empty download keeps the remote reference: pointing the description at an empty
        // local file would lose a picture that is still online.
        if (!bytes->empty()) store(*bytes);
        continue;
      }

      context.log(progress + "\r\n");
      // A reference that is just "http://" would stand for every address of the description:
      // replacing or removing it would strip them all. There is nothing to download, so the text
      // stays as it is.
      if (capture.empty()) continue;
      std::optional<std::string> bytes =
          context.FetchPicture("http://" + DescriptionPictureAddress(capture, cjkMatcher));
      if (!bytes) return false;
      if (!bytes->empty()) {
        store(*bytes);
        continue;
      }
      const std::string lineHead = worker + t.itemNo + itemOfTotal;
      const std::string lineTail = Num(i) + "/" + Num(count) + "\r\n";
      switch (context.settings->FailurePolicy()) {
        case PictureFailurePolicy::Remove:
          removeReference();
          context.log(lineHead + t.removed + lineTail);
          break;
        case PictureFailurePolicy::RetryThenRemove:
          context.log(lineHead + t.retrying + lineTail);
          if (!context.checkPoint()) return false;
          bytes = context.FetchPicture("http://" + DescriptionPictureAddress(capture, cjkMatcher));
          if (!bytes) return false;
          if (!bytes->empty()) {
            store(*bytes);
          } else {
            removeReference();
            context.log(lineHead + t.retryFailed + lineTail);
          }
          break;
        default:  // keep the remote reference
          break;
      }
    }
  }
  return true;
}

std::string MainPictureNames::Next(std::string_view subject, std::string_view offerId,
                                   std::int64_t millis) {
  std::lock_guard lock(mutex_);
  for (;; ++millis) {
    std::string name = base::Md5Hex(Num(millis) + std::string(subject) + std::string(offerId));
    if (taken_.insert(name).second) return name;
  }
}

MainPictureNames::Stored MainPictureNames::Write(const std::string& folder,
                                                 std::string_view extension,
                                                 std::string_view subject, std::string_view offerId,
                                                 std::int64_t millis, std::string_view bytes) {
  for (;;) {
    Stored stored;
    stored.name = Next(subject, offerId, millis);
    stored.path = folder + base::kPathSeparator + stored.name + std::string(extension);
    // Creating the file is the look whether the name is free.
    const int error = base::WriteNewFile(stored.path, bytes);
    if (error == EEXIST) continue;
    stored.written = error == 0;
    return stored;
  }
}

void MainPictureNames::Clear() {
  std::lock_guard lock(mutex_);
  taken_.clear();
}

std::string_view MainPictureExtension(PackageFormat kind) {
  return kind == PackageFormat::BusinessAssistant ? ".ali" : ".tbi";
}

bool SaveMainPictures(ProductRecord& record, doc::XmlTree& document, int itemNumber,
                      PackageFormat kind, const RunContext& context) {
  const Texts& t = T();
  static const std::string kImageList = std::string(kOffer) + "/imageList";
  static const std::string kImageUri = kImageList + "/originalImageURI";
  const std::string itemOfTotal = Num(itemNumber) + "/" + Num(context.total);
  const std::string folder = context.target.PictureFolder();
  const std::string_view extension = MainPictureExtension(kind);

  context.log(t.mainStart + itemOfTotal + t.mainStartTail);
  std::string list;
  int listed = 0;
  for (int x = 1; document.ChildCount(kImageList) > 0; ++x) {
    if (!context.checkPoint()) return false;
    context.log(t.mainPicture + Num(x) + t.mainPictureTail);
    // The name's time is the download's start.
    const std::int64_t millis = base::UnixMillisNow();
    std::string failure;
    const std::optional<std::string> bytes =
        context.FetchPicture(document.Text(kImageUri), &failure);
    if (!bytes) return false;
    // Only a picture that is on disk enters the list: a download that gave none (an error page, a
    // broken connection) is no file; positions count the pictures listed.
    if (!failure.empty()) {
      context.log(t.mainItemNo + itemOfTotal + t.mainPictureOf + Num(x) + t.notDownloaded +
                  failure + "\r\n");
      if (!document.Remove(kImageList)) break;
      continue;
    }
    const MainPictureNames::Stored stored = context.pictureNames->Write(
        folder, extension, record.subject, record.offerId, millis, *bytes);
    if (stored.written) {
      list += stored.name + ":1:" + Num(listed++) + ":|;";
      context.PictureWritten(stored.path);
    } else {
      context.log(t.mainItemNo + itemOfTotal + t.mainPictureOf + Num(x) + t.notWritten +
                  base::Utf8ToGbk(stored.path) + "\r\n");
    }
    if (!document.Remove(kImageList)) break;
  }
  context.log(t.mainDone + itemOfTotal + t.mainStartTail);
  record.imageList = list;
  return true;
}

}  // namespace run
