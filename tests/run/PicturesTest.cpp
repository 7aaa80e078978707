/*
 * Tests the picture side of a run, in two groups. The first checks pure helpers: cleaning a
 * description for a doubled-quote field, picking a picture kind from leading bytes, building
 * folder and file names, and percent-encoding addresses. The second drives the two download steps
 * through a RunContext. LocalizeDescriptionPictures saves description pictures under pkg/<folder
 * from the subject> and points the references at the saved files. SaveMainPictures writes main
 * pictures under names handed out by a shared MainPictureNames and builds the record's image list.
 * Downloads come from FakePictures, which answers each address from a queue of replies, and
 * FileSizeLimit makes writes fail as on a full disk.
 */
#include "run/Pictures.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <stop_token>
#include <utility>
#include <vector>

#include "FakeGateway.h"
#include "base/CodePage.h"
#include "base/Hash.h"
#include "support/TempDir.h"

namespace run {
namespace {

using base::Gbk;

// Each case shows one cleaning rule. Commas become full-width commas, quotes are doubled, and CR
// LF and LF pairs vanish while a lone CR stays. A handful of named entities are decoded, and
// everything else stays as written, even "&amp;lt;".
TEST(CleanDescriptionTest, MakesTheTextFitForAQuotedField) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a,b,c", Gbk("a，b，c")},
      {"&quot;x&quot;", "\"\"x\"\""},
      {"say \"hi\"", "say \"\"hi\"\""},
      {"a\r\nb\nc\rd", "abc\rd"},
      {"&lt;p&gt;", "<p>"},
      {"&amp;nbsp;", " "},
      {"&amp;ldquo;x&amp;rdquo;&amp;hellip;&amp;mdash;", Gbk("“x”…—")},
      {"&amp;copy; &#169; &amp;", "&amp;copy; &#169; &amp;"},
      {"&amp;lt;", "&amp;lt;"},
      {Gbk("中文,乗"), Gbk("中文，乗")},
  };
  // Streaming the input names the failing case in the report.
  for (const auto& c : cases) EXPECT_EQ(CleanDescription(c.in), c.out) << c.in;
}

// PictureKind looks only at the leading bytes. A known signature gives a short lower-case
// extension, and any other content gets a name ending in ".JPG", which is bare ".JPG" for no
// bytes.
TEST(PictureKindTest, KindFromTheFirstBytes) {
  const struct {
    std::string bytes;
    std::string kind;
  } cases[] = {
      {std::string("\xFF\xD8\xFF\xE0", 4), "jpg"},
      {std::string("\x89PNG\r\n\x1a\n", 8), "png"},
      {"GIF89a....", "gif"},
      {"GIF87a", "gif"},
      {"BM....", "bmp"},
      {"\x0A\x05", "pcx"},
      {"MM\x00*", "tiff"},
      {"II*\x00", "tiff"},
      {std::string("\x00\x00\x02\x00\x00", 5), "tga"},
      {std::string("\x00\x00\x10\x00\x00", 5), "tga"},
      {std::string("\x00\x00\x01\x00\x01\x00\x20\x20", 8), "ico"},
      {std::string("\x00\x00\x10\x01\x00\x20\x20", 7), "ico"},
      {std::string("\x00\x00\x02\x00\x01\x00\x20\x20", 8), "cur"},
      {"FORM....", "iff"},
      {"RIFF....", "ani"},
      {"GIF", "474946.JPG"},
      {"<!DOCTYPE html>", "3C21444F43.JPG"},
      {"", ".JPG"},
  };
  // The expected kind is streamed so a failure shows which signature broke.
  for (const auto& c : cases) EXPECT_EQ(PictureKind(c.bytes), c.kind) << c.kind;
}

// Slashes, backslashes, dots, percent signs, spaces and colons are dropped. Every other byte of a
// double-byte character is kept together with its lead byte.
TEST(PicturePathsTest, FolderNameDropsPathCharactersButKeepsWholeCharacters) {
  // Six separator characters removed leave the seven letters, so "a/b\\c.d%e f:g" becomes
  // "abcdefg".
  EXPECT_EQ(DescriptionFolderName("a/b\\c.d%e f:g"), "abcdefg");
  // 乗 ends in the byte of "\\": the character stays whole.
  EXPECT_EQ(DescriptionFolderName(Gbk("乗 x.y")), Gbk("乗xy"));
  // A name made only of dropped characters gives an empty folder name; the test at the end of the
  // description group shows where such pictures go.
  EXPECT_EQ(DescriptionFolderName("/. :"), "");
}

