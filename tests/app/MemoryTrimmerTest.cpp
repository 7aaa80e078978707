#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <functional>

#include "app/MemoryTrimmer.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Lets the event loop run until `done` holds or `limit` has passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  QDeadlineTimer deadline(limit);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(5);
  }
  return true;
}

TEST(MemoryTrimmerTest, TicksEveryThreeSecondsByDefault) {
  QWidget window;
  MemoryTrimmer trimmer(&window);
  EXPECT_EQ(trimmer.Period(), 3000ms);
}

TEST(MemoryTrimmerTest, StartsWhenTheWindowIsFirstShownAndKeepsTickingWhileHidden) {
  QWidget window;
  auto* trimmer = new MemoryTrimmer(&window, 10ms);
  QSignalSpy trims(trimmer, &MemoryTrimmer::trimmed);

  QTest::qWait(80);  // eight periods with the window never shown
  EXPECT_FALSE(trimmer->IsRunning());
  EXPECT_EQ(trimmer->Ticks(), 0);

  window.show();
  EXPECT_TRUE(trimmer->IsRunning());
  window.hide();
  const int atHide = trimmer->Ticks();
  EXPECT_TRUE(WaitUntil([&] { return trimmer->Ticks() >= atHide + 3; }))
      << "ticks while hidden: " << trimmer->Ticks() - atHide;
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(trims.count(), trimmer->Ticks());
  EXPECT_EQ(trims.last().at(0).toInt(), trims.count());

  // Showing and hiding the window again leaves the timer running.
  window.show();
  window.hide();
  EXPECT_TRUE(trimmer->IsRunning());
}

TEST(MemoryTrimmerTest, StartsAtOnceForAWindowAlreadyShown) {
  QWidget window;
  window.show();
  auto* trimmer = new MemoryTrimmer(&window, 10ms);
  EXPECT_TRUE(trimmer->IsRunning());
  window.hide();
  EXPECT_TRUE(WaitUntil([&] { return trimmer->Ticks() >= 2; }));
}

}  // namespace
}  // namespace app
