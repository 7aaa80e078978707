#include "cli/CollectCommand.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "base/CodePage.h"
#include "base/FileWrite.h"
#include "base/Files.h"
#include "base/SerialQueue.h"
#include "base/Time.h"
#include "cli/Output.h"
#include "collect/AddToList.h"
#include "collect/CollectionInput.h"
#include "items/ItemList.h"
#include "items/ListFile.h"
#include "net/Client.h"
#include "run/KnownOffers.h"

namespace cli {
namespace {

bool ModeOf(const std::string& text, collect::CollectionMode& mode) {
  if (text == "single") {
    mode = collect::CollectionMode::kSingle;
  } else if (text == "list") {
    mode = collect::CollectionMode::kList;
  } else if (text == "shop") {
    mode = collect::CollectionMode::kShop;
  } else {
    return false;
  }
  return true;
}

// One log line on stdout: the time and the message in UTF-8, ending in "\n".
void PrintLogLine(const std::string& line) {
  const std::string utf8 = LogLineText(line);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

// Prints the collector's lines as they arrive.
class ConsoleCollectObserver : public collect::CollectObserver {
 public:
  void OnLogLine(const std::string& line) override { PrintLogLine(line); }
  void OnScanEnded(const collect::ScanEnd& end) override { unreachable = end.unreachable; }

  std::string unreachable;  // GBK; empty when the address could be read
};

}  // namespace

int RunCollect(const CollectArgs& args) {
  collect::CollectionMode mode;
  if (!ModeOf(args.mode, mode)) {
    std::fprintf(stderr, "collect: unknown mode \"%s\" (single, list or shop)\n",
                 args.mode.c_str());
    return 2;
  }
  if (args.address.empty()) {
    std::fprintf(stderr, "collect: --address is required\n");
    return 2;
  }
  if (args.listFile.empty()) {
    std::fprintf(stderr, "collect: --list is required\n");
    return 2;
  }

  // The products to leave out, read before anything is touched: a file that cannot be read ends
  // the command here.
  std::shared_ptr<std::unordered_set<std::string>> known;
  if (!args.knownFiles.empty()) {
    known = std::make_shared<std::unordered_set<std::string>>();
    for (const std::string& file : args.knownFiles) {
      const run::KnownOffersResult read = run::ReadKnownOfferIds(file, *known);
      if (!read.ok) {
        PrintError(read.message);
        PrintError(base::Gbk("没有采集，宝贝列表文件保持原样。"));
        return 1;
      }
    }
  }

  items::ItemList list;
  // The list is written back whole at the end; a place that cannot take it (a folder, a device, a
  // FIFO) is refused before anything is read or collected.
  if (const int error = base::CheckReplaceable(args.listFile); error != 0) {
    items::ListFileResult refused;
    refused.status = items::ListFileStatus::kCannotWrite;
    refused.systemError = std::strerror(error);
    PrintError(items::ExportMessage(refused, args.listFile));
    return 1;
  }
  if (base::PathExists(args.listFile)) {
    // A list file that exists but cannot be read, or of which not one line is a row, is never
    // replaced: nothing is collected and the file stays as it is.
    const items::ListFileResult imported = items::ImportList(list, args.listFile);
    if (!imported.ok()) {
      PrintError(items::ImportMessage(imported, args.listFile));
      if (imported.status == items::ListFileStatus::kNoRows) {
        PrintError(base::Gbk("文件保持原样，没有采集。"));
      }
      return 1;
    }
    // Lines that are not rows are not written back; the user is told how many.
    if (const std::string skipped = items::SkippedLinesMessage(imported, args.listFile);
        !skipped.empty()) {
      PrintError(skipped);
    }
  }

  if (!args.firstLogLine.empty()) PrintLogLine(base::DateTimeTextNow() + args.firstLogLine);
  std::string unreachable;
  {
    net::Client client;
    client.SetTimeoutSeconds(args.timeoutSeconds);
    client.SetCaFile(args.caFile);
    ConsoleCollectObserver observer;
    base::SerialQueue events;  // prints each line as it comes, off the collector's threads
    collect::Collector collector(list, args.addresses, client, &observer,
                                 [&events](base::Task task) { events.Post(std::move(task)); });
    if (known) collector.SetKnownOffers(known);
    const collect::FixedCollectionInput input(mode, base::Utf8ToGbk(args.address));
    collector.AddToList(input).Wait();
    events.Flush();
    unreachable = observer.unreachable;
  }
  if (!unreachable.empty()) {
    // Nothing could be collected: the list file stays as it was.
    PrintError(base::Gbk("无法打开地址，没有采集：") + unreachable);
    return 1;
  }

  const items::ListFileResult exported = items::ExportList(list, args.listFile);
  if (exported.status == items::ListFileStatus::kCannotWrite) {
    PrintError(items::ExportMessage(exported, args.listFile));
    return 1;
  }
  return 0;
}

}  // namespace cli
