/*
 * Keeps an XML document as a flat table of nodes and supports reading, editing, path lookup and
 * writing over that table. Load runs three steps in a fixed order: ConvertEncoding turns UTF-8
 * into GBK, ExtractCdata swaps each CDATA section for a placeholder and keeps the content in
 * cdataSections_, and Parse splits the text at "<" and builds the table, with ParseTag turning
 * placeholders back into element text. Parse gives each element its index when it closes, so
 * children get lower indices than their parent and a well-formed root gets the highest. Removing a
 * node only flags its subtree in isFree_ and queues the indices in freeIndices_, which
 * AddNode(parent) reuses; lookups go through State and Resolve, so freed or out-of-range indices
 * read as invalid. Step walks path segments, and PathOfIndex builds the "@n" form back.
 */
#include "doc/XmlNodeStore.h"

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

#include "base/CodePage.h"

namespace doc {

namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
// ToText writes this fixed declaration whatever encoding the loaded text declared, because the
// table always holds GBK.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
// A marker has 26^5 possible spellings, so it almost always succeeds within these tries; if every
// try collides, ExtractCdata leaves the text unchanged.
constexpr int kMarkerTries = 100;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsSpace);
}

// Only A to Z are changed, so GBK lead and trail bytes (all 0x80 and above) pass through
// untouched.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte-wise search ignoring the case of ASCII letters. The text may still be UTF-8 here, so it is
// not stepped as GBK.
std::size_t FindAsciiNoCase(std::string_view text, std::string_view needle) {
  // A needle longer than the text would make the loop bound wrap below zero, so it is answered
  // here.
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && LowerAscii(text[i + k]) == LowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// A non-negative decimal number written with digits only; nullopt for anything else.
std::optional<std::int32_t> ReadIndex(std::string_view digits) {
  // An empty string is refused so that a path segment such as "@" fails instead of reading as 0.
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The check runs after every digit, and the 64-bit accumulator cannot overflow first:
    // "2147483648" is refused, while "007" reads as 7.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// White space directly before or after every "=" is dropped, so "a = \"1\"" reads as one token.
std::string JoinAroundEquals(std::string_view tag) {
  std::string out;
  out.reserve(tag.size());
  std::size_t i = 0;
  while (i < tag.size()) {
    if (!IsSpace(tag[i])) {
      out.push_back(tag[i++]);
      continue;
    }
    std::size_t j = i;
    while (j < tag.size() && IsSpace(tag[j])) ++j;
    // A run is dropped when "=" comes just before it or just after it. For example, "a = \"1\" b"
    // becomes "a=\"1\" b", but the space before b stays.
    bool touchesEquals = (!out.empty() && out.back() == '=') || (j < tag.size() && tag[j] == '=');
    if (!touchesEquals) out.append(tag.substr(i, j - i));
    i = j;
  }
  return out;
}

// Tokens of a tag: split at white space standing outside double quotes. Runs of white space give
// empty tokens, which readers skip.
std::vector<std::string> TagTokens(std::string_view tag) {
  // Starts with one empty token, so an empty tag gives [""] and tokens.front() and back() are
  // always valid. For example, "a  b" gives ["a", "", "b"].
  std::vector<std::string> tokens(1);
  bool inQuotes = false;
  for (char c : tag) {
    // The quote character is kept in the token; WithoutQuotes strips quotes later.
    if (c == '"') inQuotes = !inQuotes;
    if (!inQuotes && IsSpace(c)) {
      tokens.emplace_back();
      continue;
    }
    tokens.back().push_back(c);
  }
  return tokens;
}

std::string WithoutQuotes(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '"') out.push_back(c);
  return out;
}

// Attribute pairs of a token list: every token holding "=" gives a name (before the first "=") and
// a value (after it, double quotes removed). Other tokens are left to the caller.
std::vector<XmlAttribute> PairsOf(const std::vector<std::string>& tokens, std::size_t from) {
  std::vector<XmlAttribute> pairs;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    std::size_t eq = tokens[i].find('=');
    // A token without "=" is skipped here. ParseTag applies a stricter rule and refuses the whole
    // tag.
    if (eq == std::string::npos) continue;
    pairs.push_back(
        {tokens[i].substr(0, eq), WithoutQuotes(std::string_view(tokens[i]).substr(eq + 1))});
  }
  return pairs;
}

