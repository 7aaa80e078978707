/*
 * Exercises XmlNodeStore, a flat table of numbered node records that Load builds from text.
 * Indices are handed out in the order elements close, so the root comes last, and index 0 is
 * accepted wherever the root is meant. Each record holds its parent and child indices, and
 * positional paths made of "@n" steps map to and from indices. Removing a node invalidates its
 * subtree and queues those indices for AddNode to reuse. The static helpers for attribute text,
 * CDATA placeholders, quote-aware splitting, closing names and encoding conversion are tested
 * alongside ParseTag.
 */
#include "doc/XmlNodeStore.h"

#include <gtest/gtest.h>

#include "base/CodePage.h"

namespace doc {
namespace {

// Each name is followed by a comma, so three nodes give "b,a,c," and an empty list gives "".
std::string Names(const XmlNodeStore& store, const std::vector<std::int32_t>& indices) {
  std::string names;
  for (std::int32_t index : indices) names += store.NameOf(index) + ",";
  return names;
}

TEST(XmlNodeStore, NodesStandInClosingOrderWithTheRootLast) {
  XmlNodeStore store;
  // b closes first and gets 1, then a gets 2, c gets 3 and r gets 4.
  ASSERT_TRUE(store.Load("<r><a><b/></a><c></c></r>"));
  ASSERT_EQ(store.NodeCount(), 4);
  EXPECT_EQ(Names(store, {1, 2, 3, 4}), "b,a,c,r,");
  EXPECT_EQ(store.Root(), 4);
  XmlNode node;
  ASSERT_TRUE(store.CopyNode(2, node));
  EXPECT_EQ(node.index, 2);
  EXPECT_EQ(node.parent, 4);
  EXPECT_EQ(node.children, std::vector<std::int32_t>{1});
  // Index 0 gives the root record itself, with parent 0 and children a and c.
  ASSERT_TRUE(store.CopyNode(0, node));  // 0 stands for the root
  EXPECT_EQ(node.name, "r");
  EXPECT_EQ(node.parent, 0);
  EXPECT_EQ(node.children, (std::vector<std::int32_t>{2, 3}));
}

TEST(XmlNodeStore, StatesAndPositionalPaths) {
  XmlNodeStore store;
  ASSERT_TRUE(store.Load("<r><a><b/></a><c></c></r>"));
  struct Case {
    std::int32_t index;
    int state;
    std::string path;
  };
  // Each "@n" step is a 1-based position among siblings, so "@1/@2" is c, the root's second child.
  // Index 5 lies past the four records, and -1 is invalid.
  const Case cases[] = {
      {0, XmlNodeStore::kRoot, "@1"},           {4, XmlNodeStore::kRoot, "@1"},
      {1, XmlNodeStore::kOrdinary, "@1/@1/@1"}, {2, XmlNodeStore::kOrdinary, "@1/@1"},
      {3, XmlNodeStore::kOrdinary, "@1/@2"},    {5, XmlNodeStore::kInvalid, ""},
      {-1, XmlNodeStore::kInvalid, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.State(c.index), c.state) << c.index;
    EXPECT_EQ(store.PathOfIndex(c.index), c.path) << c.index;
    if (!c.path.empty()) {
      std::int32_t resolved = store.IndexOfPath(c.path);
      // IndexOfPath gives the root's real index 4 for "@1", never 0.
      EXPECT_EQ(resolved, c.index == 0 ? store.Root() : c.index) << c.path;
    }
  }
  XmlNodeStore empty;
  // An empty store has no root, so even index 0 is invalid.
  EXPECT_EQ(empty.State(0), XmlNodeStore::kInvalid);
  EXPECT_EQ(empty.PathOfIndex(0), "");
  EXPECT_EQ(empty.NameOf(0), "");
}

TEST(XmlNodeStore, RemovedIndicesAreReusedFirstComeFirstServed) {
  XmlNodeStore store;
  ASSERT_TRUE(store.Load("<r><a><b/></a><c></c></r>"));
  EXPECT_EQ(store.RemoveNode(2), XmlNodeStore::kOrdinary);
  // Removing a frees its own index first and then its child b's. c becomes the root's first child,
  // so its path is "@1/@1".
  EXPECT_EQ(store.FreeIndices(), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(store.State(1), XmlNodeStore::kInvalid);
  EXPECT_EQ(store.State(2), XmlNodeStore::kInvalid);
  EXPECT_EQ(store.PathOfIndex(3), "@1/@1");
  EXPECT_EQ(store.NodeCount(), 4);  // removed records stay
  // A second removal of 2 is refused as invalid, and removing the root is refused with kRoot.
  EXPECT_EQ(store.RemoveNode(2), XmlNodeStore::kInvalid);
  EXPECT_EQ(store.RemoveNode(0), XmlNodeStore::kRoot);
  EXPECT_EQ(store.State(4), XmlNodeStore::kRoot);

  // AddNode takes indices from the front of the free list: 2 under the root, then 1 under 2. Once
  // the list is empty it takes 5. A parent that does not exist gives -1.
  EXPECT_EQ(store.AddNode(0), 2);
  EXPECT_EQ(store.AddNode(2), 1);
  EXPECT_EQ(store.AddNode(0), 5);
  EXPECT_EQ(store.AddNode(7), -1);
  XmlNode reused;
  ASSERT_TRUE(store.CopyNode(2, reused));
  EXPECT_TRUE(reused.name.empty());  // the old record was cleared
  EXPECT_EQ(reused.children, std::vector<std::int32_t>{1});
  EXPECT_EQ(store.PathOfIndex(1), "@1/@2/@1");
  // New children go after the existing ones, so under the root the order is c, 2, 5.
  EXPECT_EQ(store.PathOfIndex(5), "@1/@3");
  EXPECT_TRUE(store.FreeIndices().empty());
}

TEST(XmlNodeStore, SetNodeChangesFieldsAndMovesAmongSiblings) {
  XmlNodeStore store;
  ASSERT_TRUE(store.Load("<r><a/><b/><c/></r>"));
  std::string name = "x";
  // The last argument moves the node among its siblings by swapping it with the one that many
  // places away. Moving index 1 by 2 swaps a, renamed x here, with c. Fields passed as null stay
  // as they were.
  EXPECT_TRUE(store.SetNode(1, &name, nullptr, nullptr, 2));  // a swaps with c
  EXPECT_EQ(Names(store, store.NodeAtIndex(0)->children), "c,b,x,");
  // No sibling lies one place after the last child, yet SetNode still returns true and nothing
  // moves.
  EXPECT_TRUE(store.SetNode(1, nullptr, nullptr, nullptr, 1));  // no place further on
  EXPECT_TRUE(store.SetNode(1, nullptr, nullptr, nullptr, -1));
  EXPECT_EQ(Names(store, store.NodeAtIndex(0)->children), "c,x,b,");
  EXPECT_FALSE(store.SetNode(9, &name));
  std::vector<XmlAttribute> attributes = {{"k", "v"}};
  EXPECT_TRUE(store.SetNode(0, nullptr, nullptr, &attributes));
  // ToText adds a gb2312 declaration and writes every empty element as an open and close pair.
  EXPECT_EQ(store.ToText(),
            "<?xml version=\"1.0\" encoding=\"gb2312\"?><r k=\"v\"><c></c><x></x><b></b></r>");
}

TEST(XmlNodeStore, AddNodeWithoutParentStartsANewDocument) {
  XmlNodeStore store;
  ASSERT_TRUE(store.Load("<r><a/></r>"));
  // AddNode with no parent discards the loaded records and starts over: one record, which is the
  // root.
  EXPECT_EQ(store.AddNode(), 1);
  EXPECT_EQ(store.NodeCount(), 1);
  EXPECT_EQ(store.Root(), 1);
  EXPECT_EQ(store.ToText(), "");  // the new root has no name yet
}

TEST(XmlNodeStore, EditAttributeText) {
  const std::vector<XmlAttribute> start = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
  struct Case {
    char operation;
    std::string text;
    std::string expected;  // the list afterwards, in text form
  };
  // '+' appends pairs; it skips a word without "=" and accepts an unquoted value and spaces around
  // "=". '-' removes every attribute with a listed name. '%' sets every attribute of a listed name
  // and ignores absent names. '<' replaces the list. '>' writes it with a space before each pair.
  const Case cases[] = {
      {'+', "c = \"4\" junk d=5", " a=\"1\" b=\"2\" a=\"3\" c=\"4\" d=\"5\""},
      {'-', "a", " b=\"2\""},
      {'-', "b x=1", " a=\"1\" a=\"3\""},
      {'%', "a=\"9\" z=\"0\"", " a=\"9\" b=\"2\" a=\"9\""},
      {'<', "x=\"1 2\" y=\"\"", " x=\"1 2\" y=\"\""},
      {'<', "", ""},
  };
  for (const Case& c : cases) {
    std::vector<XmlAttribute> attributes = start;
    std::string text = c.text;
    EXPECT_TRUE(XmlNodeStore::EditAttributeText(attributes, c.operation, text));
    std::string written;
    EXPECT_TRUE(XmlNodeStore::EditAttributeText(attributes, '>', written));
    EXPECT_EQ(written, c.expected) << c.operation << c.text;
  }
  std::vector<XmlAttribute> attributes = start;
  std::string text;
  // An unknown operation character makes EditAttributeText return false.
  EXPECT_FALSE(XmlNodeStore::EditAttributeText(attributes, '?', text));
}

TEST(XmlNodeStore, CdataSectionsAreCutOutAndNumbered) {
  XmlNodeStore store;
  std::string text = "<a><![CDATA[one]]></a><b><![CDATA[]]></b><c><![CDATA[open";
  // Each complete section becomes the marker followed by ",n." with n counted from 1, and its
  // content is stored. The unterminated third section is left in place, so the count is 2.
  EXPECT_EQ(store.ExtractCdata(text), 2);
  const std::string& marker = store.CdataMarker();
  ASSERT_EQ(marker.size(), 6u);
  EXPECT_EQ(marker[0], '@');
  EXPECT_EQ(text, "<a>" + marker + ",1.</a><b>" + marker + ",2.</b><c><![CDATA[open");
  EXPECT_EQ(store.CdataSections(), (std::vector<std::string>{"one", ""}));
  EXPECT_EQ(store.ResolveCdata(marker + ",1."), "one");
  // A placeholder surrounded by other text still resolves to the section's content, here the empty
  // second one.
  EXPECT_EQ(store.ResolveCdata(" x " + marker + ",2. y"), "");
  EXPECT_EQ(store.ResolveCdata(marker + ",3."), marker + ",3.");  // no such section
  EXPECT_EQ(store.ResolveCdata(marker + ",x."), marker + ",x.");
  EXPECT_EQ(store.ResolveCdata("plain"), "plain");
}

TEST(XmlNodeStore, MarkerDoesNotOccurInTheText) {
  std::string text;
  // The text is built to contain "@AAAAA" through "@ZZZZZ", so the generated marker must differ
  // from each of them.
  for (char c = 'A'; c <= 'Z'; ++c) text += std::string("@") + c + c + c + c + c + " ";
  for (int i = 0; i < 50; ++i) {
    std::string marker = XmlNodeStore::MakeMarker(text);
    ASSERT_EQ(marker.size(), 6u);
    EXPECT_EQ(text.find(marker), std::string::npos);
    for (std::size_t k = 1; k < marker.size(); ++k)
      EXPECT_TRUE(marker[k] >= 'A' && marker[k] <= 'Z');
  }
  // The second argument sets the letter count, so "@" plus 3 letters has length 4.
  EXPECT_EQ(XmlNodeStore::MakeMarker("", 3).size(), 4u);
}

TEST(XmlNodeStore, SplittingAndClosingNames) {
  std::vector<std::string> pieces;
  // By default a "<" inside double quotes does not split. With the last argument false, every "<"
  // splits.
  XmlNodeStore::SplitOutsideQuotes("a<b \"<\" c<d", '<', pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b \"<\" c", "d"}));
  XmlNodeStore::SplitOutsideQuotes("a<b \"<\" c<d", '<', pieces, false);
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b \"", "\" c", "d"}));
  // Empty input gives one empty piece, and each call replaces the vector's earlier contents.
  XmlNodeStore::SplitOutsideQuotes("", '<', pieces);
  EXPECT_EQ(pieces, std::vector<std::string>{""});
  EXPECT_EQ(XmlNodeStore::ClosingTagName("/ a >\r\n\t "), "a");
  // The ">" is dropped but what follows it is kept, so "/a>x" gives "ax".
  EXPECT_EQ(XmlNodeStore::ClosingTagName("/a>x"), "ax");
}

