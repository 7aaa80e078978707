// The presenter of the 采集 page over a real collector whose page fetch waits for the test: a
// collection counts as in progress until its end has come back (the connection settings are not
// applied meanwhile), and every report reaches the page as a signal on the GUI thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/bridge/GuiQueue.h"
#include "app/pages/CollectPresenter.h"
#include "collect/AddToList.h"
#include "net/Client.h"

namespace apptest {
namespace {

// Holds every page fetch until it is opened (or the collector stops); the fetch then finds no
// product page.
class Gate {
 public:
  std::string Fetch(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, stop, [this] { return open_; });
    return {};
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any opened_;
  bool open_ = false;
};

TEST(CollectPresenterTest, ACollectionIsBusyUntilItsEndArrivesOnTheGuiThread) {
  items::ItemList list;
  FakeDialogs dialogs;
  app::GuiQueue gui;
  net::Client client;
  Gate gate;
  app::CollectPresenter presenter(list, gui, dialogs);
  collect::Collector collector(
      list, net::Addresses(), client, &presenter, presenter.Executor(),
      [&gate](const std::string&, std::stop_token stop) { return gate.Fetch(stop); });
  const std::string address = "http://detail.localhost/offer/1.html";

  // Without a collector nothing starts.
  EXPECT_FALSE(presenter.CanCollect());
  EXPECT_FALSE(presenter.AddToList(collect::CollectionMode::kSingle, address, nullptr).Started());
  EXPECT_FALSE(presenter.Busy());

  // The thread each report arrives on.
  std::vector<QThread*> logThreads;
  std::vector<QThread*> endThreads;
  QObject::connect(&presenter, &app::CollectPresenter::logLine,
                   [&](const QString&) { logThreads.push_back(QThread::currentThread()); });
  QObject::connect(&presenter, &app::CollectPresenter::scanEnded, [&](bool stopped, qsizetype) {
    EXPECT_FALSE(stopped);
    endThreads.push_back(QThread::currentThread());
  });

  presenter.SetEngines(&collector, nullptr);
  const collect::ScanHandle scan =
      presenter.AddToList(collect::CollectionMode::kSingle, address, nullptr);
  ASSERT_TRUE(scan.Started());
  EXPECT_TRUE(presenter.Busy());
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return !endThreads.empty(); }));
  EXPECT_FALSE(presenter.Busy());
  EXPECT_TRUE(scan.Ended());

  // The failure line, then the end, both on the GUI thread.
  ASSERT_EQ(logThreads.size(), 1u);
  ASSERT_EQ(endThreads.size(), 1u);
  EXPECT_EQ(logThreads[0], QCoreApplication::instance()->thread());
  EXPECT_EQ(endThreads[0], QCoreApplication::instance()->thread());
}

}  // namespace
}  // namespace apptest