void AppendStartTag(const XmlNode& node, std::string& text) {
  text += '<';
  text += node.name;
  for (const XmlAttribute& attribute : node.attributes) {
    text += ' ';
    text += attribute.name;
    text += "=\"";
    text += attribute.value;
    text += '"';
  }
  text += '>';
  // Nothing is escaped: text holding "<" travels as CDATA instead.
  if (node.text.find('<') == std::string::npos) {
    text += node.text;
  } else {
    text += kCdataOpen;
    text += node.text;
    text += kCdataClose;
  }
}

void AppendEndTag(const XmlNode& node, std::string& text) {
  text += "</";
  text += node.name;
  text += '>';
}

}  // namespace

// ---- Table state ----------------------------------------------------------------------------

void XmlNodeStore::Clear() {
  // The CDATA sections and marker are cleared too, so placeholder resolution never reaches a
  // previous document.
  nodes_.clear();
  cdataSections_.clear();
  cdataMarker_.clear();
  root_ = 0;
  freeIndices_.clear();
  isFree_.clear();
}

bool XmlNodeStore::IsFree(std::int32_t index) const {
  // The range test runs first because isFree_ holds one entry per table slot, and an out-of-range
  // index must not be used with it.
  return index >= 1 && index <= NodeCount() && isFree_[static_cast<std::size_t>(index) - 1];
}

int XmlNodeStore::State(std::int32_t index) const {
  // Index 0 is read as the root; it is valid only once a root exists.
  if (index == 0) return root_ != 0 ? kRoot : kInvalid;
  if (index < 1 || index > NodeCount() || IsFree(index)) return kInvalid;
  return index == root_ ? kRoot : kOrdinary;
}

std::int32_t XmlNodeStore::Resolve(std::int32_t index) const {
  if (State(index) == kInvalid) return -1;
  return index == 0 ? root_ : index;
}

const XmlNode* XmlNodeStore::NodeAtIndex(std::int32_t index) const {
  std::int32_t i = Resolve(index);
  return i < 0 ? nullptr : &At(i);
}

bool XmlNodeStore::CopyNode(std::int32_t index, XmlNode& node) const {
  const XmlNode* found = NodeAtIndex(index);
  if (found == nullptr) return false;
  node = *found;
  return true;
}

std::string XmlNodeStore::NameOf(std::int32_t index) const {
  const XmlNode* node = NodeAtIndex(index);
  return node == nullptr ? std::string() : node->name;
}

// ---- Editing --------------------------------------------------------------------------------

int XmlNodeStore::RemoveNode(std::int32_t index) {
  int state = State(index);
  // Only an ordinary node is removed. For the root or an invalid index, the state is returned
  // unchanged and the table is not touched.
  if (state != kOrdinary) return state;
  std::int32_t parent = At(index).parent;
  // The parent is range-checked because a top-level node parsed outside the root has parent 0.
  if (parent >= 1 && parent <= NodeCount()) {
    std::vector<std::int32_t>& siblings = At(parent).children;
    // The node is unlinked from its parent before its subtree is freed, so nothing live still
    // points to it.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), index), siblings.end());
  }
  MarkRemoved(index);
  return state;
}

