/*
 * Encodes, parses and writes the run journal. Every free-form string is written with its byte
 * length in front (Sized), so IDs, lines and paths may hold any bytes. The header and each record
 * end in an MD5 of their body, which ParseJournal recomputes before it accepts them. The Reader
 * walks the bytes with a failure flag that stays set, so a parse can make all its reads and check
 * once at the end. JournalWriter writes the header and the taken-over records as one new file,
 * then appends records under its mutex while a syncer thread flushes them to the disk every
 * kSyncInterval and once more on Close.
 */
#include "run/RunJournal.h"

#include <cerrno>
#include <charconv>

#include "base/FileWrite.h"
#include "base/Files.h"
#include "base/Hash.h"
#include "run/OutputTarget.h"
#include "run/PackageRules.h"
#include "run/RunSettings.h"

namespace run {
namespace {

// The first line of every journal: ParseHeader refuses a file that does not start with exactly
// these bytes, and the header's MD5 covers them too.
constexpr std::string_view kMagic = "quillark-journal 1\n";

// Length-prefixed text: "abc" becomes "3:abc". The count is in bytes, so the text may hold line
// feeds or colons, and "ab" followed by "c" encodes differently from "a" followed by "bc".
std::string Sized(std::string_view text) {
  return std::to_string(text.size()) + ":" + std::string(text);
}

// Reads the journal's pieces from the front of a text; every read fails once the text runs out
// or holds something else.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Literal(std::string_view expected) {
    // A failed read leaves ok_ false for good, and every later read then fails too; callers can
    // chain their reads and test Ok() once.
    if (!ok_ || text_.substr(0, expected.size()) != expected) return ok_ = false;
    text_.remove_prefix(expected.size());
    return true;
  }
  // Digits up to (not including) the stop character, which is consumed.
  std::optional<long long> Number(char stop) {
    const std::size_t end = text_.find(stop);
    // end == 0 means there are no digits. More than 18 digits are refused, so the value always
    // fits a long long. Example: on "12:abc" with stop ':' the result is 12 and "abc" remains.
    if (!ok_ || end == std::string_view::npos || end == 0 || end > 18) {
      ok_ = false;
      return std::nullopt;
    }
    long long value = 0;
    const auto [ptr, error] = std::from_chars(text_.data(), text_.data() + end, value);
    // from_chars must use every character before the stop, so "1x:" fails on the x. A leading
    // minus would parse, so negative values are refused here.
    if (error != std::errc() || ptr != text_.data() + end || value < 0) {
      ok_ = false;
      return std::nullopt;
    }
    text_.remove_prefix(end + 1);
    return value;
  }
  // The rest of the line, without its line feed.
  std::optional<std::string_view> Line() {
    const std::size_t end = text_.find('\n');
    if (!ok_ || end == std::string_view::npos) {
      ok_ = false;
      return std::nullopt;
    }
    const std::string_view line = text_.substr(0, end);
    text_.remove_prefix(end + 1);
    return line;
  }
  // "<length>:<bytes>"
  std::optional<std::string_view> SizedText() {
    const std::optional<long long> size = Number(':');
    // The length may not reach past the end of the text. The bytes taken may contain line feeds;
    // the caller reads whatever follows them.
    if (!size || static_cast<unsigned long long>(*size) > text_.size()) {
      ok_ = false;
      return std::nullopt;
    }
    const std::string_view bytes = text_.substr(0, static_cast<std::size_t>(*size));
    text_.remove_prefix(bytes.size());
    return bytes;
  }
  std::optional<std::string_view> Bytes(std::size_t size) {
    if (!ok_ || size > text_.size()) {
      ok_ = false;
      return std::nullopt;
    }
    const std::string_view bytes = text_.substr(0, size);
    text_.remove_prefix(size);
    return bytes;
  }

  bool Ok() const { return ok_; }
  bool AtEnd() const { return text_.empty(); }
  // How many bytes of `whole`, the text this reader started on, have been read so far;
  // ParseJournal uses this to cut out the header body for its digest.
  std::size_t Consumed(std::string_view whole) const { return whole.size() - text_.size(); }

 private:
  std::string_view text_;
  bool ok_ = true;
};

std::string HeaderBody(const JournalHeader& header) {
  // listDigest is written bare and read back as a line, so it must hold no line feed; the package
  // path and the rules digest are Sized. The order here is the order in which ParseHeader reads.
  return std::string(kMagic) + "list " + header.listDigest + "\npackage " +
         Sized(header.packagePath) + "\nkind " + std::to_string(header.kind) + "\npictures " +
         (header.downloadPictures ? "1" : "0") + " " + (header.taobaoOnly ? "1" : "0") + " " +
         std::to_string(header.failurePolicy) + "\nrules " + Sized(header.rulesDigest) + "\n";
}

