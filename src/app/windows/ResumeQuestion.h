#pragma once
// Before "生成数据包" starts a run: when the package has the journal of this very run left by a
// run that was stopped or cut off, the user chooses between "继续" (the finished products are
// kept) and "重新开始" (the journal and the package's picture folder are removed first).

#include <optional>
#include <string>

#include "items/ItemList.h"
#include "run/RunController.h"

namespace app {

class Dialogs;

// The journal mode for the start, or none when nothing is to start (the question was closed, or
// the earlier run's files could not be removed; the user was told).
std::optional<run::JournalMode> ChooseJournalMode(const run::RunController& controller,
                                                  const items::ItemList& list,
                                                  const std::string& savePath, Dialogs& dialogs);

}  // namespace app
