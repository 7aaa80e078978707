// The XML reader: any bytes through XmlTree::Load, then path queries over what was read (by name,
// by position, by table index and paths taken from the input itself) and a few edits. Checks that
// counts, names and texts agree with one another whichever way a node is reached.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "doc/XmlTree.h"

namespace {

constexpr std::size_t kMostNodes = 200;
constexpr int kMostChildren = 12;
// Bytes that cannot stand in an element name as the writer writes it.
constexpr std::string_view kNotNameCharacters("\0\t\n\r \"'<>/=?!&", 14);

// False when the walk below leaves some of the node's children out.
bool AllChildrenWalked(const doc::XmlTree& tree, std::string_view path) {
  return tree.ChildCount(path) <= kMostChildren;
}

const char* const kFixedPaths[] = {
    "@1",
    "rsp",
    "@1/msg",
    "rsp/Responses/Response/Result/result/toReturn/subject",
    "rsp/Responses/Response/Result/result/toReturn/details",
    "rsp/Responses/Response/Result/result/toReturn/skuPics/@1/@1",
    "logo/@1",
    "@#0",
    "@#1",
    "@#2",
    "@#-1",
    "@#99999999999",
    "@0",
    "@-1",
    "@",
    "/",
    "//",
    "@1//@1",
    "@1/@2147483647",
    "@1/@2147483648",
};

void Query(const doc::XmlTree& tree, std::string_view path) {
  bool found = false;
  const int count = tree.ChildCount(path, &found);
  FUZZ_CHECK(count >= 0);
  FUZZ_CHECK(found || count == 0);
  std::vector<std::string> names;
  const bool named = tree.GetChildNames(path, names);
  FUZZ_CHECK(named == found);
  FUZZ_CHECK(static_cast<int>(names.size()) == count);
  const std::string text = tree.Text(path);
  FUZZ_CHECK(found || text.empty());
  std::vector<std::string> attributes;
  tree.GetAttributeNames(path, attributes);
  FUZZ_CHECK(static_cast<int>(attributes.size()) == tree.AttributeCount(path));
  for (const std::string& attribute : attributes) {
    std::string value;
    FUZZ_CHECK(tree.GetAttribute(path, attribute, value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzsupport::Input input(data, size);
  const bool convertFromUtf8 = (input.Byte(0) & 1) != 0;
  const bool splitOutsideQuotes = (input.Byte(0) & 2) == 0;
  doc::XmlTree tree;
  if (!tree.Load(input.Text(), convertFromUtf8, splitOutsideQuotes)) {
    bool found = true;
    FUZZ_CHECK(tree.RootName(&found).empty() && !found);
    FUZZ_CHECK(tree.ToText().empty());
    return 0;
  }

  for (const char* path : kFixedPaths) Query(tree, path);
  Query(tree, input.Piece(1, 2, 40));

  // Walk the tree by position; each child is also reached by its name, which selects the first
  // child of that name.
  std::vector<std::string> paths = {"@1"};
  bool plain = tree.RootName().find_first_of(kNotNameCharacters) == std::string::npos;
  for (std::size_t at = 0; at < paths.size() && paths.size() < kMostNodes; ++at) {
    const std::string path = paths[at];
    Query(tree, path);
    plain = plain && tree.AttributeCount(path) == 0 && AllChildrenWalked(tree, path);
    std::vector<std::string> names;
    tree.GetChildNames(path, names);
    for (const std::string& name : names) {
      plain = plain && !name.empty() && name.find_first_of(kNotNameCharacters) == std::string::npos;
    }
    const int count = std::min<int>(static_cast<int>(names.size()), kMostChildren);
    for (int i = 0; i < count; ++i) {
      const std::string byPosition = path + "/@" + std::to_string(i + 1);
      paths.push_back(byPosition);
      int first = 0;
      while (names[first] != names[i]) ++first;
      if (names[i].find('/') != std::string::npos || names[i].empty() || names[i][0] == '@') {
        continue;  // a name a path cannot spell
      }
      const std::string byName = path + "/" + names[i];
      const std::string firstByPosition = path + "/@" + std::to_string(first + 1);
      FUZZ_CHECK(tree.Text(byName) == tree.Text(firstByPosition));
      FUZZ_CHECK(tree.ChildCount(byName) == tree.ChildCount(firstByPosition));
    }
  }

  // The written form reads back to the same document when the reader met nothing it had to take
  // leniently: every node reached, names of name characters only, no attributes and no double
  // quotes. (The writer writes names and attribute values as they were read, so a malformed tag
  // such as <a b" c="d> read into a name or value holding quotes or "<" cannot be read back as it
  // was; the program writes only documents it built itself.)
  const std::string written = tree.ToText();
  doc::XmlTree again;
  const bool reread = again.Load(written, false, true);
  if (!written.empty() && plain && paths.size() < kMostNodes &&
      written.find('"', written.find("?>")) == std::string::npos) {
    FUZZ_CHECK(reread);
    FUZZ_CHECK(again.ToText() == written);
  }

  // Edits on the loaded document, with names and texts taken from the input.
  const std::string target = paths[input.Byte(3) % paths.size()];
  const std::string_view name = input.Piece(4, 5, 12);
  const std::string_view text = input.Piece(6, 7, 24);
  tree.SetText(target, text);
  tree.AddChild(target, name, text);
  tree.AddAttribute(target, name, text);
  tree.SetAttribute(target, name, text);
  tree.RenameAttribute(target, name, "renamed");
  tree.RemoveAttribute(target, "renamed");
  tree.Rename(target, name);
  for (const std::string& path : paths) Query(tree, path);
  tree.Remove(paths[input.Byte(8) % paths.size()]);
  for (const std::string& path : paths) Query(tree, path);
  (void)tree.ToText();
  return 0;
}