// DescriptionFolderOnDisk keeps a name whose UTF-8 form is at most 255 bytes. A longer one is cut
// and gets a hyphen plus eight hex digits of the MD5 of the whole name, so cut names stay
// distinct.
TEST(PicturePathsTest, FolderOnDiskIsAFileNameTheFileSystemTakes) {
  const std::string long120 = [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += Gbk("杯");
    return s;
  }();
  // The tail is 9 bytes: the hyphen and the first 8 hex digits of the full name's digest.
  const std::string tail = "-" + base::Md5Hex(long120).substr(0, 8);
  std::string cut82;
  for (int i = 0; i < 82; ++i) cut82 += Gbk("杯");
  // For ASCII one byte is one character, so 246 letters plus the 9-byte tail make exactly 255.
  const std::string ascii300(300, 'a');
  const struct {
    const char* what;
    std::string name;
    std::string onDisk;
  } cases[] = {
      {"short name unchanged", Gbk("保温杯500ml"), Gbk("保温杯500ml")},
      {"zero byte left out", std::string("cup\0x", 5), "cupx"},
      {"unreadable byte left out",
       "cup\xFF"
       "x",
       "cupx"},
      // 82 characters of 3 UTF-8 bytes and the 9 bytes of the tail make 255.
      {"120 CJK characters", long120, cut82 + tail},
      {"300 ASCII letters", ascii300,
       std::string(246, 'a') + "-" + base::Md5Hex(ascii300).substr(0, 8)},
  };
  // Each case is checked for its exact value and for the 255-byte bound after conversion to UTF-8.
  for (const auto& c : cases) {
    EXPECT_EQ(DescriptionFolderOnDisk(c.name), c.onDisk) << c.what;
    EXPECT_LE(base::GbkToUtf8(DescriptionFolderOnDisk(c.name)).size(), 255u) << c.what;
  }
  // Two long titles with the same beginning keep folders of their own.
  EXPECT_NE(DescriptionFolderOnDisk(long120 + "a"), DescriptionFolderOnDisk(long120 + "b"));
}

// The short name is the 16 hex digits from offset 8 of the 32-digit MD5 of the address without its
// scheme.
TEST(PicturePathsTest, ShortNameIsTheMiddleOfTheDigest) {
  const std::string digest = base::Md5Hex("img.example/a.jpg");
  EXPECT_EQ(DescriptionPictureShortName("img.example/a.jpg"), digest.substr(8, 16));
}

TEST(PicturePathsTest, AddressEncodesChineseCharactersAsGbk) {
  // A default-constructed matcher is enough; the function is expected to set its own pattern.
  doc::RegexMatcher cjk;
  // Two equal characters are both encoded; "%" signs already there stay; "amp;" goes.
  EXPECT_EQ(DescriptionPictureAddress(Gbk("img.example/图图/a%20b.jpg?x=1&amp;y=2"), cjk),
            "img.example/%CD%BC%CD%BC/a%20b.jpg?x=1&y=2");
  // 乗's second byte is the backslash byte, and it is percent-encoded together with the lead byte
  // rather than left as a separator.
  EXPECT_EQ(DescriptionPictureAddress(Gbk("img.example/中-乗.jpg"), cjk),
            "img.example/%D6%D0-%81%5C.jpg");
  // An address without CJK characters comes back unchanged.
  EXPECT_EQ(DescriptionPictureAddress("img.example/plain.jpg", cjk), "img.example/plain.jpg");
}

// A main picture name is the MD5 of time, then the two text arguments; when that file is taken,
// the time moves on by one.
TEST(MainPictureNamesTest, NamesWithinOneMillisecondStayDistinct) {
  testsupport::TempDir dir;
  MainPictureNames names;
  // Arguments are folder, extension, the two name parts, a millisecond time and the bytes. Two
  // writes at the same time 1000 give names from 1000 and 1001.
  const MainPictureNames::Stored first = names.Write(dir.Path(), ".tbi", "t", "1", 1000, "a");
  const MainPictureNames::Stored second = names.Write(dir.Path(), ".tbi", "t", "1", 1000, "b");
  EXPECT_EQ(first.name, base::Md5Hex("1000t1"));
  EXPECT_EQ(second.name, base::Md5Hex("1001t1"));
  EXPECT_TRUE(first.written && second.written);
  EXPECT_EQ(testsupport::ReadBytes(dir.File(first.name + ".tbi")), "a");
  EXPECT_EQ(testsupport::ReadBytes(second.path), "b");

  // A file left by an earlier run, or a folder, also moves the time on and stays as it was.
  testsupport::WriteBytes(dir.File(base::Md5Hex("2000t1") + ".tbi"), "old");
  // A folder under the next name counts as taken too, so the third write skips 2000 and 2001 and
  // lands on 2002.
  std::filesystem::create_directory(dir.File(base::Md5Hex("2001t1") + ".tbi"));
  const MainPictureNames::Stored third = names.Write(dir.Path(), ".tbi", "t", "1", 2000, "new");
  EXPECT_EQ(third.name, base::Md5Hex("2002t1"));
  EXPECT_EQ(testsupport::ReadBytes(dir.File(base::Md5Hex("2000t1") + ".tbi")), "old");
  EXPECT_EQ(testsupport::ReadBytes(third.path), "new");
  // The same name with the other extension is free.
  EXPECT_EQ(names.Write(dir.Path(), ".ali", "u", "2", 3000, "").name, base::Md5Hex("3000u2"));

  // A folder that is missing: the write fails and the name stays given out.
  const MainPictureNames::Stored lost =
      names.Write(dir.File("missing"), ".tbi", "v", "3", 4000, "x");
  // written is false, but the name is still reserved.
  EXPECT_FALSE(lost.written);
  EXPECT_EQ(lost.name, base::Md5Hex("4000v3"));
  // Next at the same time therefore skips the name given to the failed write and returns the one
  // from 4001.
  EXPECT_EQ(names.Next("v", "3", 4000), base::Md5Hex("4001v3"));
}

