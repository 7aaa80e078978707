#include "items/ItemList.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST(ItemListTest, ListenersHearEveryChangeUntilUnsubscribed) {
  ItemList list;
  int calls = 0;
  std::size_t countSeen = 0;
  const int token = list.Subscribe([&] {
    ++calls;
    countSeen = list.Count();  // the lock is not held while listeners run
  });
  list.Append(Named("a"));
  list.Append(Named("b"));
  list.RemoveAt(0);
  list.Assign({Named("c"), Named("d"), Named("e")});
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(countSeen, 3u);
  list.Unsubscribe(token);
  list.Clear();
  EXPECT_EQ(calls, 4);
}

// Five producers append while another thread deletes by name; every row that is left must still be
// one producer's complete row.
TEST(ItemListTest, ConcurrentAppendsAndDeletesKeepRowsWhole) {
  ItemList list;
  constexpr int kProducers = 5;
  constexpr int kRowsEach = 400;
  std::atomic<int> notifications{0};
  list.Subscribe([&] { notifications.fetch_add(1, std::memory_order_relaxed); });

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

  EXPECT_GE(notifications.load(), kProducers * kRowsEach);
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
