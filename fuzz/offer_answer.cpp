// A gateway answer through the whole item mapping: any bytes loaded the way a worker loads an
// offer.get answer, the basic fields read for both package kinds, the description cleaned, the
// main-picture list built (now and then by the real picture step, with downloads that come back
// empty), and the package line and file built. Checks that every line is one line ending in
// "\r\n" that carries the product ID, and that the file bytes start with the kind's header.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "doc/XmlTree.h"
#include "run/ItemWorker.h"
#include "run/PackageFormat.h"
#include "run/Pictures.h"
#include "run/RunContext.h"
#include "run/RunSettings.h"

namespace {

const std::string kOffer = "rsp/Responses/Response/Result/result/toReturn";
constexpr std::string_view kOfferId = "618033988749";

struct PictureFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quillark-fuzz-answer-" + std::to_string(getpid()));
  PictureFolder() { std::filesystem::create_directories(path); }
  ~PictureFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

// The picture column as the picture step builds it, without saving anything: one entry per
// imageList element, consumed from the document.
std::string PictureList(doc::XmlTree& document) {
  const std::string imageList = kOffer + "/imageList";
  std::string list;
  for (int x = 0; document.ChildCount(imageList) > 0; ++x) {
    list += "0123456789abcdef0123456789abcdef:1:" + std::to_string(x) + ":|;";
    if (!document.Remove(imageList)) break;
  }
  return list;
}

void CheckKind(doc::XmlTree document, run::PackageFormat kind, bool realPictureStep) {
  run::ProductRecord record;
  record.offerId = std::string(kOfferId);
  run::ReadBasicFields(document, kind, record);
  record.details = run::CleanDescription(document.Text(kOffer + "/details"));

  if (realPictureStep) {
    static const PictureFolder folder;
    static run::MainPictureNames names;
    const run::FixedRunSettings settings(kind);
    run::RunContext context;
    context.total = 1;
    context.target = {folder.path.string() + "/", "pkg"};
    context.settings = &settings;
    context.pictureNames = &names;
    context.log = [](const std::string&) {};
    context.checkPoint = [] { return true; };
    context.fetchPicture = [](const std::string&, std::stop_token) { return net::FetchResult(); };
    run::CreateFolder(context.target.PictureFolder());
    FUZZ_CHECK(run::SaveMainPictures(record, document, 1, kind, context));
    std::error_code error;
    std::filesystem::remove_all(context.target.PictureFolder(), error);
    names.Clear();
  } else {
    record.imageList = PictureList(document);
  }
  FUZZ_CHECK(document.ChildCount(kOffer + "/imageList") == 0);

  const std::string line = run::BuildPackageLine(record, kind);
  FUZZ_CHECK(line.ends_with("\r\n"));
  FUZZ_CHECK(line.find(kOfferId) != std::string::npos);
  FUZZ_CHECK(record.details.find("\r\n") == std::string::npos);
  const std::string file = run::PackageFileBytes(line, kind);
  const std::string header = run::PackageHeaderBytes(kind);
  FUZZ_CHECK(file.starts_with(header));
  if (kind == run::PackageFormat::BusinessAssistant) FUZZ_CHECK(file.size() % 2 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  doc::XmlTree document;
  document.Load(bytes, true, true);
  // The worker's test for a refused request, then the product itself.
  (void)document.Text("@1/msg");
  const bool realPictureStep = size > 0 && (data[size - 1] & 7) == 0;
  CheckKind(document, run::PackageFormat::TaobaoAssistant, realPictureStep);
  CheckKind(document, run::PackageFormat::BusinessAssistant, realPictureStep);
  return 0;
}