// Answers picture requests from a table; each address answers its listed replies in turn (none:
// the run's stop cancelled the download), then fails with empty bytes.
class FakePictures {
 public:
  using Replies = std::vector<std::optional<std::string>>;
  // Set replaces the whole queue for an address, so a test can reload it between runs.
  void Set(const std::string& url, Replies replies) { replies_[url] = std::move(replies); }
  // The stop token is ignored; a nullopt reply alone decides whether a download counts as
  // cancelled.
  net::FetchResult Fetch(const std::string& url, std::stop_token) {
    // The lock covers both maps, which Fetch changes and Requests reads.
    std::lock_guard lock(mutex_);
    requests_.push_back(url);
    // operator[] makes an empty queue for an unknown address, so such a request gets the default
    // FetchResult.
    auto& replies = replies_[url];
    if (replies.empty()) return {};
    // Copy the front, then erase it: each reply is given once, in order.
    std::optional<std::string> reply = replies.front();
    replies.erase(replies.begin());
    if (!reply) return runtest::CancelledByStop();
    return runtest::Answered(std::move(*reply));
  }
  // Returns a copy taken under the lock so callers can compare it after later fetches.
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // mutable so the const Requests can still lock.
  mutable std::mutex mutex_;
  std::map<std::string, Replies> replies_;
  std::vector<std::string> requests_;
};

// Each is a known signature followed by "rest", so PictureKind gives png and jpg for the saved
// files.
const std::string kPng("\x89PNG\r\n\x1a\nrest", 12);
const std::string kJpg("\xFF\xD8\xFF\xE0rest", 8);

class DescriptionPicturesTest : public ::testing::Test {
 protected:
  // Runs the description step for a product titled "Cup 1.5L" (folder "Cup15L") with the given
  // settings and returns the resulting description.
  std::string Localize(const std::string& details, const FixedRunSettings& settings,
                       bool* finished = nullptr) {
    // With thread 2 and index 7 passed below, total 9 makes the "2" and "7/9" seen in the log
    // lines.
    RunContext context;
    context.total = 9;
    // The root ends in a separator and the package folder is "pkg", so pictures land in
    // <temp>/pkg/Cup15L.
    context.target = OutputTarget{dir_.Path() + testsupport::kSeparator, "pkg"};
    context.settings = &settings;
    context.log = [this](const std::string& message) { messages_.push_back(message); };
    // Once stop_ is set the checkpoint returns false, and the step ends before its next download.
    context.checkPoint = [this] { return !stop_; };
    context.fetchPicture = [this](const std::string& url, std::stop_token stop) {
      return pictures_.Fetch(url, stop);
    };
    // Called again in the same test, create_directory just returns false for the existing folder.
    std::filesystem::create_directory(dir_.File("pkg"));
    ProductRecord record;
    record.subject = "Cup 1.5L";
    record.details = details;
    doc::RegexMatcher pictureMatcher, cjkMatcher;
    // 2 and 7 are the thread and product numbers in the log lines. The result tells whether the
    // step ran to its end.
    const bool done =
        LocalizeDescriptionPictures(record, pictureMatcher, cjkMatcher, 2, 7, context);
    if (finished) *finished = done;
    return record.details;
  }

  std::string LocalRef(const std::string& captured, const std::string& kind) const {
    return testsupport::LocalAddress(dir_.Path() + "/pkg/Cup15L/" +
                                     DescriptionPictureShortName(captured) + "." + kind);
  }
  std::string LocalFile(const std::string& captured, const std::string& kind) const {
    return dir_.Path() + "/pkg/Cup15L/" + DescriptionPictureShortName(captured) + "." + kind;
  }
  // Progress line for picture i of count. Img-tag pictures and backgrounds are counted as separate
  // groups.
  std::string DownloadLine(int i, int count) const {
    return Gbk(" 线程：2  正在下载第:7/9 个宝贝 描述图片 ") + std::to_string(i) + "/" +
           std::to_string(count) + "\r\n";
  }

  testsupport::TempDir dir_;
  FakePictures pictures_;
  std::vector<std::string> messages_;
  // Read by the checkpoint lambda on every call.
  bool stop_ = false;
};

// Two pictures in img tags (one written in lower case) and one table background, as the
// description stands after cleaning (quotes doubled).
const std::string kDetails =
    "<p><img src=\"\"http://pic.taobao.com/a.png\"\">x<IMG alt=\"\"\"\" "
    "src=\"\"http://other.example/b.jpg\"\"></p><td background=\"\"http://img.taobao.com/"
    "bg.png\"\">";

// Each address answers once; the saved extension comes from the bytes, not from the address.
TEST_F(DescriptionPicturesTest, DownloadedPicturesPointAtTheSavedFiles) {
  pictures_.Set("http://pic.taobao.com/a.png", {kPng});
  pictures_.Set("http://other.example/b.jpg", {kJpg});
  pictures_.Set("http://img.taobao.com/bg.png", {kPng});
  const std::string details =
      Localize(kDetails, FixedRunSettings(PackageFormat::TaobaoAssistant, true, false, 1));

  // Both the lower-case and the upper-case tag are rewritten, and the doubled quotes around each
  // reference stay.
  EXPECT_EQ(details, "<p><img src=\"\"" + LocalRef("pic.taobao.com/a.png", "png") +
                         "\"\">x<IMG alt=\"\"\"\" src=\"\"" +
                         LocalRef("other.example/b.jpg", "jpg") + "\"\"></p><td background=\"\"" +
                         LocalRef("img.taobao.com/bg.png", "png") + "\"\">");
  EXPECT_EQ(testsupport::ReadBytes(LocalFile("pic.taobao.com/a.png", "png")), kPng);
  EXPECT_EQ(testsupport::ReadBytes(LocalFile("other.example/b.jpg", "jpg")), kJpg);
  // Two img-tag pictures give 1/2 and 2/2, then the one background gives 1/1.
  EXPECT_EQ(messages_,
            (std::vector<std::string>{DownloadLine(1, 2), DownloadLine(2, 2), DownloadLine(1, 1)}));
}

