// Description and title cleaning on arbitrary GBK text: CleanDescription, CleanSubject,
// PriceRangeStart, the picture folder and file names, and the description-picture step itself
// with downloads that come back empty or with a picture. Checks that the cleaned texts hold none
// of the characters they must not, and that the picture step touches the description only as its
// settings say.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "base/Text.h"
#include "doc/RegexMatcher.h"
#include "run/ItemWorker.h"
#include "run/Pictures.h"
#include "run/RunContext.h"
#include "run/RunSettings.h"

namespace {

// Walks the text by characters (a GBK lead byte and the byte after it are one), calling
// onUnit(position, length).
template <class OnUnit>
void ForEachUnit(std::string_view text, OnUnit onUnit) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length =
        base::IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    onUnit(i, length);
    i += length;
  }
}

// Every run of double quotes standing as characters has an even length.
bool QuotesDoubled(std::string_view text) {
  std::size_t run = 0;
  bool even = true;
  ForEachUnit(text, [&](std::size_t at, std::size_t length) {
    if (length == 1 && text[at] == '"') {
      ++run;
      return;
    }
    even = even && run % 2 == 0;
    run = 0;
  });
  return even && run % 2 == 0;
}

bool HoldsAnyCharacter(std::string_view text, std::string_view characters) {
  bool found = false;
  ForEachUnit(text, [&](std::size_t at, std::size_t length) {
    found = found || (length == 1 && characters.find(text[at]) != std::string_view::npos);
  });
  return found;
}

// The folder the picture step writes into: one per process, removed at exit.
struct PictureFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("quillark-fuzz-pictures-" + std::to_string(getpid()));
  PictureFolder() { std::filesystem::create_directories(path); }
  ~PictureFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

// The non-empty captures of both picture patterns over the text.
int PictureCaptures(std::string_view details) {
  int captures = 0;
  for (std::string_view pattern : run::kDescriptionPicturePatterns) {
    doc::RegexMatcher matcher;
    matcher.Create(pattern);
    const int count = matcher.Execute(details);
    for (int i = 1; i <= count; ++i) captures += matcher.SubMatch(i, 1).empty() ? 0 : 1;
  }
  return captures;
}

void CheckPictureStep(std::string_view details, unsigned flags) {
  static const PictureFolder folder;
  const bool taobaoOnly = (flags & 1) != 0;
  const int policy = 1 + static_cast<int>((flags >> 1) % 3);
  const bool picturesArrive = (flags & 8) != 0;
  const run::FixedRunSettings settings(run::PackageFormat::TaobaoAssistant, true, taobaoOnly,
                                       policy);
  int fetches = 0;
  run::RunContext context;
  context.total = 1;
  context.target = {folder.path.string() + "/", "pkg"};
  context.settings = &settings;
  context.log = [](const std::string&) {};
  context.checkPoint = [] { return true; };
  context.fetchPicture = [&](const std::string&, std::stop_token) {
    ++fetches;
    net::FetchResult result;
    if (picturesArrive) {
      result.error = net::FetchError::kNone;
      result.body = "\xFF\xD8\xFF\xE0 picture";
    }
    return result;
  };
  run::ProductRecord record;
  record.subject = "t";
  record.details = std::string(details);
  doc::RegexMatcher pictureMatcher;
  doc::RegexMatcher cjkMatcher;
  FUZZ_CHECK(run::LocalizeDescriptionPictures(record, pictureMatcher, cjkMatcher, 1, 1, context));
  if (!picturesArrive && (taobaoOnly || policy == 1)) {
    // Nothing arrived and nothing is to be removed: the description stays as it was.
    FUZZ_CHECK(record.details == details);
    if (!taobaoOnly) FUZZ_CHECK(fetches == PictureCaptures(details));
  }
  if (picturesArrive) {
    std::error_code error;
    std::filesystem::remove_all(folder.path / "pkg", error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzsupport::Input input(data, size);
  const std::string_view text = input.Text();

  const std::string description = run::CleanDescription(text);
  FUZZ_CHECK(!base::ContainsGbk(description, ","));
  FUZZ_CHECK(!base::ContainsGbk(description, "\n"));
  FUZZ_CHECK(QuotesDoubled(description));

  const std::string subject = run::CleanSubject(text);
  FUZZ_CHECK(!HoldsAnyCharacter(subject, "*|<>?"));
  FUZZ_CHECK(subject.size() <= text.size());

  const std::string start = run::PriceRangeStart(text);
  FUZZ_CHECK(text.find(start) != std::string_view::npos);

  FUZZ_CHECK(!HoldsAnyCharacter(run::DescriptionFolderName(text), "/\\.% :"));
  const std::string shortName = run::DescriptionPictureShortName(text);
  FUZZ_CHECK(shortName.size() == 16 &&
             shortName.find_first_not_of("0123456789abcdef") == std::string::npos);
  const std::string kind = run::PictureKind(text);
  FUZZ_CHECK(!kind.empty());
  FUZZ_CHECK(!text.empty() || kind == ".JPG");

  CheckPictureStep(text, input.Byte(0));
  CheckPictureStep(description, input.Byte(1));
  return 0;
}
