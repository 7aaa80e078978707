#include "items/ItemList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/CodePage.h"

namespace items {
namespace {

ItemRow Named(const std::string& name, const std::string& id = "1") {
  return ItemRow{name, "9.90", "http://example.test/" + id, id};
}

std::vector<std::string> Names(const ItemList& list) {
  std::vector<std::string> names;
  for (const ItemRow& row : list.Rows()) names.push_back(row.name);
  return names;
}

TEST(ItemListTest, AppendKeepsOrderAndDuplicates) {
  ItemList list;
  EXPECT_EQ(list.Append(Named("a", "1")), 0u);
  EXPECT_EQ(list.Append(Named("b", "2")), 1u);
  EXPECT_EQ(list.Append(Named("a", "1")), 2u);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "a"}));
  const ItemRow row = list.Row(1);
  EXPECT_EQ(row.name, "b");
  EXPECT_EQ(row.price, "9.90");
  EXPECT_EQ(row.address, "http://example.test/2");
  EXPECT_EQ(row.id, "2");
  EXPECT_EQ(list.Row(3).name, "");  // out of range: empty row
  EXPECT_FALSE(list.RemoveAt(3));
  EXPECT_TRUE(list.RemoveAt(0));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(ItemListTest, FindFirstByNameIgnoresAsciiCaseOnly) {
  ItemList list;
  list.Append(Named("Red Shoe"));
  list.Append(Named("red shoe"));
  // "丗" and "乫" share the lead byte and their trail bytes differ only in letter case (0x46 'F'
  // and 0x66 'f'), so a byte-wise case-blind compare would take one for the other.
  const std::string upper = base::Gbk("丗");
  const std::string lower = base::Gbk("乫");
  ASSERT_EQ(upper.size(), 2u);
  ASSERT_EQ(upper[0], lower[0]);
  ASSERT_EQ(upper[1] | 0x20, lower[1]);
  list.Append(Named(upper));

  EXPECT_EQ(list.FindFirstByName("RED SHOE"), 0);
  EXPECT_EQ(list.FindFirstByName("red shoe"), 0);
  EXPECT_EQ(list.FindFirstByName("red sho"), -1);
  EXPECT_EQ(list.FindFirstByName(upper), 2);
  EXPECT_EQ(list.FindFirstByName(lower), -1);
}

TEST(ItemListTest, DeleteGoesByNameFromTheTop) {
  ItemList list;
  list.Append(Named("x", "1"));
  list.Append(Named("Y", "2"));
  list.Append(Named("x", "3"));
  list.Append(Named("y", "4"));
  list.Append(Named("z", "5"));

  // The second "x" and the lower "y" are selected; the topmost rows with those names go instead.
  EXPECT_EQ(list.RemoveByNamesOf({3, 2}), 2u);
  std::vector<std::string> ids;
  for (const ItemRow& row : list.Rows()) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "4", "5"}));

  EXPECT_EQ(list.RemoveByNamesOf({7}), 0u);  // out of range selections are ignored
  EXPECT_EQ(list.Count(), 3u);
}

TEST(ItemListTest, RemoveRowsWithoutIdAndAssign) {
  ItemList list;
  list.Append(Named("a", ""));
  list.Append(Named("b", "2"));
  list.Append(Named("c", ""));
  EXPECT_EQ(list.RemoveRowsWithoutId(), 1u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b"}));
  list.Assign({Named("p"), Named("q")});
  EXPECT_EQ(Names(list), (std::vector<std::string>{"p", "q"}));
}

// Rows rebuilt from nothing but the change notifications, as a view would.
struct Mirror {
  std::vector<ItemRow> rows;
  int changes = 0;

  void Apply(const ListChange& change) {
    ++changes;
    switch (change.kind) {
      case ListChange::Kind::kInserted:
        ASSERT_LE(change.first, rows.size());
        ASSERT_EQ(change.rows.size(), change.count);
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(change.first), change.rows.begin(),
                    change.rows.end());
        break;
      case ListChange::Kind::kRemoved:
        ASSERT_LE(change.first + change.count, rows.size());
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(change.first),
                   rows.begin() + static_cast<std::ptrdiff_t>(change.first + change.count));
        break;
      case ListChange::Kind::kReset:
        rows = change.rows;
        break;
    }
  }
};