// A link planted where the product's picture folder goes, or where a picture file goes, is not
// written through: the pictures keep their remote references and the link's target stays as it was.
TEST_F(DescriptionPicturesTest, NothingIsWrittenThroughALink) {
  // A folder outside the package whose contents must not change in either round.
  const std::string victim = dir_.File("victim");
  std::filesystem::create_directory(victim);
  std::filesystem::create_directory(dir_.File("pkg"));
  for (const bool folderIsLink : {true, false}) {
    SCOPED_TRACE(folderIsLink);
    // Clear the previous round's link or folder so each round starts from its own setup.
    std::filesystem::remove_all(dir_.File("pkg/Cup15L"));
    std::error_code error;
    if (folderIsLink) {
      // The error_code overload lets a platform without link rights skip instead of throwing.
      std::filesystem::create_directory_symlink(victim, dir_.File("pkg/Cup15L"), error);
    } else {
      std::filesystem::create_directory(dir_.File("pkg/Cup15L"));
      testsupport::WriteBytes(victim + "/precious.png", "precious");
      // The link sits at the exact path the picture for b.png would be saved to.
      std::filesystem::create_symlink(victim + "/precious.png",
                                      LocalFile("other.example/b.png", "png"), error);
    }
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    pictures_.Set("http://other.example/b.png", {kPng});
    const std::string details =
        Localize("<img src=\"\"http://other.example/b.png\"\">",
                 FixedRunSettings(PackageFormat::TaobaoAssistant, true, false, 1));
    // In both rounds the reference stays remote.
    EXPECT_EQ(details, "<img src=\"\"http://other.example/b.png\"\">");
    const auto inVictim = std::filesystem::directory_iterator(victim);
    // Folder-link round: the target folder stays empty. File-link round: only precious.png is
    // there.
    EXPECT_EQ(std::distance(begin(inVictim), end(inVictim)), folderIsLink ? 0 : 1);
    if (!folderIsLink) {
      // The linked file keeps its old content.
      EXPECT_EQ(testsupport::ReadBytes(victim + "/precious.png"), "precious");
    }
  }
}

