#pragma once
// XmlTree: the program's own lenient XML document over GBK text. It splits the text at "<",
// keeps entity references as written and accepts only element text that comes before any child.
// Paths are slash-separated: a name selects the first child of that name ("rsp" at the top
// selects the root when it is named so), "@n" the n-th child ("@1" at the top is the root),
// "@#n" the node with table index n. A path that does not resolve is never an error: text
// queries give empty text, counts give 0, other queries return false.
// An XmlTree has no locking; each thread owns its own.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/XmlNodeStore.h"

namespace doc {

class XmlTree {
 public:
  // Empties the document and makes one root named `rootName`. False (document unchanged) when the
  // name is empty or begins with white space, "@" or "<".
  bool Create(std::string_view rootName);
  // Reads a document. convertFromUtf8: convert from UTF-8 to GBK unless it declares gb2312.
  // splitOutsideQuotes: a "<" inside double quotes does not cut a piece. False leaves it empty.
  bool Load(std::string_view bytes, bool convertFromUtf8 = true, bool splitOutsideQuotes = true);
  bool SaveToFile(const std::string& filePath) const;
  void Clear();

  bool GetRootName(std::string& name) const;
  bool GetChildCount(std::string_view path, int& count) const;
  bool GetChildNames(std::string_view path, std::vector<std::string>& names) const;
  std::string Text(std::string_view path) const;
  bool GetAttributeNames(std::string_view path, std::vector<std::string>& names) const;
  bool GetAttribute(std::string_view path, std::string_view attributeName,
                    std::string& value) const;

  bool AddChild(std::string_view path, std::string_view childName, std::string_view childText);
  bool AddAttribute(std::string_view path, std::string_view attributeName, std::string_view value);
  // Removes the node and everything below it; the root cannot be removed.
  bool Remove(std::string_view path);
  bool RemoveAttribute(std::string_view path, std::string_view attributeName);
  bool Rename(std::string_view path, std::string_view newName);
  bool SetText(std::string_view path, std::string_view newText);
  bool RenameAttribute(std::string_view path, std::string_view attributeName,
                       std::string_view newName);
  bool SetAttribute(std::string_view path, std::string_view attributeName, std::string_view value);

  std::string RootName(bool* found = nullptr) const;
  int ChildCount(std::string_view path, bool* found = nullptr) const;
  int AttributeCount(std::string_view path, bool* found = nullptr) const;

  std::string ToText() const;
  std::string ToBytes() const { return ToText(); }
  XmlNodeStore GetStore() const { return store_; }
  void SetStore(const XmlNodeStore& store) { store_ = store; }

 private:
  // Resolves the path, lets `edit` change a copy of the node's attributes and stores the copy when
  // `edit` returns true. False when the path does not resolve or `edit` refused.
  bool EditAttributes(std::string_view path,
                      const std::function<bool(std::vector<XmlAttribute>&)>& edit);

  XmlNodeStore store_;
};

}  // namespace doc