TEST(XmlNodeStore, ConvertEncodingReportsConversion) {
  struct Case {
    std::string text;
    bool force;
    bool converted;
  };
  // Without force, text converts only when it declares utf-8 in either case. With force, it
  // converts unless it declares gb2312. Text without a declaration therefore converts only when
  // forced.
  const Case cases[] = {
      {"<?xml encoding=\"utf-8\"?><a/>", false, true},
      {"<?xml encoding=\"UTF-8\"?><a/>", false, true},
      {"<?xml encoding=\"gb2312\"?><a/>", true, false},
      {"<?xml encoding=\"GBK\"?><a/>", false, false},
      {"<?xml encoding=\"GBK\"?><a/>", true, true},  // only gb2312 counts as already GBK
      {"<a>encoding</a>", false, false},
      {"<a>encoding</a>", true, true},
  };
  for (const Case& c : cases) {
    std::string bytes = c.text;
    EXPECT_EQ(XmlNodeStore::ConvertEncoding(bytes, c.force), c.converted) << c.text;
  }
  std::string utf8 = "<?xml encoding=\"utf-8\"?><a>中</a>";
  ASSERT_TRUE(XmlNodeStore::ConvertEncoding(utf8, false));
  // Only the body changes: 中 becomes GBK bytes and the declaration stays as written.
  EXPECT_EQ(utf8, "<?xml encoding=\"utf-8\"?><a>" + base::Gbk("中") + "</a>");
}