// The last settings argument is the failure policy for a download with no bytes. With no replies
// queued, the fake answers empty.
TEST_F(DescriptionPicturesTest, EmptyDownloadFollowsTheFailurePolicy) {
  const std::string details = "<img src=\"\"http://x.example/a.png\"\">";
  const std::string removed = "<img src=\"\"\"\">";
  const std::string head = Gbk(" 线程：2  第:7/9");
  const struct {
    int policy;
    FakePictures::Replies replies;
    std::string expected;
    std::vector<std::string> extraLines;
    bool fileSaved;
  } cases[] = {
      {1, {}, details, {}, false},
      {0, {}, details, {}, false},  // an unknown policy keeps the reference like 1
      {2, {}, removed, {head + Gbk(" 个宝贝 描述图片 字节集为0 已经删除 ") + "1/1\r\n"}, false},
      {3,
       {"", kPng},
       "",
       {head + Gbk(" 个宝贝 描述图片 字节集为0 正在重新下载 ") + "1/1\r\n"},
       true},
      {3,
       {},
       removed,
       {head + Gbk(" 个宝贝 描述图片 字节集为0 正在重新下载 ") + "1/1\r\n",
        head + Gbk(" 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 ") + "1/1\r\n"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy);
    messages_.clear();
    // Removing pkg keeps a file saved in one case from counting in the next.
    std::filesystem::remove_all(dir_.File("pkg"));
    pictures_.Set("http://x.example/a.png", c.replies);
    const std::string result =
        Localize(details, FixedRunSettings(PackageFormat::TaobaoAssistant, true, false, c.policy));
    // The saved case depends on the temporary folder, so its expected reference is built here.
    const std::string expected =
        c.fileSaved ? "<img src=\"\"" + LocalRef("x.example/a.png", "png") + "\"\">" : c.expected;
    EXPECT_EQ(result, expected);
    std::vector<std::string> lines{DownloadLine(1, 1)};
    lines.insert(lines.end(), c.extraLines.begin(), c.extraLines.end());
    EXPECT_EQ(messages_, lines);
    // Only the policy-3 case whose retry succeeded leaves a file.
    EXPECT_EQ(std::filesystem::exists(LocalFile("x.example/a.png", "png")), c.fileSaved);
  }
}

// The third settings flag turns on the Taobao-only mode.
TEST_F(DescriptionPicturesTest, TaobaoOnlyModeSkipsOtherHostsAndKeepsFailedReferences) {
  pictures_.Set("http://img.taobao.com/bg.png", {kPng});
  // pic.taobao.com/a.png answers nothing.
  const std::string details =
      Localize(kDetails, FixedRunSettings(PackageFormat::TaobaoAssistant, true, true, 2));
  // a.png gets no bytes and keeps its reference even under policy 2. b.jpg is on another host, so
  // it is skipped without a request, and only bg.png is localized.
  EXPECT_EQ(details,
            "<p><img src=\"\"http://pic.taobao.com/a.png\"\">x<IMG alt=\"\"\"\" "
            "src=\"\"http://other.example/b.jpg\"\"></p><td background=\"\"" +
                LocalRef("img.taobao.com/bg.png", "png") + "\"\">");
  EXPECT_EQ(messages_,
            (std::vector<std::string>{
                DownloadLine(1, 2),
                Gbk(" 线程：2  正在下载第:7/9 个宝贝 描述图片 2/2  非淘宝空间图片 已跳过\r\n"),
                DownloadLine(1, 1)}));
  // No empty file stands in for the picture that could not be downloaded.
  EXPECT_FALSE(std::filesystem::exists(LocalFile("pic.taobao.com/a.png", ".JPG")));
  // The skipped host is never asked for.
  EXPECT_EQ(pictures_.Requests(), (std::vector<std::string>{"http://pic.taobao.com/a.png",
                                                            "http://img.taobao.com/bg.png"}));
}

// Nothing is queued for this address, so both downloads fail and policy 1 keeps the text; only the
// requested addresses are checked.
TEST_F(DescriptionPicturesTest, ChineseCharactersAreEncodedOnlyOutsideTheTaobaoOnlyMode) {
  const std::string details = Gbk("<img src=\"\"http://a.taobao.com/图.png?a=1&amp;b=2\"\">");
  Localize(details, FixedRunSettings(PackageFormat::TaobaoAssistant, true, false, 1));
  Localize(details, FixedRunSettings(PackageFormat::TaobaoAssistant, true, true, 1));
  // Outside the mode the character is sent as GBK percent escapes; inside it the raw GBK bytes go
  // out. In both, "&amp;" becomes "&".
  EXPECT_EQ(pictures_.Requests(),
            (std::vector<std::string>{"http://a.taobao.com/%CD%BC.png?a=1&b=2",
                                      Gbk("http://a.taobao.com/图.png?a=1&b=2")}));
}

TEST_F(DescriptionPicturesTest, AnEmptyAddressLeavesTheRestOfTheDescriptionAlone) {
  // A picture written as just "http://" would make every "http://" of the description its
  // reference; removing it must not strip the other pictures and links.
  const std::string details =
      "<img src=\"\"http://\"\"><img src=\"\"http://x.example/a.png\"\">"
      "<a href=\"\"http://shop.example/\"\">shop</a>";
  for (int policy : {1, 2, 3}) {
    SCOPED_TRACE(policy);
    messages_.clear();
    // Queued again because the previous round used up the reply.
    pictures_.Set("http://x.example/a.png", {kPng});
    const std::string result =
        Localize(details, FixedRunSettings(PackageFormat::TaobaoAssistant, true, false, policy));
    EXPECT_EQ(result, "<img src=\"\"http://\"\"><img src=\"\"" +
                          LocalRef("x.example/a.png", "png") +
                          "\"\"><a href=\"\"http://shop.example/\"\">shop</a>");
    // Both img tags are counted in the progress lines, though only the second is fetched.
    EXPECT_EQ(messages_, (std::vector<std::string>{DownloadLine(1, 2), DownloadLine(2, 2)}));
  }
  // No request for the empty address.
  for (const std::string& url : pictures_.Requests()) EXPECT_NE(url, "http://");
}

// The checkpoint fails before the first download: the step reports unfinished and changes nothing.
TEST_F(DescriptionPicturesTest, StopAtTheCheckPointBeforeADownload) {
  stop_ = true;
  bool finished = true;
  const std::string details = Localize(
      kDetails, FixedRunSettings(PackageFormat::TaobaoAssistant, true, false, 1), &finished);
  EXPECT_FALSE(finished);
  EXPECT_EQ(details, kDetails);
  EXPECT_TRUE(pictures_.Requests().empty());
}

// A download the run's stop cancelled ends the step where it is: the references not yet replaced
// stay, and nothing more is fetched.
TEST_F(DescriptionPicturesTest, ACancelledDownloadEndsTheStep) {
  // b.png is never queued; it must never be reached.
  const std::string details =
      "<img src=\"\"http://x.taobao.com/a.png\"\"><img src=\"\"http://x.taobao.com/b.png\"\">";
  const struct {
    const char* what;
    bool taobaoOnly;
    FakePictures::Replies replies;
    std::size_t requests;
  } cases[] = {
      {"the download", false, {std::nullopt}, 1},
      {"the download of the taobao-only mode", true, {std::nullopt}, 1},
      {"the second download after an empty one", false, {"", std::nullopt}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake keeps requests across cases, so only those made after this point are compared.
    const std::size_t before = pictures_.Requests().size();
    // nullopt answers as cancelled. In the third case the empty reply triggers the policy-3 retry,
    // and that retry is the one cancelled.
    pictures_.Set("http://x.taobao.com/a.png", c.replies);
    bool finished = true;
    EXPECT_EQ(
        Localize(details, FixedRunSettings(PackageFormat::TaobaoAssistant, true, c.taobaoOnly, 3),
                 &finished),
        details);
    // In every case the step reports unfinished and the description is unchanged.
    EXPECT_FALSE(finished);
    const std::vector<std::string> requests = pictures_.Requests();
    // The (count, value) constructor builds c.requests copies of the a.png address.
    EXPECT_EQ(std::vector<std::string>(requests.begin() + before, requests.end()),
              std::vector<std::string>(c.requests, "http://x.taobao.com/a.png"));
  }
}

// The subject ". /" leaves no folder name, so the picture is saved straight into pkg.
TEST_F(DescriptionPicturesTest, TitleWithoutFolderCharactersUsesTheMainPictureFolder) {
  pictures_.Set("http://x.example/a.png", {kPng});
  RunContext context;
  const FixedRunSettings settings(PackageFormat::TaobaoAssistant, true, false, 1);
  context.target = OutputTarget{dir_.Path() + testsupport::kSeparator, "pkg"};
  context.settings = &settings;
  context.log = [](const std::string&) {};
  context.checkPoint = [] { return true; };
  context.fetchPicture = [this](const std::string& url, std::stop_token stop) {
    return pictures_.Fetch(url, stop);
  };
  std::filesystem::create_directory(dir_.File("pkg"));
  ProductRecord record;
  record.subject = ". /";
  record.details = "<img src=\"\"http://x.example/a.png\"\">";
  doc::RegexMatcher a, b;
  // The step still finishes and the reference points at pkg/<short name>.png.
  ASSERT_TRUE(LocalizeDescriptionPictures(record, a, b, 1, 1, context));
  const std::string file = "pkg/" + DescriptionPictureShortName("x.example/a.png") + ".png";
  EXPECT_EQ(record.details, "<img src=\"\"" + testsupport::LocalAddress(dir_.File(file)) + "\"\">");
  EXPECT_EQ(testsupport::ReadBytes(dir_.File(file)), kPng);
}

#ifdef _WIN32
// Windows has no file size limit of a process to stand in for a full disk.
using rlim_t = unsigned long long;
// Here no limit can be set; kAvailable false makes the size-limit cases skip.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t) {}
  static constexpr bool kAvailable = false;
};
#else
// Files of more than `bytes` bytes cannot be written while it lives, as on a full disk.
class FileSizeLimit {
 public:
  // The current limits are saved first so the destructor can put them back.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process, so it is ignored and the failing write returns an error
    // instead.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    // Only the soft limit is lowered, so raising it back later is allowed.
    struct rlimit small = saved_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  // The limit is restored before the old signal handler, so no write can raise SIGXFSZ under the
  // default handler.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  static constexpr bool kAvailable = true;

 private:
  struct rlimit saved_ {};
  void (*previousHandler_)(int) = nullptr;
};
#endif

// A picture that cannot be written keeps its remote address and gets a line of its own; the
// description never points at a file that is not there.
TEST(DescriptionPictureWriteTest, PictureThatCannotBeWrittenKeepsItsRemoteAddress) {
  const std::string details = "<img src=\"\"http://img.taobao.com/a.png\"\">";
  // 112 bytes, more than the 64-byte limit of the disk-full case.
  const std::string bigPng = kPng + std::string(100, 'x');
  const struct {
    const char* what;
    std::string packageFolder;  // below the test folder
    std::function<void(const std::string& dir)> prepare;
    rlim_t sizeLimit;  // 0: none
  } cases[] = {
      {"package folder missing", "missing/pkg", [](const std::string&) {}, 0},
      {"a file where the title's folder goes", "pkg",
       [](const std::string& dir) {
         std::filesystem::create_directory(dir + "/pkg");
         // A plain file where the Cup15L folder goes stops the folder from being created.
         testsupport::WriteBytes(dir + "/pkg/Cup15L", "a file");
       },
       0},
      {"disk full", "pkg",
       [](const std::string& dir) { std::filesystem::create_directory(dir + "/pkg"); }, 64},
  };
  for (const auto& c : cases) {
    // Cases that need a size limit are skipped where FileSizeLimit has no effect.
    if (c.sizeLimit != 0 && !FileSizeLimit::kAvailable) continue;
    for (const bool taobaoOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (taobaoOnly ? ", Taobao-only mode" : ""));
      testsupport::TempDir dir;
      c.prepare(dir.Path());
      FakePictures pictures;
      pictures.Set("http://img.taobao.com/a.png", {bigPng});
      const FixedRunSettings settings(PackageFormat::TaobaoAssistant, true, taobaoOnly, 3);
      std::vector<std::string> messages;
      RunContext context;
      context.total = 9;
      // NativePath turns the slash in "missing/pkg" into the platform separator.
      context.target = OutputTarget{dir.Path() + testsupport::kSeparator,
                                    testsupport::NativePath(c.packageFolder)};
      context.settings = &settings;
      context.log = [&](const std::string& message) { messages.push_back(message); };
      context.checkPoint = [] { return true; };
      context.fetchPicture = [&](const std::string& url, std::stop_token stop) {
        return pictures.Fetch(url, stop);
      };
      ProductRecord record;
      record.subject = "Cup 1.5L";
      record.details = details;
      doc::RegexMatcher a, b;
      {
        // The limit lives only around the call, so later file reads and test output are not cut.
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit) limit.emplace(c.sizeLimit);
        // A failed write does not end the step: it still returns true.
        ASSERT_TRUE(LocalizeDescriptionPictures(record, a, b, 2, 7, context));
      }
      EXPECT_EQ(record.details, details);
      const std::string file =
          testsupport::NativePath(dir.Path() + "/" + c.packageFolder + "/Cup15L/" +
                                  DescriptionPictureShortName("img.taobao.com/a.png") + ".png");
      // The second line names the full native path of the picture that could not be written.
      EXPECT_EQ(messages,
                (std::vector<std::string>{
                    Gbk(" 线程：2  正在下载第:7/9 个宝贝 描述图片 1/1\r\n"),
                    Gbk(" 线程：2  第:7/9 个宝贝 描述图片 1/1 图片写入失败 ") + file + "\r\n"}));
      // Even under the size limit, where part of the bytes could reach the disk, no file is left.
      EXPECT_FALSE(std::filesystem::is_regular_file(file));
    }
  }
}

