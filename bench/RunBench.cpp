// The work of a run: the per-product text steps on their own, and whole runs of the five workers
// against the offline sandbox.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "base/CodePage.h"
#include "doc/XmlTree.h"
#include "items/ItemList.h"
#include "platform_api/CredentialPool.h"
#include "run/ItemWorker.h"
#include "run/Pictures.h"
#include "run/RunController.h"
#include "sandbox/Catalogue.h"
#include "sandbox/Pages.h"
#ifdef QUILLARK_BENCH_SANDBOX
#include "support/SandboxProcess.h"
#endif

namespace {

const sandbox::Offer& RichOffer() {
  return *sandbox::TheCatalogue().FindOffer(sandbox::kOfferRichDescription);
}

void BM_CleanDescription(benchmark::State& state) {
  const std::string details =
      base::Utf8ToGbk(sandbox::DetailsAnswerText(RichOffer(), "127.0.0.1:8964"));
  for (auto _ : state) benchmark::DoNotOptimize(run::CleanDescription(details));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(details.size()));
}
BENCHMARK(BM_CleanDescription);

// Loading one offer.get answer and reading every field of the Business Assistant package.
void BM_ReadBasicFields(benchmark::State& state) {
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  const std::string answer =
      sandbox::OfferAnswer(*catalogue.FindOffer(sandbox::kOfferOddRanges), "127.0.0.1:8964");
  for (auto _ : state) {
    doc::XmlTree document;
    document.Load(answer, true, true);
    run::ProductRecord record;
    run::ReadBasicFields(document, run::PackageFormat::BusinessAssistant, record);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_ReadBasicFields);

#ifdef QUILLARK_BENCH_SANDBOX
class NoObserver : public run::RunObserver {
 public:
  void OnLogLine(const std::string&) override {}
  void OnButtonState(run::ButtonState) override {}
  void OnCompleted(const run::RunCompletion&) override {}
};

// A whole run of the first `range(0)` products of shop1, main pictures included; with
// range(1) = 1 the description pictures are downloaded as well.
void BM_WholeRun(benchmark::State& state) {
  testsupport::SandboxProcess sandbox;
  net::Client client;
  const platform_api::CredentialPool pool =
      platform_api::LoadCredentialPool(client, sandbox.BaseUrl());
  const run::FixedRunSettings settings(run::PackageFormat::TaobaoAssistant, state.range(1) == 1,
                                       false, 3);
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  const sandbox::Shop* shop = catalogue.FindShop("shop1.localhost");
  std::string folder = (std::filesystem::temp_directory_path() / "quillark-bench-XXXXXX").string();
  folder = mkdtemp(folder.data());

  NoObserver observer;
  for (auto _ : state) {
    items::ItemList list;
    for (int i = 0; i < state.range(0); ++i) {
      const sandbox::Offer& offer = catalogue.offers[shop->listing.offers[i]];
      list.Append({base::Utf8ToGbk(offer.listTitle), offer.listPrice, "", offer.offerId});
    }
    run::RunController controller(client, pool, settings,
                                  "127.0.0.1:" + std::to_string(sandbox.Port()), &observer,
                                  base::InlineExecutor());
    controller.StartRun(list, folder + "/pkg.csv");
    controller.WaitUntilIdle();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WholeRun)->Args({50, 0})->Args({50, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
