#include "run/KnownOffers.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "base/CodePage.h"
#include "base/Files.h"
#include "items/ListFile.h"
#include "run/PackageFormat.h"

namespace run {
namespace {

std::vector<std::string_view> SplitLines(std::string_view text, std::string_view end) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t at = text.find(end);
    lines.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + end.size());
  }
  return lines;
}

// The 数字ID of a Taobao Assistant line. The title may hold commas and stray quotes, but the last
// twelve columns never do: counted from the end they are the fixed columns after num_id, whose
// own "0" (本地ID) and "2" (宝贝分类) confirm the place.
std::string TaobaoOfferId(std::string_view line) {
  std::size_t commas[12];
  std::size_t found = 0;
  for (std::size_t i = line.size(); i-- > 0 && found < 12;) {
    if (line[i] == ',') commas[found++] = i;
  }
  if (found < 12) return {};
  // Field j counted from the end (from 1) lies between commas[j - 1] and commas[j - 2].
  auto field = [&](std::size_t j) {
    const std::size_t start = commas[j - 1] + 1;
    return line.substr(start, commas[j - 2] - start);
  };
  if (field(11) != "0" || field(10) != "2") return {};
  return std::string(field(12));
}

}  // namespace

KnownOffersResult ReadKnownOfferIds(const std::string& path, std::unordered_set<std::string>& ids) {
  KnownOffersResult result;
  const std::string shown = base::Utf8ToGbk(path);
  std::string bytes;
  if (const int error = base::ReadFileBytes(path, bytes); error != 0) {
    result.message = base::Gbk("已采集宝贝文件无法读取：") + shown + base::Gbk("（") +
                     base::Utf8ToGbk(std::strerror(error)) + base::Gbk("）");
    return result;
  }
  std::vector<std::string> found;
  std::size_t lines = 0;  // lines that should have named a product
  if (bytes.starts_with("\xFF\xFE")) {
    std::string_view body = std::string_view(bytes).substr(2);
    if (body.size() >= 2 && body.substr(body.size() - 2) == std::string_view("\0\0", 2)) {
      body.remove_suffix(2);
    }
    const std::string text = base::Utf16LeToGbk(body);
    // Three header lines end in a bare line feed; the product lines in "\r\n".
    std::string_view rest = text;
    for (int header = 0; header < 3 && !rest.empty(); ++header) {
      const std::size_t end = rest.find('\n');
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    for (std::string_view line : SplitLines(rest, "\r\n")) {
      if (line.empty()) continue;
      ++lines;
      const std::string_view id = line.substr(0, line.find('\t'));
      if (!id.empty() && id.size() < line.size()) found.emplace_back(id);
    }
  } else if (bytes.starts_with("version 1.00")) {
    std::vector<std::string_view> all = SplitLines(bytes, "\r\n");
    for (std::size_t i = 3; i < all.size(); ++i) {
      if (all[i].empty()) continue;
      ++lines;
      std::string id = TaobaoOfferId(all[i]);
      if (!id.empty()) found.push_back(std::move(id));
    }
  } else {
    std::size_t skipped = 0;
    std::size_t empty = 0;
    for (const items::ItemRow& row : items::RowsOfListFileText(bytes, &skipped, &empty)) {
      ++lines;
      if (!row.id.empty()) found.push_back(row.id);
    }
    lines += skipped - empty;
  }
  if (found.empty() && lines > 0) {
    result.message = base::Gbk("不是宝贝列表或数据包，读不出宝贝ID：") + shown;
    return result;
  }
  result.ok = true;
  result.ids = found.size();
  for (std::string& id : found) ids.insert(std::move(id));
  return result;
}

}  // namespace run