// Two 121-character subjects differ only in their last character. Both are cut to the same prefix
// and told apart by the digest tail.
TEST(DescriptionPictureWriteTest, LongTitleGetsAShortenedFolderOfItsOwn) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.File("pkg"));
  FakePictures pictures;
  // Both records fetch the same address, so two replies are queued.
  pictures.Set("http://x.example/a.png", {kPng, kPng});
  const FixedRunSettings settings(PackageFormat::TaobaoAssistant, true, false, 1);
  RunContext context;
  context.target = OutputTarget{dir.Path() + testsupport::kSeparator, "pkg"};
  context.settings = &settings;
  context.log = [](const std::string&) {};
  context.checkPoint = [] { return true; };
  context.fetchPicture = [&](const std::string& url, std::stop_token stop) {
    return pictures.Fetch(url, stop);
  };
  std::string title;
  for (int i = 0; i < 120; ++i) title += Gbk("杯");
  std::set<std::string> folders;
  for (const std::string& subject : {title + "1", title + "2"}) {
    ProductRecord record;
    record.subject = subject;
    record.details = "<img src=\"\"http://x.example/a.png\"\">";
    doc::RegexMatcher a, b;
    ASSERT_TRUE(LocalizeDescriptionPictures(record, a, b, 1, 1, context));
    const std::string folder = DescriptionFolderOnDisk(subject);
    folders.insert(folder);
    // The folder name is GBK; it is converted to UTF-8 for the path, and the reference is
    // converted back to GBK.
    const std::string file = dir.File("pkg/" + base::GbkToUtf8(folder) + "/" +
                                      DescriptionPictureShortName("x.example/a.png") + ".png");
    EXPECT_EQ(record.details,
              "<img src=\"\"" + base::Utf8ToGbk(testsupport::LocalAddress(file)) + "\"\">");
    EXPECT_EQ(testsupport::ReadBytes(file), kPng);
  }
  // Two distinct folders, one per subject.
  EXPECT_EQ(folders.size(), 2u);
}