void XmlNodeStore::MarkRemoved(std::int32_t index) {
  // Depth first, without recursion: a deep document must not exhaust the stack.
  std::vector<std::int32_t> pending{index};
  while (!pending.empty()) {
    std::int32_t current = pending.back();
    pending.pop_back();
    // Indices that are already free are skipped, so a second removal adds no duplicates to
    // freeIndices_.
    if (current < 1 || current > NodeCount() || IsFree(current)) continue;
    freeIndices_.push_back(current);
    isFree_[static_cast<std::size_t>(current) - 1] = true;
    const std::vector<std::int32_t>& children = At(current).children;
    // Children are pushed in reverse so they pop in document order. freeIndices_ therefore lists
    // the subtree in pre-order, and AddNode reuses the removed node's own index first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

bool XmlNodeStore::SetNode(std::int32_t index, const std::string* name, const std::string* text,
                           const std::vector<XmlAttribute>* attributes, std::optional<int> move) {
  std::int32_t i = Resolve(index);
  if (i < 0) return false;
  XmlNode& node = At(i);
  if (name != nullptr) node.name = *name;
  if (text != nullptr) node.text = *text;
  if (attributes != nullptr) node.attributes = *attributes;
  // For the root (parent 0) a move is ignored, but the name, text and attribute changes still
  // apply.
  if (move.has_value() && *move != 0 && node.parent >= 1 && node.parent <= NodeCount()) {
    std::vector<std::int32_t>& siblings = At(node.parent).children;
    auto it = std::find(siblings.begin(), siblings.end(), i);
    if (it != siblings.end()) {
      std::int64_t from = it - siblings.begin();
      std::int64_t to = from + *move;
      // An out-of-range target leaves the order unchanged but still returns true. For example,
      // with siblings [7,8,9], moving 7 by 2 swaps places 0 and 2 to give [9,8,7], while a move of
      // 3 does nothing.
      if (to >= 0 && to < static_cast<std::int64_t>(siblings.size()))
        std::swap(siblings[static_cast<std::size_t>(from)], siblings[static_cast<std::size_t>(to)]);
    }
  }
  return true;
}

std::int32_t XmlNodeStore::AddNode() {
  // Any existing document, including its free list and CDATA data, is discarded before the new
  // root is made.
  Clear();
  XmlNode root;
  root.index = 1;
  nodes_.push_back(std::move(root));
  isFree_.push_back(false);
  root_ = 1;
  return 1;
}

std::int32_t XmlNodeStore::AddNode(std::int32_t parent) {
  std::int32_t p = Resolve(parent);
  if (p < 0) return -1;
  std::int32_t index;
  if (!freeIndices_.empty()) {
    // The front of the free list is taken, which is the lowest position in queue order, not the
    // lowest index.
    index = freeIndices_.front();
    freeIndices_.erase(freeIndices_.begin());
    isFree_[static_cast<std::size_t>(index) - 1] = false;
    // The old record is reset, so stale name, text, attributes and child links of the removed node
    // do not resurface.
    At(index) = XmlNode();
  } else {
    // Indices are int32, so the table stops growing at the largest int32 value.
    if (NodeCount() == std::numeric_limits<std::int32_t>::max()) return -1;
    nodes_.emplace_back();
    isFree_.push_back(false);
    index = NodeCount();
  }
  XmlNode& node = At(index);
  node.index = index;
  node.parent = p;
  // The new node always becomes the parent's last child.
  At(p).children.push_back(index);
  return index;
}

bool XmlNodeStore::EditAttributeText(std::vector<XmlAttribute>& attributes, char operation,
                                     std::string& text) {
  // The '>' operation reads no text; it overwrites `text`. For example, [{x,1},{y,2}] gives "
  // x=\"1\" y=\"2\"".
  if (operation == '>') {
    text.clear();
    for (const XmlAttribute& attribute : attributes)
      text += " " + attribute.name + "=\"" + attribute.value + "\"";
    return true;
  }
  std::vector<std::string> tokens = TagTokens(JoinAroundEquals(text));
  switch (operation) {
    case '+': {
      std::vector<XmlAttribute> pairs = PairsOf(tokens, 0);
      // Pairs are appended without checking names, so an attribute can end up listed twice.
      attributes.insert(attributes.end(), pairs.begin(), pairs.end());
      return true;
    }
    case '<':
      attributes = PairsOf(tokens, 0);
      return true;
    case '-': {
      // A token names an attribute by itself or by the part before its "=".
      std::vector<std::string> names;
      for (const std::string& token : tokens)
        if (!IsBlank(token)) names.push_back(token.substr(0, token.find('=')));
      std::erase_if(attributes, [&](const XmlAttribute& attribute) {
        return std::find(names.begin(), names.end(), attribute.name) != names.end();
      });
      return true;
    }
    case '%': {
      // Only attributes that already exist change value; a pair naming an unknown attribute is not
      // added.
      for (const XmlAttribute& pair : PairsOf(tokens, 0))
        for (XmlAttribute& attribute : attributes)
          if (attribute.name == pair.name) attribute.value = pair.value;
      return true;
    }
    default:
      return false;
  }
}

// ---- Paths ----------------------------------------------------------------------------------

std::int32_t XmlNodeStore::Step(std::int32_t current, std::string_view segment) const {
  // An empty segment fails, so a path with "//" or a trailing "/" resolves to -1.
  if (segment.empty()) return -1;
  if (current != 0 && State(current) == kInvalid) return -1;
  // "@#n" jumps straight to table index n and ignores `current`, apart from the validity check
  // above. "@#0" gives the root.
  if (segment.starts_with("@#")) {
    std::optional<std::int32_t> index = ReadIndex(segment.substr(2));
    return index.has_value() ? Resolve(*index) : -1;
  }
  if (segment.front() == '@') {
    std::optional<std::int32_t> position = ReadIndex(segment.substr(1));
    if (!position.has_value()) return -1;
    // At the document level the only child is the root, so only "@1" succeeds there.
    if (current == 0) return (*position == 1 && root_ != 0) ? root_ : -1;
    const std::vector<std::int32_t>& children = At(current).children;
    if (*position < 1 || static_cast<std::size_t>(*position) > children.size()) return -1;
    return children[static_cast<std::size_t>(*position) - 1];
  }
  if (current == 0) return (root_ != 0 && At(root_).name == segment) ? root_ : -1;
  // A name step takes the first child with that name, in child order.
  for (std::int32_t child : At(current).children)
    if (At(child).name == segment) return child;
  return -1;
}

std::int32_t XmlNodeStore::IndexOfPath(std::string_view path) const {
  if (path.empty()) return -1;
  // The walk starts at level 0, above the root. For example, "@1/@2/@2" goes root, then its second
  // child, then that child's second child.
  std::int32_t current = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view segment = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    current = Step(current, segment);
    if (current < 0) return -1;
    if (slash == std::string_view::npos) return current;
    start = slash + 1;
  }
}

bool XmlNodeStore::NodeAtPath(std::string_view path, XmlNode& node) const {
  std::int32_t index = IndexOfPath(path);
  return index >= 1 && CopyNode(index, node);
}

std::string XmlNodeStore::PathOfIndex(std::int32_t index) const {
  std::int32_t current = Resolve(index);
  if (current < 0) return std::string();
  std::vector<std::size_t> positions;
  // A live node's ancestors are live, so the walk ends at the root; a node left outside the tree
  // (its parent never closed) ends at parent 0 instead and has no path.
  while (current != root_) {
    std::int32_t parent = At(current).parent;
    if (parent < 1 || parent > NodeCount() || IsFree(parent)) return std::string();
    // The number of levels climbed is bounded by the table size, so the walk still ends if parent
    // links form a cycle.
    if (positions.size() > nodes_.size()) return std::string();
    const std::vector<std::int32_t>& siblings = At(parent).children;
    auto it = std::find(siblings.begin(), siblings.end(), current);
    if (it == siblings.end()) return std::string();
    // Positions are 1-based, as Step reads them. For example, if the root has children [2,5] and
    // node 5 has children [3,4], node 4 yields positions [2,2] and the path "@1/@2/@2".
    positions.push_back(static_cast<std::size_t>(it - siblings.begin()) + 1);
    current = parent;
  }
  std::string path = "@1";
  for (auto it = positions.rbegin(); it != positions.rend(); ++it)
    path += "/@" + std::to_string(*it);
  return path;
}

// ---- Writing --------------------------------------------------------------------------------

std::string XmlNodeStore::ToText() const {
  // NameOf(0) is empty both when there is no root and when the root has an empty name (as right
  // after AddNode()); both give empty output.
  if (NameOf(0).empty()) return std::string();
  std::string text(kDeclaration);
  WriteNode(root_, text);
  return text;
}

void XmlNodeStore::WriteNode(std::int32_t index, std::string& text) const {
  std::int32_t top = Resolve(index);
  if (top < 0) return;
  struct Frame {
    std::int32_t index;
    std::size_t nextChild;
  };
  // Each frame remembers which child comes next. This replaces recursion, so deep documents do not
  // exhaust the stack.
  std::vector<Frame> frames{{top, 0}};
  AppendStartTag(At(top), text);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    const XmlNode& node = At(frame.index);
    // Depth is capped at the table size, so even child lists that loop back close their tags and
    // the loop ends.
    if (frame.nextChild < node.children.size() && frames.size() <= nodes_.size()) {
      std::int32_t child = node.children[frame.nextChild++];
      // Freed or out-of-range child indices are skipped, and the walk moves on to the next child.
      if (child >= 1 && child <= NodeCount() && !IsFree(child)) {
        AppendStartTag(At(child), text);
        frames.push_back({child, 0});
      }
      continue;
    }
    AppendEndTag(node, text);
    frames.pop_back();
  }
}

