#pragma once
// One of the five workers of a run: takes the next product, fetches its detail with a signed
// offer.get request (moving on to the next credential while the gateway answers with an error),
// reads the fields the package needs, hands description and pictures to the picture steps and adds
// the finished package line. Every step is reported in the OperationLog.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "doc/XmlTree.h"
#include "platform_api/CredentialPool.h"
#include "run/PackageFormat.h"
#include "run/PackageRules.h"
#include "run/RunContext.h"
#include "run/RunJournal.h"
#include "run/RunState.h"

namespace run {

struct WorkerEnvironment {
  RunState* state = nullptr;
  const platform_api::CredentialPool* pool = nullptr;  // at least one entry
  std::string openApiHost;
  FetchFunction fetchOffer;  // net::WebFetchResult in a real run, with the run's stop
  RunContext context;
  // Called once the worker has left its item loop, with the last item number it handled (0 when
  // none).
  std::function<void(int workerNumber, int lastItemNumber)> finished;
  // The price and title rules of the run; null: none.
  std::shared_ptr<const PackageRules> rules;
  // Called for every product the worker went through to its end (with or without a line), after
  // its line was added; the record's files are relative to the package's folder. May be empty.
  std::function<void(const JournalRecord& record)> productFinished;
};

// The thread routine; workerNumber is 1 to 5.
void RunWorker(int workerNumber, const WorkerEnvironment& environment);

// The title as it goes into the package: "&amp;" and "*", "|", "<", ">", "?" become spaces,
// "amp;" disappears and "&apos;" becomes "'".
std::string CleanSubject(std::string_view title);

// The quantity at which a price range starts: the text before its first "-", else the text after
// its last "≥" (GBK).
std::string PriceRangeStart(std::string_view range);

// Reads the basic fields of the loaded answer into the record: title, amounts and, for the
// Business Assistant package, features, price ranges, SKUs, SKU pictures and the category,
// shipping and validity fields; for the Taobao Assistant package the retail price. The repeated
// elements are consumed from the document as they are read.
void ReadBasicFields(doc::XmlTree& document, PackageFormat kind, ProductRecord& record);

// Changes one price text of the answer on its way into the record (the price rule).
using PriceTransform = std::function<std::string(const std::string& price)>;
// The same, with every price the package carries passed through `price`: the retail price, each
// price of the price ranges (and so the ranges attribute) and each SKU's price and retail price.
void ReadBasicFields(doc::XmlTree& document, PackageFormat kind, ProductRecord& record,
                     const PriceTransform& price);

}  // namespace run