// A product whose gateway answer names two main pictures, saved into dir/pkg by a context that
// fetches from `pictures` and keeps the log lines in `messages`.
struct MainPictureRun {
  MainPictureRun(const testsupport::TempDir& dir, FakePictures& pictures) {
    // A constructor cannot use ASSERT, so the load result is kept in loaded for the test to check.
    loaded = document.Load(
        "<rsp><Responses><Response><Result><result><toReturn>"
        "<imageList><originalImageURI>http://x.example/1.jpg</originalImageURI></imageList>"
        "<imageList><originalImageURI>http://x.example/2.jpg</originalImageURI></imageList>"
        "</toReturn></result></Result></Response></Responses></rsp>",
        true, true);
    // With the product number 3 passed by the tests, total 4 makes "3/4" in the log lines.
    context.total = 4;
    context.target = OutputTarget{dir.Path() + testsupport::kSeparator, "pkg"};
    context.settings = &settings;
    // The shared names object keeps main picture names unique within the run.
    context.pictureNames = &names;
    context.log = [this](const std::string& message) { messages.push_back(message); };
    context.checkPoint = [] { return true; };
    // pictures is captured by reference and must outlive the run.
    context.fetchPicture = [&pictures](const std::string& url, std::stop_token stop) {
      return pictures.Fetch(url, stop);
    };
    record.subject = "t";
    record.offerId = "9";
  }
  // Copying is deleted because the log lambda captures this.
  MainPictureRun(const MainPictureRun&) = delete;
  MainPictureRun& operator=(const MainPictureRun&) = delete;

  bool loaded = false;
  doc::XmlTree document;
  MainPictureNames names;
  std::vector<std::string> messages;
  // Only the format is given; the other settings keep their defaults.
  const FixedRunSettings settings{PackageFormat::TaobaoAssistant};
  RunContext context;
  ProductRecord record;
};