// ---- Reading --------------------------------------------------------------------------------

bool XmlNodeStore::Load(std::string_view bytes, bool convertFromUtf8, bool splitOutsideQuotes) {
  Clear();
  std::string text(bytes);
  // The encoding step must come first, so that the CDATA marker is chosen against the same bytes
  // that Parse will see.
  ConvertEncoding(text, convertFromUtf8);
  ExtractCdata(text);
  if (!Parse(text, splitOutsideQuotes)) {
    Clear();
    return false;
  }
  return true;
}

bool XmlNodeStore::ConvertEncoding(std::string& bytes, bool force) {
  std::string declared;
  // Only the first "encoding" anywhere in the bytes counts. It need not lie inside the
  // declaration.
  std::size_t at = FindAsciiNoCase(bytes, "encoding");
  if (at != std::string::npos) {
    std::size_t from = at + std::string_view("encoding").size();
    std::size_t end = bytes.find("?>", from);
    if (end != std::string::npos) {
      for (char c : std::string_view(bytes).substr(from, end - from))
        if (c != '=' && c != '"' && c != '\'') declared.push_back(LowerAscii(c));
      std::size_t first = declared.find_first_not_of(" \t\r\n");
      std::size_t last = declared.find_last_not_of(" \t\r\n");
      declared =
          first == std::string::npos ? std::string() : declared.substr(first, last - first + 1);
    }
  }
  // A gb2312 declaration prevents conversion even when `force` is set.
  if (declared == "gb2312") return false;
  if (declared != "utf-8" && !force) return false;
  bytes = base::Utf8ToGbk(bytes);
  return true;
}

