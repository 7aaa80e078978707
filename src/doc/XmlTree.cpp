/*
 * Gives a path-addressed read and edit interface over an XmlNodeStore, which holds the nodes,
 * resolves paths and turns the tree into text. Every query and edit first turns its path into a
 * table index with IndexOfPath, then reads the node through NodeAtIndex or changes it through
 * SetNode, AddNode or RemoveNode. Queries tolerate an unresolved path by returning empty output;
 * edits pass only an index of 1 or more on to the store. All attribute edits go through
 * EditAttributes, which works on a copy and writes it back in one SetNode call.
 */
#include "doc/XmlTree.h"

#include <algorithm>
#include <fstream>

namespace doc {

namespace {

// First attribute of that name, or end().
template <class Attributes>
auto FindAttribute(Attributes& attributes, std::string_view name) {
  // Linear search, so with duplicate names the earliest one in the vector wins for every lookup,
  // rename, set and removal.
  return std::find_if(attributes.begin(), attributes.end(),
                      [&](const XmlAttribute& attribute) { return attribute.name == name; });
}

}  // namespace

bool XmlTree::Create(std::string_view rootName) {
  if (rootName.empty()) return false;
  // Only the first byte is checked; "a b" or "a<b" is accepted as long as it does not start with a
  // refused character.
  char first = rootName.front();
  if (first == ' ' || first == '\t' || first == '\r' || first == '\n' || first == '@' ||
      first == '<')
    return false;
  // AddNode is called without a parent here, unlike AddChild, which makes the new node a child of
  // the resolved index.
  std::int32_t root = store_.AddNode();
  std::string name(rootName);
  store_.SetNode(root, &name);
  return true;
}

bool XmlTree::Load(std::string_view bytes, bool convertFromUtf8, bool splitOutsideQuotes) {
  return store_.Load(bytes, convertFromUtf8, splitOutsideQuotes);
}

bool XmlTree::SaveToFile(const std::string& filePath) const {
  // Opening with trunc empties an existing file before anything is written, so a later write
  // failure leaves it empty rather than as it was.
  std::ofstream file(filePath, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  std::string text = ToText();
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  // Checked after close so that a failure while flushing the buffered text also yields false, not
  // only a failure during write.
  return !file.fail();
}

void XmlTree::Clear() {
  store_.Clear();
}

bool XmlTree::GetRootName(std::string& name) const {
  // Table index 0 is taken as the root; with no node there the name is cleared and false returned.
  const XmlNode* root = store_.NodeAtIndex(0);
  name = root != nullptr ? root->name : std::string();
  return root != nullptr;
}

bool XmlTree::GetChildCount(std::string_view path, int& count) const {
  bool found = false;
  // ChildCount reports through `found` whether the path resolved, so a resolved node without
  // children gives true with count 0.
  count = ChildCount(path, &found);
  return found;
}

bool XmlTree::GetChildNames(std::string_view path, std::vector<std::string>& names) const {
  // Cleared first, so an unresolved path leaves an empty vector instead of names from an earlier
  // call.
  names.clear();
  const XmlNode* node = store_.NodeAtIndex(store_.IndexOfPath(path));
  if (node == nullptr) return false;
  // Names come in the order of the node's child list, duplicates included.
  for (std::int32_t child : node->children) names.push_back(store_.NameOf(child));
  return true;
}

std::string XmlTree::Text(std::string_view path) const {
  const XmlNode* node = store_.NodeAtIndex(store_.IndexOfPath(path));
  return node != nullptr ? node->text : std::string();
}

bool XmlTree::GetAttributeNames(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  const XmlNode* node = store_.NodeAtIndex(store_.IndexOfPath(path));
  if (node == nullptr) return false;
  for (const XmlAttribute& attribute : node->attributes) names.push_back(attribute.name);
  return true;
}

bool XmlTree::GetAttribute(std::string_view path, std::string_view attributeName,
                           std::string& value) const {
  // Cleared first, so both failure cases, unresolved path or missing attribute, leave an empty
  // value.
  value.clear();
  const XmlNode* node = store_.NodeAtIndex(store_.IndexOfPath(path));
  if (node == nullptr) return false;
  auto it = FindAttribute(node->attributes, attributeName);
  if (it == node->attributes.end()) return false;
  value = it->value;
  return true;
}

// The editing operations do nothing when the path does not resolve (they never fall back to the
// root).

bool XmlTree::AddChild(std::string_view path, std::string_view childName,
                       std::string_view childText) {
  std::int32_t parent = store_.IndexOfPath(path);
  // Only an index of 1 or more is passed on to the store; anything lower returns false without
  // touching it.
  if (parent < 1) return false;
  std::int32_t child = store_.AddNode(parent);
  if (child < 1) return false;
  std::string name(childName);
  std::string text(childText);
  // Both name and text are given, so the child is stored whole in one SetNode call.
  store_.SetNode(child, &name, &text);
  return true;
}

bool XmlTree::EditAttributes(std::string_view path,
                             const std::function<bool(std::vector<XmlAttribute>&)>& edit) {
  std::int32_t index = store_.IndexOfPath(path);
  const XmlNode* node = store_.NodeAtIndex(index);
  // Both checks are needed: an index below 1 is refused even when NodeAtIndex would find a node
  // there.
  if (index < 1 || node == nullptr) return false;
  // A copy, so an `edit` that returns false leaves the stored attributes exactly as they were.
  std::vector<XmlAttribute> attributes = node->attributes;
  if (!edit(attributes)) return false;
  // Only the attribute argument is given; name and text are passed as null, as Rename and SetText
  // do for the parts they leave alone.
  return store_.SetNode(index, nullptr, nullptr, &attributes);
}

bool XmlTree::AddAttribute(std::string_view path, std::string_view attributeName,
                           std::string_view value) {
  return EditAttributes(path, [&](std::vector<XmlAttribute>& attributes) {
    // No check for an existing name: adding "id" twice keeps both, and later lookups only ever
    // reach the first.
    attributes.push_back({std::string(attributeName), std::string(value)});
    return true;
  });
}

bool XmlTree::Remove(std::string_view path) {
  std::int32_t index = store_.IndexOfPath(path);
  if (index < 1) return false;
  // The root stays: only an ordinary node is taken out, and only that counts as removed.
  return store_.RemoveNode(index) == XmlNodeStore::kOrdinary;
}

bool XmlTree::RemoveAttribute(std::string_view path, std::string_view attributeName) {
  return EditAttributes(path, [&](std::vector<XmlAttribute>& attributes) {
    auto it = FindAttribute(attributes, attributeName);
    // Refusing here means nothing is written back and the call reports false.
    if (it == attributes.end()) return false;
    attributes.erase(it);
    return true;
  });
}

bool XmlTree::Rename(std::string_view path, std::string_view newName) {
  std::int32_t index = store_.IndexOfPath(path);
  if (index < 1) return false;
  std::string name(newName);
  return store_.SetNode(index, &name);
}

bool XmlTree::SetText(std::string_view path, std::string_view newText) {
  std::int32_t index = store_.IndexOfPath(path);
  if (index < 1) return false;
  std::string text(newText);
  return store_.SetNode(index, nullptr, &text);
}

bool XmlTree::RenameAttribute(std::string_view path, std::string_view attributeName,
                              std::string_view newName) {
  return EditAttributes(path, [&](std::vector<XmlAttribute>& attributes) {
    auto it = FindAttribute(attributes, attributeName);
    if (it == attributes.end()) return false;
    // The new name is not checked against the others, so a rename can create a duplicate that
    // hides the later one.
    it->name = std::string(newName);
    return true;
  });
}

bool XmlTree::SetAttribute(std::string_view path, std::string_view attributeName,
                           std::string_view value) {
  return EditAttributes(path, [&](std::vector<XmlAttribute>& attributes) {
    auto it = FindAttribute(attributes, attributeName);
    // SetAttribute only changes an existing attribute; a missing one is not created, AddAttribute
    // does that.
    if (it == attributes.end()) return false;
    it->value = std::string(value);
    return true;
  });
}

std::string XmlTree::RootName(bool* found) const {
  std::string name;
  bool exists = GetRootName(name);
  // `found` is optional; callers that only want the name may pass null.
  if (found != nullptr) *found = exists;
  return name;
}

int XmlTree::ChildCount(std::string_view path, bool* found) const {
  const XmlNode* node = store_.NodeAtIndex(store_.IndexOfPath(path));
  if (found != nullptr) *found = node != nullptr;
  // An unresolved path and a node without children both give 0; only `found` tells them apart.
  return node != nullptr ? static_cast<int>(node->children.size()) : 0;
}

int XmlTree::AttributeCount(std::string_view path, bool* found) const {
  const XmlNode* node = store_.NodeAtIndex(store_.IndexOfPath(path));
  if (found != nullptr) *found = node != nullptr;
  return node != nullptr ? static_cast<int>(node->attributes.size()) : 0;
}

std::string XmlTree::ToText() const {
  // ToBytes returns the same text, so both go through the store's serialisation.
  return store_.ToText();
}

}  // namespace doc
