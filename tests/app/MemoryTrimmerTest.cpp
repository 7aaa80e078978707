/*
 * Checks a trimmer attached to a window: its default period is three seconds, it does not start
 * while the window has never been shown, and it starts at once if the window is already visible.
 * Once started, it keeps ticking and emitting trimmed with the running tick count, even while the
 * window is hidden or shown and hidden again.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "AppTestSupport.h"
#include "app/system/MemoryTrimmer.h"

namespace app {
namespace {

using namespace std::chrono_literals;

TEST(MemoryTrimmerTest, TicksEveryThreeSecondsByDefault) {
  QWidget window;
  MemoryTrimmer trimmer(&window);
  EXPECT_EQ(trimmer.Period(), 3000ms);
}

TEST(MemoryTrimmerTest, StartsWhenTheWindowIsFirstShownAndKeepsTickingWhileHidden) {
  QWidget window;
  // A 10 ms period lets three ticks arrive well within the five-second wait.
  auto* trimmer = new MemoryTrimmer(&window, 10ms);
  QSignalSpy trims(trimmer, &MemoryTrimmer::trimmed);

  // With the window never shown the timer is not even started, so it cannot tick.
  QCoreApplication::processEvents();
  EXPECT_FALSE(trimmer->IsRunning());
  EXPECT_EQ(trimmer->Ticks(), 0);

  window.show();
  EXPECT_TRUE(trimmer->IsRunning());
  window.hide();
  const int atHide = trimmer->Ticks();
  EXPECT_TRUE(apptest::WaitFor([&] { return trimmer->Ticks() >= atHide + 3; }, 5s))
      << "ticks while hidden: " << trimmer->Ticks() - atHide;
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(trims.count(), trimmer->Ticks());
  // The signal's first argument is the tick count, so the last emission equals the number of
  // emissions so far.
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
  EXPECT_TRUE(apptest::WaitFor([&] { return trimmer->Ticks() >= 2; }, 5s));
}

}  // namespace
}  // namespace app