std::string XmlNodeStore::MakeMarker(std::string_view bytes, int letters) {
  // Each thread has its own generator, seeded once per thread.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> letter('A', 'Z');
  for (int attempt = 0; attempt < kMarkerTries; ++attempt) {
    std::string marker = "@";
    for (int i = 0; i < letters; ++i) marker.push_back(static_cast<char>(letter(generator)));
    if (bytes.find(marker) == std::string_view::npos) return marker;
  }
  return std::string();
}

int XmlNodeStore::ExtractCdata(std::string& bytes) {
  cdataSections_.clear();
  cdataMarker_ = MakeMarker(bytes);
  // Without a marker the sections stay in the text as they are: an empty marker would make every
  // "," in element text look like a placeholder.
  if (cdataMarker_.empty()) return 0;
  std::string out;
  std::size_t copied = 0;
  while (true) {
    std::size_t open = bytes.find(kCdataOpen, copied);
    if (open == std::string::npos) break;
    std::size_t contentStart = open + kCdataOpen.size();
    std::size_t close = bytes.find(kCdataClose, contentStart);
    if (close == std::string::npos) break;  // unterminated: the rest stays as it is
    cdataSections_.push_back(bytes.substr(contentStart, close - contentStart));
    out.append(bytes, copied, open - copied);
    // Each section becomes marker,number. with numbers from 1. For example,
    // "<a><![CDATA[x<y]]></a>" becomes "<a>@ABCDE,1.</a>", which hides the "<" from the split in
    // Parse.
    out += cdataMarker_ + "," + std::to_string(cdataSections_.size()) + ".";
    copied = close + kCdataClose.size();
  }
  // With no complete section the bytes stay as they are, but the marker stays set.
  if (cdataSections_.empty()) return 0;
  out.append(bytes, copied, std::string::npos);
  bytes = std::move(out);
  return static_cast<int>(cdataSections_.size());
}

std::string XmlNodeStore::ResolveCdata(std::string_view text) const {
  if (cdataMarker_.empty()) return std::string(text);
  std::size_t at = text.find(cdataMarker_);
  if (at == std::string_view::npos) return std::string(text);
  std::size_t comma = at + cdataMarker_.size();
  if (comma >= text.size() || text[comma] != ',') return std::string(text);
  std::size_t dot = text.find('.', comma + 1);
  if (dot == std::string_view::npos) return std::string(text);
  std::optional<std::int32_t> number = ReadIndex(text.substr(comma + 1, dot - comma - 1));
  if (!number.has_value() || *number < 1 ||
      static_cast<std::size_t>(*number) > cdataSections_.size())
    return std::string(text);
  // The whole text is replaced by the section content, so any other text around the placeholder is
  // dropped.
  return cdataSections_[static_cast<std::size_t>(*number) - 1];
}

void XmlNodeStore::SplitOutsideQuotes(std::string_view bytes, char separator,
                                      std::vector<std::string>& pieces, bool outsideQuotes) {
  pieces.clear();
  // The first piece is whatever comes before the first separator. For example, "a<b>c<d/>" gives
  // ["a", "b>c", "d/>"].
  pieces.emplace_back();
  bool inQuotes = false;
  for (char c : bytes) {
    // Quotes are tracked in both modes, but they only matter when `outsideQuotes` is set.
    if (c == '"') inQuotes = !inQuotes;
    if (c == separator && !(outsideQuotes && inQuotes)) {
      pieces.emplace_back();
      continue;
    }
    pieces.back().push_back(c);
  }
}