TEST(XmlNodeStore, ParseTagReadsNameAttributesAndText) {
  XmlNodeStore store;
  XmlNode node;
  std::string piece = "item id = \"7\"  title=\"a b\"/>tail";
  // The piece is the text that follows "<", and the third argument is the position of its ">".
  // Spaces around "=" are allowed. The text after ">" stays empty for this self-closing element.
  ASSERT_TRUE(store.ParseTag(piece, piece.size(), piece.rfind('>'), node, false));
  EXPECT_EQ(node.name, "item");
  ASSERT_EQ(node.attributes.size(), 2u);
  EXPECT_EQ(node.attributes[0].name, "id");
  EXPECT_EQ(node.attributes[0].value, "7");
  EXPECT_EQ(node.attributes[1].value, "a b");
  EXPECT_EQ(node.text, "");  // a self-closing element has no text
  piece = "p class=\"x\">text";
  ASSERT_TRUE(store.ParseTag(piece, piece.size(), piece.rfind('>'), node, true));
  EXPECT_EQ(node.text, "text");
  piece = "p class>text";
  // An attribute without "=" makes ParseTag fail.
  EXPECT_FALSE(store.ParseTag(piece, piece.size(), piece.rfind('>'), node, true));
}

}  // namespace
}  // namespace doc