TEST(ItemListTest, ChangesSayWhatChangedSoAMirrorStaysEqual) {
  ItemList list;
  list.Append(Named("before"));
  Mirror mirror;
  const int token = list.Subscribe([&](const ListChange& change) { mirror.Apply(change); });
  // The subscription starts with the rows of the moment.
  EXPECT_EQ(mirror.rows, list.Rows());

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"append", [&] { list.Append(Named("a", "")); }},
      {"append block",
       [&] {
         list.AppendRows({Named("b"), Named("A"), Named("c")});
       }},
      {"remove at", [&] { list.RemoveAt(1); }},
      {"remove by names, duplicates",
       [&] {
         list.RemoveByNamesOf({2, 0, 2});
       }},
      {"append after removal",
       [&] {
         list.AppendRows({Named("d", ""), Named("e")});
       }},
      {"remove rows without id", [&] { list.RemoveRowsWithoutId(); }},
      {"assign",
       [&] {
         list.Assign({Named("p"), Named("q"), Named("r")});
       }},
      {"clear", [&] { list.Clear(); }},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(mirror.rows, list.Rows()) << step.what;
  }

  const int changes = mirror.changes;
  list.Unsubscribe(token);
  list.Append(Named("after"));
  EXPECT_EQ(mirror.changes, changes);
}

// Once Unsubscribe has returned the listener is never called again, even while other threads keep
// changing the list.
TEST(ItemListTest, NoCallAfterUnsubscribeReturns) {
  ItemList list;
  std::atomic<bool> unsubscribed{false};
  std::atomic<int> lateCalls{0};
  std::atomic<int> calls{0};
  const int token = list.Subscribe([&](const ListChange&) {
    calls.fetch_add(1);
    if (unsubscribed.load()) lateCalls.fetch_add(1);
  });
  std::atomic<bool> producing{true};
  std::vector<std::thread> producers;
  for (int t = 0; t < 3; ++t) {
    producers.emplace_back([&] {
      while (producing.load()) list.Append(Named("x"));
    });
  }
  while (calls.load() < 100) std::this_thread::yield();
  list.Unsubscribe(token);
  unsubscribed = true;
  for (int i = 0; i < 1000; ++i) list.Append(Named("y"));
  producing = false;
  for (std::thread& producer : producers) producer.join();
  EXPECT_EQ(lateCalls.load(), 0);
}

// Five producers append while another thread deletes by name; every row that is left must still be
// one producer's complete row.
TEST(ItemListTest, ConcurrentAppendsAndDeletesKeepRowsWhole) {
  ItemList list;
  constexpr int kProducers = 5;
  constexpr int kRowsEach = 400;
  Mirror mirror;
  list.Subscribe([&](const ListChange& change) { mirror.Apply(change); });

  std::atomic<bool> producing{true};
  std::thread deleter([&] {
    while (producing.load()) {
      list.RemoveByNamesOf({0, 2});
      list.RemoveAt(1);
      (void)list.FindFirstByName("t3-17");
      (void)list.Row(0);
    }
  });
  std::vector<std::thread> producers;
  for (int t = 0; t < kProducers; ++t) {
    producers.emplace_back([&list, t] {
      for (int i = 0; i < kRowsEach; ++i) {
        const std::string key = std::to_string(t) + "-" + std::to_string(i);
        list.Append(ItemRow{"t" + key, "p" + key, "a" + key, "i" + key});
      }
    });
  }
  for (std::thread& producer : producers) producer.join();
  producing = false;
  deleter.join();

  // Changes arrive in the order they were made, so the mirror ends equal to the list.
  EXPECT_EQ(mirror.rows, list.Rows());
  for (const ItemRow& row : list.Rows()) {
    const std::string key = row.name.substr(1);
    EXPECT_EQ(row.price, "p" + key);
    EXPECT_EQ(row.address, "a" + key);
    EXPECT_EQ(row.id, "i" + key);
  }
  // Rows of one producer stay in the order they were appended.
  std::vector<int> last(kProducers, -1);
  for (const ItemRow& row : list.Rows()) {
    const int t = std::stoi(row.name.substr(1));
    const int i = std::stoi(row.name.substr(row.name.find('-') + 1));
    EXPECT_GT(i, last[t]);
    last[t] = i;
  }
}

}  // namespace
}  // namespace items