std::string XmlNodeStore::ClosingTagName(std::string_view piece) {
  std::string name;
  for (char c : piece)
    if (!IsSpace(c) && c != '/' && c != '>') name.push_back(c);
  return name;
}

bool XmlNodeStore::ParseTag(std::string_view piece, std::size_t length, std::size_t tagEnd,
                            XmlNode& node, bool isOpen) const {
  piece = piece.substr(0, std::min(length, piece.size()));
  if (tagEnd > piece.size()) return false;
  std::vector<std::string> tokens = TagTokens(JoinAroundEquals(piece.substr(0, tagEnd)));
  // A self-closing tag's "/" stands as a token of its own.
  std::string& lastToken = tokens.back();
  if (!lastToken.empty() && lastToken.back() == '/') {
    lastToken.pop_back();
    tokens.emplace_back("/");
  }
  node = XmlNode();
  // The name is the first token, so a piece that starts with white space gets an empty name and
  // usually fails on the next token.
  node.name = tokens.front();
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (IsBlank(token) || token == "/") continue;
    std::size_t eq = token.find('=');
    if (eq == std::string::npos) return false;
    node.attributes.push_back(
        {token.substr(0, eq), WithoutQuotes(std::string_view(token).substr(eq + 1))});
  }
  // Only an open tag takes text: everything after its ">" up to the next "<", which is its text
  // before the first child.
  if (isOpen && tagEnd < piece.size()) node.text = ResolveCdata(piece.substr(tagEnd + 1));
  return true;
}

bool XmlNodeStore::Parse(std::string_view bytes, bool splitOutsideQuotes) {
  nodes_.clear();
  isFree_.clear();
  freeIndices_.clear();
  root_ = 0;
  auto fail = [this] {
    nodes_.clear();
    isFree_.clear();
    freeIndices_.clear();
    root_ = 0;
    return false;
  };

  std::vector<std::string> pieces;
  SplitOutsideQuotes(bytes, '<', pieces, splitOutsideQuotes);

  // Open elements; the bottom one is a placeholder that never enters the table.
  std::vector<XmlNode> open(1);
  static const std::string kPlaceholderName = base::Gbk("文件");
  open.front().name = kPlaceholderName;
  std::int32_t last = 0;

  for (const std::string& piece : pieces) {
    // Blank pieces are skipped, as are pieces starting with "?" or "!": declarations, comments and
    // doctype lines. Non-blank text before the first tag has no ">" and so fails.
    if (IsBlank(piece) || piece.front() == '?' || piece.front() == '!') continue;
    std::size_t tagEnd = piece.rfind('>');
    if (tagEnd == std::string::npos) return fail();
    bool slashBeforeEnd = tagEnd > 0 && piece[tagEnd - 1] == '/';

    if (piece.front() == '/') {
      if (slashBeforeEnd) return fail();
      // If only the placeholder is open there is nothing to close, so a stray end tag fails.
      if (open.size() == 1 || ClosingTagName(piece) != open.back().name) return fail();
      XmlNode node = std::move(open.back());
      open.pop_back();
      // The index is set when the element closes, so it equals the table size after the push. For
      // example, "<r><a/><b></b></r>" gives a=1, b=2, r=3.
      node.index = last + 1;
      open.back().children.push_back(node.index);
      // Children closed earlier got their records before this node had an index; their parent
      // links are set now.
      for (std::int32_t child : node.children) At(child).parent = node.index;
      if (IsBlank(node.text)) node.text.clear();
      nodes_.push_back(std::move(node));
      isFree_.push_back(false);
      last = nodes_.back().index;
    } else if (slashBeforeEnd) {
      XmlNode node;
      if (!ParseTag(piece, piece.size(), tagEnd, node, false)) return fail();
      node.index = last + 1;
      open.back().children.push_back(node.index);
      nodes_.push_back(std::move(node));
      isFree_.push_back(false);
      last = nodes_.back().index;
    } else {
      XmlNode node;
      if (!ParseTag(piece, piece.size(), tagEnd, node, true)) return fail();
      open.push_back(std::move(node));
    }
  }
  // Elements still open are dropped; when the text ended early, the last element closed is the
  // root.
  root_ = last;
  return true;
}

}  // namespace doc
