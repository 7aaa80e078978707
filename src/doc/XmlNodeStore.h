#pragma once
// XmlNodeStore: the node table behind XmlTree. Elements are kept in a flat table indexed from 1;
// each node lists its children by index and names its parent (0 for the root). Removed nodes keep
// their records and their indices wait in the free list until a later addition reuses them.
// Index 0 given to an operation stands for the root. Text is GBK; lengths count bytes.
// Nothing here throws or reports: failures are false, -1 or empty results.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc {

struct XmlAttribute {
  std::string name;
  std::string value;
};

struct XmlNode {
  std::string name;
  std::string text;  // own text before any child element; empty when only white space
  std::vector<XmlAttribute> attributes;
  std::vector<std::int32_t> children;
  std::int32_t parent = 0;  // 0 for the root
  std::int32_t index = 0;   // own position in the table
};

class XmlNodeStore {
 public:
  // Node states answered by State().
  static constexpr int kInvalid = -1;
  static constexpr int kRoot = 0;
  static constexpr int kOrdinary = 1;

  // Whole document: the gb2312 declaration and the root element; empty without a named root.
  std::string ToText() const;
  // Appends one element and its subtree to `text`.
  void WriteNode(std::int32_t index, std::string& text) const;

  // Reads a document: encoding test, CDATA extraction, parse. False leaves the store empty.
  bool Load(std::string_view bytes, bool convertFromUtf8 = true, bool splitOutsideQuotes = true);
  void Clear();

  // kInvalid, kRoot or kOrdinary.
  int State(std::int32_t index) const;
  bool CopyNode(std::int32_t index, XmlNode& node) const;
  // Takes a node and its subtree out of the document. Does nothing for the root or an invalid
  // index. Returns the node's state before the call.
  int RemoveNode(std::int32_t index);
  // Puts the index and those of all its descendants on the free list.
  void MarkRemoved(std::int32_t index);
  // Sets the given fields; `move` swaps the node with the sibling that many places further on in
  // its parent's children (negative: back), when that place exists. False for an invalid index.
  bool SetNode(std::int32_t index, const std::string* name = nullptr,
               const std::string* text = nullptr,
               const std::vector<XmlAttribute>* attributes = nullptr,
               std::optional<int> move = std::nullopt);
  // Empties the document and creates an empty root as node 1; returns 1.
  std::int32_t AddNode();
  // Appends a new empty child to `parent` (0: the root), reusing the first free index when there
  // is one. Returns the new index, -1 when the parent is invalid.
  std::int32_t AddNode(std::int32_t parent);

  std::int32_t IndexOfPath(std::string_view path) const;
  // The node record at `index` (0: the root), without copying; nullptr when invalid.
  const XmlNode* NodeAtIndex(std::int32_t index) const;
  // "@1" then "/@n" per level below the root; empty for an invalid or detached node.
  std::string PathOfIndex(std::int32_t index) const;
  bool NodeAtPath(std::string_view path, XmlNode& node) const;

  // Edits an attribute list through its text form (" name=\"value\"" per attribute).
  // '+' appends the pairs read from `text`, '-' removes every attribute named in `text`, '%' sets
  // the value of every attribute named by a pair of `text`, '<' replaces the list by the pairs of
  // `text`, '>' writes the list into `text`. False for any other operation.
  static bool EditAttributeText(std::vector<XmlAttribute>& attributes, char operation,
                                std::string& text);

  // One path step from `current` (0: the document level, above the root). The reached index, or
  // -1 when the step fails.
  std::int32_t Step(std::int32_t current, std::string_view segment) const;
  // The node's name; the root's for 0; empty when invalid or when there is no root.
  std::string NameOf(std::int32_t index) const;

  // Cuts the CDATA sections out of `bytes`, leaving marker + "," + number + "." in their place;
  // returns the number of sections.
  int ExtractCdata(std::string& bytes);
  // Builds the table from prepared text. False (store emptied) on malformed input.
  bool Parse(std::string_view bytes, bool splitOutsideQuotes);
  // Splits at `separator`; with `outsideQuotes`, only where it stands outside double quotes.
  static void SplitOutsideQuotes(std::string_view bytes, char separator,
                                 std::vector<std::string>& pieces, bool outsideQuotes = true);
  // The piece with all white space, "/" and ">" removed.
  static std::string ClosingTagName(std::string_view piece);
  // Reads a start or self-closing tag piece. `tagEnd` is the position of the last ">" within the
  // first `length` bytes of `piece`. False when an attribute token has no "=".
  bool ParseTag(std::string_view piece, std::size_t length, std::size_t tagEnd, XmlNode& node,
                bool isOpen) const;
  // "@" and `letters` random capitals that do not occur in `bytes`; empty after 100 tries.
  static std::string MakeMarker(std::string_view bytes, int letters = 5);
  // The element text, or the content of the CDATA section whose placeholder it holds.
  std::string ResolveCdata(std::string_view text) const;
  // Converts UTF-8 to GBK unless the text declares gb2312; only when it declares utf-8 or when
  // `force`. True when converted.
  static bool ConvertEncoding(std::string& bytes, bool force);

  // Size of the table, removed nodes included.
  std::int32_t NodeCount() const { return static_cast<std::int32_t>(nodes_.size()); }
  std::int32_t Root() const { return root_; }
  const std::vector<std::string>& CdataSections() const { return cdataSections_; }
  const std::string& CdataMarker() const { return cdataMarker_; }
  const std::vector<std::int32_t>& FreeIndices() const { return freeIndices_; }

 private:
  // Index with 0 read as the root; -1 when that is not a valid node.
  std::int32_t Resolve(std::int32_t index) const;
  bool IsFree(std::int32_t index) const;
  XmlNode& At(std::int32_t index) { return nodes_[static_cast<std::size_t>(index) - 1]; }
  const XmlNode& At(std::int32_t index) const {
    return nodes_[static_cast<std::size_t>(index) - 1];
  }

  std::vector<XmlNode> nodes_;
  std::vector<std::string> cdataSections_;
  std::string cdataMarker_;
  std::int32_t root_ = 0;
  std::vector<std::int32_t> freeIndices_;
  std::vector<bool> isFree_;  // parallel to nodes_: the index waits in freeIndices_
};

}  // namespace doc