// small is 8 bytes and fits the 64-byte limit; big is 108 bytes and does not.
TEST(MainPicturesTest, PictureThatCannotBeWrittenIsLeftOutOfTheList) {
  const std::string small = kJpg;
  const std::string big = kJpg + std::string(100, 'x');
  const struct {
    const char* what;
    bool makeFolder;
    rlim_t sizeLimit;          // 0: none
    std::vector<int> written;  // which of the two pictures end up on disk and in the list
  } cases[] = {
      {"picture folder missing", false, 0, {}},
      {"disk full for the second picture", true, 64, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sizeLimit != 0 && !FileSizeLimit::kAvailable) continue;
    testsupport::TempDir dir;
    if (c.makeFolder) std::filesystem::create_directory(dir.File("pkg"));
    FakePictures pictures;
    pictures.Set("http://x.example/1.jpg", {small});
    pictures.Set("http://x.example/2.jpg", {big});
    MainPictureRun run(dir, pictures);
    ASSERT_TRUE(run.loaded);
    ProductRecord& record = run.record;
    {
      std::optional<FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      ASSERT_TRUE(
          SaveMainPictures(record, run.document, 3, PackageFormat::TaobaoAssistant, run.context));
    }

    // The list holds the written pictures only, numbered from 0 without gaps.
    std::vector<std::string> listed;
    // One entry per written picture: a 32-digit hex name, then ":1:", its position, and ":|;".
    const std::regex entry("([0-9a-f]{32}):1:([0-9]+):\\|;");
    for (std::sregex_iterator it(record.imageList.begin(), record.imageList.end(), entry), end;
         it != end; ++it) {
      // Each entry's number equals its place in the list, so a skipped picture leaves no gap.
      EXPECT_EQ((*it)[2].str(), std::to_string(listed.size()));
      listed.push_back((*it)[1].str());
    }
    ASSERT_EQ(listed.size(), c.written.size()) << record.imageList;
    for (const std::string& name : listed) {
      // Every listed file holds the small picture; the big one was never written.
      EXPECT_EQ(testsupport::ReadBytes(dir.File("pkg/" + name + ".tbi")), small);
    }
    // A picture that broke off leaves no file behind.
    if (c.makeFolder) {
      // The folder holds exactly the listed files, so a write that broke off was removed.
      std::set<std::string> files, expected;
      for (const auto& entry : std::filesystem::directory_iterator(dir.File("pkg"))) {
        files.insert(entry.path().filename().string());
      }
      for (const std::string& name : listed) expected.insert(name + ".tbi");
      EXPECT_EQ(files, expected);
    }
    // One line per picture that could not be written, naming its file.
    std::vector<std::string> failures;
    for (const std::string& message : run.messages) {
      if (message.find(Gbk(" 图片写入失败 ")) != std::string::npos) failures.push_back(message);
    }
    // Each picture not written has exactly one failure line.
    ASSERT_EQ(failures.size(), 2 - c.written.size());
    for (std::size_t i = 0; i < failures.size(); ++i) {
      // With the folder missing both fail, giving pictures 1 and 2. On a full disk only picture 2
      // fails.
      const int picture = c.written.empty() ? static_cast<int>(i) + 1 : 2;
      const std::string head = Gbk("  第：3/4  个宝贝 主图 ") + std::to_string(picture) +
                               Gbk(" 图片写入失败 ") + dir.File("pkg/");
      const std::string tail = ".tbi\r\n";
      // The length check pins a 32-character name between the head and the ".tbi" tail.
      ASSERT_EQ(failures[i].size(), head.size() + 32 + tail.size()) << failures[i];
      EXPECT_TRUE(failures[i].starts_with(head)) << failures[i];
      EXPECT_TRUE(failures[i].ends_with(tail)) << failures[i];
    }
  }
}

// A download the run's stop cancelled ends the step: it leaves no file, and the pictures after it
// are not fetched.
TEST(MainPicturesTest, ACancelledDownloadEndsTheStep) {
  // Cancelling the first picture leaves no file and one request. Cancelling the second keeps the
  // first file, and two requests were made.
  for (const bool firstCancelled : {true, false}) {
    SCOPED_TRACE(firstCancelled);
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.File("pkg"));
    FakePictures pictures;
    pictures.Set("http://x.example/1.jpg", {firstCancelled ? std::nullopt : std::optional(kJpg)});
    pictures.Set("http://x.example/2.jpg", {std::nullopt});
    MainPictureRun run(dir, pictures);
    ASSERT_TRUE(run.loaded);
    // A cancelled download makes the step return false.
    EXPECT_FALSE(
        SaveMainPictures(run.record, run.document, 3, PackageFormat::TaobaoAssistant, run.context));
    const auto files = std::filesystem::directory_iterator(dir.File("pkg"));
    EXPECT_EQ(std::distance(begin(files), end(files)), firstCancelled ? 0 : 1);
    EXPECT_EQ(pictures.Requests().size(), firstCancelled ? 1u : 2u);
  }
}

TEST(MainPicturesTest, SavesEveryPictureAndBuildsThePictureList) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.File("pkg"));
  FakePictures pictures;
  // 2.jpg has no reply, so its download fails with empty bytes.
  pictures.Set("http://x.example/1.jpg", {kJpg});  // the second one fails
  MainPictureRun run(dir, pictures);
  ASSERT_TRUE(run.loaded);
  ProductRecord& record = run.record;

  ASSERT_TRUE(
      SaveMainPictures(record, run.document, 3, PackageFormat::TaobaoAssistant, run.context));

  // regex_match covers the whole list: a single entry numbered 0.
  const std::regex listPattern("([0-9a-f]{32}):1:0:\\|;");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(record.imageList, match, listPattern)) << record.imageList;
  EXPECT_EQ(testsupport::ReadBytes(dir.File("pkg/" + match.str(1) + ".tbi")), kJpg);
  // A failed download is no file and takes no place in the list; the log says why.
  const auto files = std::filesystem::directory_iterator(dir.File("pkg"));
  EXPECT_EQ(std::distance(begin(files), end(files)), 1);
  EXPECT_EQ(pictures.Requests(),
            (std::vector<std::string>{"http://x.example/1.jpg", "http://x.example/2.jpg"}));
  // The failure line for picture 2 comes between the progress lines and the closing line.
  EXPECT_EQ(run.messages, (std::vector<std::string>{
                              Gbk("  开始下载 第：3/4  个宝贝   宝贝主图数据！\r\n"),
                              Gbk("  正在下载 第：1  张 宝贝主图数据... \r\n"),
                              Gbk("  正在下载 第：2  张 宝贝主图数据... \r\n"),
                              Gbk("  第：3/4  个宝贝 主图 2 没有下载到图片，未保存：请求失败\r\n"),
                              Gbk("  下载完毕 第：3/4  个宝贝   宝贝主图数据！\r\n"),
                          }));

  // Nothing left to save: an empty list.
  ASSERT_TRUE(
      SaveMainPictures(record, run.document, 3, PackageFormat::BusinessAssistant, run.context));
  EXPECT_EQ(record.imageList, "");
}

}  // namespace
}  // namespace run