std::string RecordBody(const JournalRecord& record) {
  std::string body = Sized(record.offerId) + "\n";
  // A failed product writes "0 0:", so a parser always finds a flag and a sized text. Example: ID
  // "123" with no line and no files gives the body "3:123\n0 0:\n0\n".
  body += record.line ? "1 " + Sized(*record.line) : std::string("0 0:");
  body += "\n" + std::to_string(record.files.size()) + "\n";
  for (const std::string& file : record.files) body += Sized(file) + "\n";
  return body;
}

std::optional<JournalHeader> ParseHeader(Reader& reader) {
  JournalHeader header;
  // Reads after a failure have no effect; only the final Ok() decides the result.
  reader.Literal(kMagic);
  reader.Literal("list ");
  if (auto line = reader.Line()) header.listDigest = std::string(*line);
  reader.Literal("package ");
  if (auto path = reader.SizedText()) header.packagePath = std::string(*path);
  // SizedText leaves the package path's line feed unread, so this literal starts with it.
  reader.Literal("\nkind ");
  if (auto kind = reader.Number('\n')) header.kind = static_cast<int>(*kind);
  reader.Literal("pictures ");
  if (auto download = reader.Number(' ')) header.downloadPictures = *download != 0;
  if (auto taobao = reader.Number(' ')) header.taobaoOnly = *taobao != 0;
  if (auto policy = reader.Number('\n')) header.failurePolicy = static_cast<int>(*policy);
  reader.Literal("rules ");
  if (auto rules = reader.SizedText()) header.rulesDigest = std::string(*rules);
  reader.Literal("\n");
  if (!reader.Ok()) return std::nullopt;
  return header;
}

std::optional<JournalRecord> ParseRecordBody(std::string_view body) {
  Reader reader(body);
  JournalRecord record;
  if (auto id = reader.SizedText()) record.offerId = std::string(*id);
  reader.Literal("\n");
  const std::optional<long long> hasLine = reader.Number(' ');
  const std::optional<std::string_view> line = reader.SizedText();
  // Any flag other than 1 leaves the record without a line (a failed product), even when text
  // follows the flag.
  if (hasLine && line && *hasLine == 1) record.line = std::string(*line);
  reader.Literal("\n");
  const std::optional<long long> count = reader.Number('\n');
  // The loop also stops at the first failed read, so a large count in a damaged body does not keep
  // it running.
  for (long long i = 0; count && i < *count && reader.Ok(); ++i) {
    if (auto file = reader.SizedText()) record.files.emplace_back(*file);
    reader.Literal("\n");
  }
  // The body must be used up exactly; any bytes left over make the record invalid.
  if (!reader.Ok() || !reader.AtEnd()) return std::nullopt;
  return record;
}

}  // namespace

std::string JournalPathOf(const std::string& packagePath) {
  return packagePath + ".journal";
}

bool DiscardUnfinishedRun(const std::string& packagePath) {
  const bool journalGone = base::RemoveFile(JournalPathOf(packagePath));
  // Only a path a run could use has a picture folder of its own: without a base name the folder
  // would be the package's own folder, without a "." the package itself.
  const OutputTarget target = OutputTargetOf(packagePath);
  if (target.baseName.empty() || target.baseName == base::FileNameOf(packagePath)) {
    return journalGone;
  }
  // RemoveTree runs whether or not the journal was removed, and either failure makes the result
  // false.
  return base::RemoveTree(target.PictureFolder()) && journalGone;
}

std::string ListDigest(const std::vector<RunRow>& rows) {
  std::string text;
  // The Sized fields keep apart rows that would otherwise join to the same text; any change of an
  // ID, a title or the order changes the digest.
  for (const RunRow& row : rows) text += Sized(row.id) + Sized(row.title) + "\n";
  return base::Md5Hex(text);
}

JournalHeader HeaderFor(const std::vector<RunRow>& rows, const std::string& absolutePackagePath,
                        const RunSettings& settings, const PackageRules& rules) {
  // If any field differs from a journal's stored header, PlanRun treats that journal as another
  // run's.
  JournalHeader header;
  header.listDigest = ListDigest(rows);
  header.packagePath = absolutePackagePath;
  header.kind = static_cast<int>(settings.Format());
  header.downloadPictures = settings.DownloadDescriptionPictures();
  header.taobaoOnly = settings.TaobaoOnly();
  header.failurePolicy = static_cast<int>(settings.FailurePolicy());
  header.rulesDigest = rules.Digest();
  return header;
}

std::string EncodeHeader(const JournalHeader& header) {
  const std::string body = HeaderBody(header);
  // The digest covers the whole body, including the first line.
  return body + "header-end " + base::Md5Hex(body) + "\n";
}

std::string EncodeRecord(const JournalRecord& record) {
  const std::string body = RecordBody(record);
  // Layout: "record <item> <body size> <MD5 of body>", a line feed, the body, then a line feed
  // that ParseJournal expects after the counted bytes.
  return "record " + std::to_string(record.itemNumber) + " " + std::to_string(body.size()) + " " +
         base::Md5Hex(body) + "\n" + body + "\n";
}

