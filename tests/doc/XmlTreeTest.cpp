/*
 * Exercises XmlTree, a path-based interface over XmlNodeStore. Load converts UTF-8 input to GBK
 * where the declaration or a flag calls for it, then parses it. Paths are slash-separated steps
 * that select nodes by name, by 1-based position "@n" or by table index "@#n". Edits go through
 * the same paths, and ToText writes the document back under a gb2312 declaration. A failed Load
 * leaves an empty document. The robustness tests cover very deep nesting and randomly mutated
 * input.
 */
#include "doc/XmlTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "base/CodePage.h"

namespace doc {
namespace {

// ToText writes this declaration in front of every non-empty document.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";

// Loads the text and records a test failure, naming the text, when Load returns false. The tree is
// returned either way.
XmlTree Loaded(std::string_view text, bool convertFromUtf8 = true, bool splitOutsideQuotes = true) {
  XmlTree tree;
  EXPECT_TRUE(tree.Load(text, convertFromUtf8, splitOutsideQuotes)) << text;
  return tree;
}

// ---- Reading --------------------------------------------------------------------------------

TEST(XmlTreeLoad, EncodingDeclarationDecidesConversion) {
  const std::string utf8 = "中文";  // source literals are UTF-8
  const std::string gbk = base::Gbk("中文");
  struct Case {
    std::string declaration;
    std::string body;
    bool convertFromUtf8;
    std::string expected;
  };
  // A declared utf-8 converts even when the flag is false, and no declaration converts only when
  // the flag is true. gb2312 in any case, spacing or quote style is left alone. A byte-order mark
  // before the text does not stop conversion.
  const Case cases[] = {
      {"", utf8, true, gbk},                                             // no declaration
      {"", gbk, false, gbk},                                             // left alone
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", utf8, false, gbk},  // declared utf-8
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", utf8, true, gbk},
      {"<?xml version=\"1.0\" encoding=\"gb2312\"?>", gbk, true, gbk},  // declared GBK
      {"<?xml version=\"1.0\" ENCODING = \"GB2312\" ?>", gbk, true, gbk},
      {"<?xml version='1.0' encoding='gb2312'?>", gbk, true, gbk},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>", utf8, true, gbk},  // BOM
      {"\xEF\xBB\xBF", utf8, true, gbk},
  };
  for (const Case& c : cases) {
    XmlTree tree = Loaded(c.declaration + "<a>" + c.body + "</a>", c.convertFromUtf8);
    EXPECT_EQ(tree.Text("a"), c.expected) << c.declaration << " convert=" << c.convertFromUtf8;
  }
}

TEST(XmlTreeLoad, WhiteSpaceOnlyTextIsEmptyOtherTextIsKeptAsIs) {
  struct Case {
    std::string document;
    std::string expected;
  };
  // Text made only of spaces, tabs and line breaks becomes empty. Any other text keeps its outer
  // spaces, and entity references are not decoded.
  const Case cases[] = {
      {"<a>  </a>", ""},
      {"<a> \r\n\t </a>", ""},
      {"<a> x </a>", " x "},
      {"<a>&amp;lt;&amp;</a>", "&amp;lt;&amp;"},  // entity references stay as written
      {"<a>\r\n  <b>1</b>\r\n</a>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Loaded(c.document).Text("a"), c.expected) << c.document;
}

TEST(XmlTreeLoad, RemoveWalksRepeatedElements) {
  XmlTree tree = Loaded("<r><v>1</v><v>2</v></r>");
  EXPECT_EQ(tree.Text("r/v"), "1");
  // A name step selects the first element of that name. Removing it makes the second v the first.
  EXPECT_TRUE(tree.Remove("r/v"));
  EXPECT_EQ(tree.Text("r/v"), "2");
  EXPECT_EQ(tree.ChildCount("r"), 1);
  EXPECT_TRUE(tree.Remove("r/v"));
  EXPECT_EQ(tree.ChildCount("r"), 0);
  EXPECT_EQ(tree.Text("r/v"), "");
  EXPECT_FALSE(tree.Remove("r/v"));
}

TEST(XmlTreeLoad, ResponseGroupsAreWalkedByReadingAndRemovingTheFirst) {
  const std::string response =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rsp><Responses><Response><Result><result><toReturn>"
      "<subject>连衣裙 2024</subject>"
      "<imageList><originalImageURI>http://img/1.jpg</originalImageURI></imageList>"
      "<imageList><originalImageURI>http://img/2.jpg</originalImageURI></imageList>"
      "<skuPics><3216><蓝色>http://img/blue.jpg</蓝色></3216></skuPics>"
      "</toReturn></result></Result></Response></Responses></rsp>";
  XmlTree tree = Loaded(response);
  const std::string offer = "rsp/Responses/Response/Result/result/toReturn";
  EXPECT_EQ(tree.Text(offer + "/subject"), base::Gbk("连衣裙 2024"));

  std::vector<std::string> pictures;
  // Each group is read and then removed until the path no longer resolves. At that point
  // ChildCount gives 0 and the loop ends.
  while (tree.ChildCount(offer + "/imageList") > 0) {
    pictures.push_back(tree.Text(offer + "/imageList/originalImageURI"));
    ASSERT_TRUE(tree.Remove(offer + "/imageList"));
  }
  EXPECT_EQ(pictures, (std::vector<std::string>{"http://img/1.jpg", "http://img/2.jpg"}));

  std::vector<std::string> names;
  // Element names that start with a digit or are Chinese load fine, and "@1" reaches them by
  // position.
  EXPECT_TRUE(tree.GetChildNames(offer + "/skuPics/@1", names));
  EXPECT_EQ(names, std::vector<std::string>{base::Gbk("蓝色")});
  EXPECT_EQ(tree.Text(offer + "/skuPics/@1/@1"), "http://img/blue.jpg");
  EXPECT_EQ(tree.Text("@1/msg"), "");
  // GetChildNames returns false for a path that does not resolve and leaves the names empty.
  EXPECT_FALSE(tree.GetChildNames(offer + "/nothing", names));
  EXPECT_TRUE(names.empty());
}

TEST(XmlTreeLoad, SelfClosingElementWithAttributes) {
  XmlTree tree = Loaded("<r><x></x><y a=\"1\" b = \"two words\"/></r>");
  EXPECT_EQ(tree.ChildCount("r"), 2);
  std::string value;
  // "@2" is y, the second child of r.
  EXPECT_TRUE(tree.GetAttribute("r/@2", "a", value));
  EXPECT_EQ(value, "1");
  EXPECT_TRUE(tree.GetAttribute("r/y", "b", value));
  EXPECT_EQ(value, "two words");
  EXPECT_FALSE(tree.GetAttribute("r/y", "c", value));
  bool found = true;
  EXPECT_EQ(tree.Text("r/@3"), "");
  // The optional flag tells a missing element (found false) apart from a childless one such as br
  // (found true). Both report 0 children.
  EXPECT_EQ(tree.ChildCount("r/@3", &found), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(tree.AttributeCount("r/y"), 2);
  EXPECT_EQ(Loaded("<r><br/></r>").ChildCount("r/br", &found), 0);
  EXPECT_TRUE(found);
}

TEST(XmlTreeLoad, TextAfterAChildIsNotKept) {
  XmlTree tree = Loaded("<a>1<b/>2</a>");
  EXPECT_EQ(tree.Text("a"), "1");
  EXPECT_EQ(tree.ChildCount("a"), 1);
  // After an end tag the text joins the next closing tag's name, which then does not match.
  XmlTree failed;
  EXPECT_FALSE(failed.Load("<a>1<b></b>2</a>"));
  // The failed Load leaves no root name.
  EXPECT_EQ(failed.RootName(), "");
}

TEST(XmlTreeLoad, CdataContentIsTheTextAndIsWrittenBackAsCdata) {
  XmlTree tree = Loaded("<d><![CDATA[<p>x</p>]]></d>");
  EXPECT_EQ(tree.Text("d"), "<p>x</p>");
  EXPECT_EQ(tree.ToText(), kDeclaration + "<d><![CDATA[<p>x</p>]]></d>");

  // Quotes and "<" inside a section neither split the text nor flip the quote state.
  XmlTree quoted = Loaded("<r><a><![CDATA[say \"hi]]></a><b><![CDATA[1<2]]></b><c>3</c></r>");
  EXPECT_EQ(quoted.Text("r/a"), "say \"hi");
  EXPECT_EQ(quoted.Text("r/b"), "1<2");
  // c still reads "3", showing the quote inside a's section did not carry over to later pieces.
  EXPECT_EQ(quoted.Text("r/c"), "3");

  // Text around the placeholder is given up for the section's content.
  EXPECT_EQ(Loaded("<d> <![CDATA[x]]> </d>").Text("d"), "x");
}

TEST(XmlTreeLoad, DeclarationsCommentsAndDoctypeAreSkipped) {
  XmlTree tree =
      Loaded("<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<!-- note -->\n<r><a>1</a><!-- x --></r>");
  EXPECT_EQ(tree.Text("r/a"), "1");
  // The declaration, doctype and comments create no nodes, so r keeps a single child.
  EXPECT_EQ(tree.ChildCount("r"), 1);
  // A "<" inside a comment cuts a piece of its own, which then reads as a bad tag.
  XmlTree broken;
  EXPECT_FALSE(broken.Load("<r><!-- a<b --></r>"));
}

TEST(XmlTreeLoad, TruncatedTextMakesTheLastClosedElementTheRoot) {
  XmlTree tree = Loaded("<rsp><a>1</a>");
  // rsp never closes, so a, the last element that closed, becomes the root, and "rsp/a" does not
  // resolve.
  EXPECT_EQ(tree.RootName(), "a");
  EXPECT_EQ(tree.Text("rsp/a"), "");
  EXPECT_EQ(tree.Text("a"), "1");
  EXPECT_EQ(tree.Text("@1"), "1");
}

TEST(XmlTreeLoad, EmptyInputIsAnEmptyDocument) {
  for (std::string_view input : {"", "  \r\n", "<?xml version=\"1.0\"?>"}) {
    XmlTree tree;
    // Blank input or a lone declaration loads successfully as an empty document, with found false
    // for its root.
    EXPECT_TRUE(tree.Load(input));
    bool found = true;
    EXPECT_EQ(tree.RootName(&found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(tree.Text("@1"), "");
    EXPECT_EQ(tree.ChildCount("@1"), 0);
    EXPECT_EQ(tree.ToText(), "");
  }
}

TEST(XmlTreeLoad, MalformedInputFailsAndLeavesTheDocumentEmpty) {
  struct Case {
    const char* why;
    std::string document;
    bool splitOutsideQuotes;
  };
  const Case cases[] = {
      {"piece without >", "<r><a</r>", true},
      {"end tag written as />", "<r><a>1</a/></r>", true},
      {"end tag of another element", "<r><a>1</b></r>", true},
      {"end tag with nothing open", "</r>", true},
      {"attribute without =", "<r><a b>1</a></r>", true},
      {"single-quoted value with a space", "<r><a b='x y'>1</a></r>", true},
      {"> inside element text", "<r><a>1>2</a></r>", true},
      {"odd double quote in text", "<r><a>say \"hi</a><b>2</b></r>", true},
  };
  for (const Case& c : cases) {
    XmlTree tree;
    // A root made beforehand shows that the failed Load clears the earlier document.
    ASSERT_TRUE(tree.Create("old"));
    EXPECT_FALSE(tree.Load(c.document, true, c.splitOutsideQuotes)) << c.why;
    EXPECT_EQ(tree.RootName(), "") << c.why;
    EXPECT_EQ(tree.ToText(), "") << c.why;
  }
  // The same odd quote is harmless when "<" always splits.
  EXPECT_EQ(Loaded("<r><a>say \"hi</a><b>2</b></r>", true, false).Text("r/b"), "2");
  // A single-quoted value without a space loads, quotes and all.
  std::string value;
  EXPECT_TRUE(Loaded("<a b='x'/>").GetAttribute("a", "b", value));
  EXPECT_EQ(value, "'x'");
}

TEST(XmlTreeLoad, TagsMaySpreadOverLines) {
  // White space of any kind separates the name and the attributes.
  XmlTree tree = Loaded("<r\n  a=\"1\"\tb=\"2\"\r\n>x</r>");
  EXPECT_EQ(tree.Text("r"), "x");
  EXPECT_EQ(tree.AttributeCount("r"), 2);
  // A line break before ">" in a start tag is accepted as well.
  EXPECT_EQ(Loaded("<r><a\r\n>1</a></r>").Text("r/a"), "1");
}

// ---- Paths ----------------------------------------------------------------------------------

TEST(XmlTreePaths, StepsByNamePositionAndIndex) {
  // Table indices follow the closing order: b=1, a=2, c=3, a(second)=4, r=5.
  XmlTree tree = Loaded("<r><a><b>B</b></a><c>C</c><a>A2</a></r>");
  struct Case {
    std::string path;
    bool found;
    std::string text;
  };
  // "@#n" is a table index, with 0 meaning the root. At the top only "@1" or the root's own name
  // resolves. Any empty step fails, and a number too large to hold fails rather than wrapping.
  const Case cases[] = {
      {"r", true, ""},
      {"@1", true, ""},
      {"R", false, ""},   // names are case-sensitive
      {"r/a", true, ""},  // the first a
      {"r/a/b", true, "B"},
      {"r/c", true, "C"},
      {"r/@3", true, "A2"},
      {"r/@4", false, ""},
      {"r/@0", false, ""},
      {"@2", false, ""},  // only "@1" at the top
      {"@1/@2", true, "C"},
      {"@#1", true, "B"},
      {"@#4", true, "A2"},
      {"@#0/c", true, "C"},  // 0 is the root
      {"@#6", false, ""},
      {"@#x", false, ""},
      {"@#", false, ""},
      {"@", false, ""},
      {"@x", false, ""},
      {"r/a/@#3", true, "C"},  // an index step reaches anywhere
      {"", false, ""},
      {"r/", false, ""},
      {"r//a", false, ""},
      {"a", false, ""},  // a name at the top selects only the root
      {"@99999999999999999999", false, ""},
  };
  for (const Case& c : cases) {
    // The flag starts opposite to the expected value, so the check fails if ChildCount never
    // writes it.
    bool found = !c.found;
    tree.ChildCount(c.path, &found);
    EXPECT_EQ(found, c.found) << c.path;
    EXPECT_EQ(tree.Text(c.path), c.text) << c.path;
  }
}

// ---- Editing and writing --------------------------------------------------------------------

TEST(XmlTreeEdit, CreateRejectsUnusableRootNames) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // A name that is empty or begins with white space, "@" or "<" is refused, and the loaded
  // document stays. "r x" is accepted exactly as written.
  const Case cases[] = {{"", false},   {" r", false}, {"\tr", false}, {"@r", false},
                        {"<r", false}, {"r", true},   {"r x", true}};
  for (const Case& c : cases) {
    XmlTree tree;
    ASSERT_TRUE(tree.Load("<old>1</old>"));
    EXPECT_EQ(tree.Create(c.name), c.accepted) << c.name;
    EXPECT_EQ(tree.RootName(), c.accepted ? c.name : "old") << c.name;
  }
}

TEST(XmlTreeEdit, BuildsAndWritesWithoutEscaping) {
  XmlTree tree;
  ASSERT_TRUE(tree.Create("root"));
  EXPECT_TRUE(tree.AddChild("root", "item", "a&b"));
  EXPECT_TRUE(tree.AddChild("root", "item", ""));
  EXPECT_TRUE(tree.AddChild("root/@2", "html", "<p>x</p>"));
  // "root/item" selects the first item, so both ids go there.
  EXPECT_TRUE(tree.AddAttribute("root/item", "id", "1"));
  EXPECT_TRUE(tree.AddAttribute("root/item", "id", "2"));  // duplicates are allowed
  EXPECT_TRUE(tree.SetText("root", base::Gbk("名称")));
  // Root text comes before its children. "&" is written unescaped, and text that contains "<" is
  // wrapped in CDATA.
  EXPECT_EQ(tree.ToText(), kDeclaration + "<root>" + base::Gbk("名称") +
                               "<item id=\"1\" id=\"2\">a&b</item>"
                               "<item><html><![CDATA[<p>x</p>]]></html></item></root>");

  // What is written reads back to the same document.
  XmlTree again = Loaded(tree.ToText());
  EXPECT_EQ(again.ToText(), tree.ToText());
  EXPECT_EQ(again.Text("root/@2/html"), "<p>x</p>");
}

TEST(XmlTreeEdit, AttributeOperationsActOnTheFirstOfAName) {
  XmlTree tree = Loaded("<r a=\"1\" b=\"2\" a=\"3\"/>");
  std::string value;
  // SetAttribute changes only the first "a". RemoveAttribute then removes that one, so the second
  // "a" with value 3 remains.
  EXPECT_TRUE(tree.SetAttribute("r", "a", "9"));
  EXPECT_FALSE(tree.SetAttribute("r", "c", "1"));  // not added when missing
  EXPECT_TRUE(tree.RenameAttribute("r", "b", "bb"));
  EXPECT_FALSE(tree.RenameAttribute("r", "b", "x"));
  EXPECT_TRUE(tree.RemoveAttribute("r", "a"));
  std::vector<std::string> names;
  EXPECT_TRUE(tree.GetAttributeNames("r", names));
  EXPECT_EQ(names, (std::vector<std::string>{"bb", "a"}));
  EXPECT_TRUE(tree.GetAttribute("r", "a", value));
  EXPECT_EQ(value, "3");
  EXPECT_TRUE(tree.Rename("r", "s"));
  EXPECT_EQ(tree.ToText(), kDeclaration + "<s bb=\"2\" a=\"3\"></s>");
}

TEST(XmlTreeEdit, UnresolvedPathsChangeNothing) {
  XmlTree tree = Loaded("<r><a>1</a></r>");
  const std::string before = tree.ToText();
  EXPECT_FALSE(tree.AddChild("r/x", "c", "t"));
  EXPECT_FALSE(tree.AddAttribute("r/x", "n", "v"));
  EXPECT_FALSE(tree.SetText("r/x", "t"));
  EXPECT_FALSE(tree.Rename("r/x", "t"));
  EXPECT_FALSE(tree.SetAttribute("r/x", "n", "v"));
  EXPECT_FALSE(tree.RemoveAttribute("r/x", "n"));
  EXPECT_FALSE(tree.Remove("r/x"));
  // Removal of the root is refused whether the path names it or uses "@#0".
  EXPECT_FALSE(tree.Remove("r"));  // the root stays
  EXPECT_FALSE(tree.Remove("@#0"));
  EXPECT_EQ(tree.ToText(), before);
}

TEST(XmlTreeEdit, CopiesAreIndependent) {
  XmlTree original = Loaded("<r><a>1</a></r>");
  XmlTree copy = original;
  ASSERT_TRUE(copy.SetText("r/a", "2"));
  EXPECT_EQ(original.Text("r/a"), "1");
  // The store taken before the removal still holds a, and SetStore makes it readable through
  // another tree.
  XmlNodeStore store = original.GetStore();
  ASSERT_TRUE(original.Remove("r/a"));
  XmlTree restored;
  restored.SetStore(store);
  EXPECT_EQ(restored.Text("r/a"), "1");
}

TEST(XmlTreeEdit, SaveToFileWritesTheText) {
  XmlTree tree = Loaded("<r><a>1</a></r>");
  const std::string path = testing::TempDir() + "xml_tree_save_test.xml";
  // The file holds exactly the ToText bytes. Saving into a directory that does not exist fails.
  ASSERT_TRUE(tree.SaveToFile(path));
  std::ifstream file(path, std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, tree.ToText());
  std::remove(path.c_str());
  EXPECT_FALSE(tree.SaveToFile(testing::TempDir() + "no-such-dir/x.xml"));
}

// ---- Robustness -----------------------------------------------------------------------------

TEST(XmlTreeRobustness, DeepNestingDoesNotExhaustTheStack) {
  // 200000 nested elements must load, write and be removed without running out of stack. The last
  // argument of Loaded skips conversion.
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < depth; ++i) text += "</a>";
  XmlTree tree = Loaded(text, false);
  EXPECT_EQ(tree.ChildCount("a"), 1);
  // The input has no declaration and writes back unchanged, so the sizes differ by the declaration
  // alone.
  EXPECT_EQ(tree.ToText().size(), kDeclaration.size() + text.size());
  EXPECT_TRUE(tree.Remove("a/a"));
  EXPECT_EQ(tree.ToText(), kDeclaration + "<a></a>");
}

// Mutated small documents: only "no crash" (and an empty document after a failed load) is
// asserted. The seed is fixed so a failure can be replayed.
TEST(XmlTreeRobustness, MutatedDocumentsDoNotCrash) {
  const std::vector<std::string> seeds = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><a x=\"1\">t</a><b/><c><![CDATA[<p>]]></c>"
      "</rsp>",
      "<r><v>1</v><v>2</v><!-- c --><w a='q' b=\"z\"/></r>",
      "<a>1<b/>2</a>",
      base::Gbk("<根 属性=\"值\"><子>中文</子></根>"),
  };
  // Characters that matter to the parser, plus a few high bytes for mixing into GBK text.
  const std::string alphabet = "<>/\"'=! ?[]CDATA@#,.\r\n\t\x81\xfe\xa1";
  std::mt19937 random(20240601);
  for (int round = 0; round < 4000; ++round) {
    std::string text = seeds[random() % seeds.size()];
    int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size so an insert can land at the end. The other edits require
      // a position inside the text.
      std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
      switch (random() % 4) {
        case 0:  // insert
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        case 1:  // delete a stretch
          if (at < text.size()) text.erase(at, 1 + random() % 4);
          break;
        case 2:  // overwrite
          if (at < text.size()) text[at] = static_cast<char>(random() % 256);
          break;
        default:  // duplicate a stretch
          if (at < text.size()) text.insert(at, text.substr(at, 1 + random() % 8));
      }
    }
    XmlTree tree;
    // Both Load flags are chosen at random for each round.
    bool loaded = tree.Load(text, random() % 2 == 0, random() % 2 == 0);
    if (!loaded) {
      ASSERT_EQ(tree.RootName(), "") << text;
      continue;
    }
    XmlNodeStore store = tree.GetStore();
    // The loop runs two past NodeCount, so invalid indices and their empty paths are exercised as
    // well.
    for (std::int32_t i = 0; i <= store.NodeCount() + 1; ++i) {
      std::string path = store.PathOfIndex(i);
      tree.Text(path);
      tree.ChildCount("@#" + std::to_string(i));
    }
    // Edits and re-reading the written text only need to finish without crashing. Their results
    // are not checked.
    tree.Remove("@1/@1");
    tree.AddChild("@1", "n", "<t>");
    XmlTree reread;
    reread.Load(tree.ToText(), false, true);
  }
}

}  // namespace
}  // namespace doc