JournalContents ParseJournal(std::string_view bytes, bool headerOnly) {
  JournalContents contents;
  // The bytes are in hand, so the file counts as found and readable; only headerValid and the
  // records depend on what the bytes contain.
  contents.found = true;
  contents.readable = true;
  Reader reader(bytes);
  const std::optional<JournalHeader> header = ParseHeader(reader);
  // The header's bytes as far as they were read, from the first line to the line feed after the
  // rules digest; the stored MD5 must match them.
  const std::string_view headerBody = bytes.substr(0, reader.Consumed(bytes));
  reader.Literal("header-end ");
  const std::optional<std::string_view> digest = reader.Line();
  // If the header cannot be parsed or its digest differs, headerValid stays false and no records
  // are read.
  if (!header || !digest || *digest != base::Md5Hex(headerBody)) return contents;
  contents.headerValid = true;
  contents.header = *header;
  if (headerOnly) return contents;

  while (!reader.AtEnd()) {
    // Each record is read on a copy, so a broken record leaves `reader` just after the last good
    // one.
    Reader attempt = reader;
    attempt.Literal("record ");
    const std::optional<long long> item = attempt.Number(' ');
    const std::optional<long long> size = attempt.Number(' ');
    const std::optional<std::string_view> sum = attempt.Line();
    const std::optional<std::string_view> body =
        size ? attempt.Bytes(static_cast<std::size_t>(*size)) : std::nullopt;
    attempt.Literal("\n");
    // Item numbers below 1 are refused, because TakeOver turns them into row indexes by
    // subtracting 1. The first record that is cut short, has a wrong digest or has an unparsable
    // body ends the journal.
    if (!attempt.Ok() || !item || *item < 1 || !body || *sum != base::Md5Hex(*body)) break;
    std::optional<JournalRecord> record = ParseRecordBody(*body);
    if (!record) break;
    record->itemNumber = static_cast<int>(*item);
    contents.records.push_back(std::move(*record));
    reader = attempt;
  }
  return contents;
}

JournalContents ReadJournal(const std::string& path, bool headerOnly) {
  JournalContents contents;
  // A folder or a device of that name is no journal, nor is a link (a run does not write through
  // one).
  if (!base::IsRegularFile(path) || base::IsLink(path)) return contents;
  std::string bytes;
  // A file that stands there but cannot be read is found but not readable; PlanRun counts it as
  // another run's journal.
  if (base::ReadFileBytes(path, bytes) != 0) {
    contents.found = true;
    return contents;
  }
  return ParseJournal(bytes, headerOnly);
}

JournalWriter::~JournalWriter() {
  Close();
}

int JournalWriter::Start(const std::string& path, const JournalHeader& header,
                         const std::vector<JournalRecord>& records) {
  // Ends any earlier session first. The old syncer thread is joined before syncer_ is assigned
  // again, since assigning to a joinable std::thread ends the program.
  Close();
  std::string bytes = EncodeHeader(header);
  for (const JournalRecord& record : records) bytes += EncodeRecord(record);
  // The header and the taken-over records reach the disk as one new file; the last part of the
  // path may not be a link.
  if (const int error = base::ReplaceFileWhole(path, bytes, {.link = base::LastLink::kRefuse});
      error != 0) {
    return error;
  }
  std::lock_guard lock(mutex_);
  // If opening fails, no syncer starts and every Append of this session returns EBADF.
  if (const int error = file_.Open(path); error != 0) return error;
  // Close left closing_ true; without this reset the new syncer would leave at once.
  closing_ = false;
  dirty_ = false;
  syncer_ = std::thread([this] { SyncLoop(); });
  return 0;
}

int JournalWriter::Append(const JournalRecord& record) {
  // The record is encoded before the lock is taken, so workers do not wait for each other's
  // formatting.
  const std::string bytes = EncodeRecord(record);
  std::lock_guard lock(mutex_);
  if (!file_.IsOpen()) return EBADF;
  const int error = file_.Write(bytes);
  if (error != 0) {
    // After a failed write no later record is written, so the file never holds a record that
    // stands after a gap.
    file_.Close();
    return error;
  }
  // The syncer picks this up and flushes at its next wake.
  dirty_ = true;
  return 0;
}

int JournalWriter::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  // Wakes the syncer from its wait, so it makes its last flush and leaves before the file is
  // closed.
  wake_.notify_all();
  if (syncer_.joinable()) syncer_.join();
  std::lock_guard lock(mutex_);
  return file_.Close();
}

void JournalWriter::SyncLoop() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    // Sleeps until kSyncInterval passes or Close sets closing_. The check after the wait still
    // runs, so records appended before Close are flushed.
    wake_.wait_for(lock, kSyncInterval, [this] { return closing_; });
    if (dirty_ && file_.IsOpen()) {
      dirty_ = false;
      // Runs with the mutex held, so an Append waits until the flush ends.
      file_.Sync();
    }
  }
}

}  // namespace run
