/*
 * Shows help in a QTextBrowser that never reaches the web itself. Home, a web link or a reload of
 * a web page start a fetch through net::Client; OnPageFetched decodes the page and fetches up to
 * 32 of its pictures, OnPictureFetched counts them back, and LoadEnded stores page and pictures in
 * the browser before Show points it there. Each fetch gets a serial number from lastFetch_ and the
 * token of a fresh stop_, so starting another stops the previous one and a stale load is dropped
 * when it ends. Callbacks come back through gui_, the executor for this page. A failed home fetch
 * falls back to the shipped help file.
 */
#include "app/pages/HelpPage.h"

#include <QDir>
#include <QFileInfo>

#include <QHash>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <utility>

#include "base/CodePage.h"
#include "base/Text.h"

namespace app {
namespace {

// Cap on the pictures fetched per page; later img tags are ignored.
constexpr int kMaxPictures = 32;

// The charset named after "charset=" in `text` (lower case), or empty.
std::string CharsetIn(std::string_view text) {
  // Matching runs on a lower-cased copy; leading quotes and spaces are skipped, then letters,
  // digits, '-' and '_' are taken, so `charset="UTF-8"` gives "utf-8".
  const std::string lower = base::ToLowerAscii(text);
  const std::size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::size_t begin = at + 8;
  while (begin < lower.size() &&
         (lower[begin] == '"' || lower[begin] == '\'' || lower[begin] == ' '))
    ++begin;
  std::size_t end = begin;
  while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) ||
                                lower[end] == '-' || lower[end] == '_'))
    ++end;
  return lower.substr(begin, end - begin);
}

// The Content-Type line of a header block.
std::string ContentTypeOf(const std::string& headers) {
  // Only a Content-Type preceded by a line break is found, and rfind takes the last one; the line
  // is returned in its own case without its break.
  const std::string lower = base::ToLowerAscii(headers);
  const std::size_t at = lower.rfind("\ncontent-type:");
  if (at == std::string::npos) return {};
  const std::size_t end = lower.find('\n', at + 1);
  return headers.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

bool IsUtf8Name(const std::string& name) {
  return name == "utf-8" || name == "utf8";
}
bool IsGbkName(const std::string& name) {
  return name == "gbk" || name == "gb2312" || name == "gb18030" || name == "x-gbk" ||
         name == "cp936";
}

bool IsWebAddress(const QUrl& url) {
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Pages are keyed without the fragment, so "a.html#top" and "a.html" share one stored page.
QString KeyOf(const QUrl& url) {
  return url.adjusted(QUrl::RemoveFragment).toString();
}

}  // namespace

// A UTF-8 byte order mark wins; then a charset named in the Content-Type header, then one named in
// the first 2048 bytes; with neither known, the bytes are decoded as strict UTF-8 and, on any
// error, as GBK.
QString DecodeHtml(const std::string& bytes, const std::string& headers) {
  const auto utf8 = [](std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  };
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8(std::string_view(bytes).substr(3));
  std::string charset = CharsetIn(ContentTypeOf(headers));
  if (!IsUtf8Name(charset) && !IsGbkName(charset))
    charset = CharsetIn(std::string_view(bytes).substr(0, 2048));
  if (IsUtf8Name(charset)) return utf8(bytes);
  if (IsGbkName(charset)) return utf8(base::GbkToUtf8(bytes));
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!decoder.hasError()) return text;
  return utf8(base::GbkToUtf8(bytes));
}

// The browser of the page: shows pages and pictures from its own store (filled by the fetches),
// and shipped or local pages from where they are. It never fetches from the web itself.
class HelpBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

  void StorePage(const QUrl& url, const QString& html) { pages_.insert(KeyOf(url), html); }
  void StorePicture(const QUrl& url, const QByteArray& bytes) { pictures_.insert(url, bytes); }
  bool HasPage(const QUrl& url) const { return pages_.contains(KeyOf(url)); }

  QVariant loadResource(int type, const QUrl& name) override {
    // Relative names are resolved against the current page, matching the absolute addresses under
    // which pictures were stored.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (type == QTextDocument::ImageResource) {
      const auto picture = pictures_.constFind(url);
      // Pictures are looked up by full address, pages by KeyOf.
      if (picture != pictures_.constEnd()) return *picture;
    } else {
      const auto page = pages_.constFind(KeyOf(url));
      if (page != pages_.constEnd()) return *page;
    }
    // A web address not in the store yields an empty QVariant instead of going to the network;
    // other schemes fall to QTextBrowser's own loading.
    if (IsWebAddress(url)) return {};
    return QTextBrowser::loadResource(type, name);
  }

 private:
  QHash<QString, QString> pages_;
  QHash<QUrl, QByteArray> pictures_;
};

// One page being fetched with its pictures. It ends when the page failed or every picture came
// back (or failed); only the latest load is shown.
struct HelpPage::Load {
  // The serial from lastFetch_; LoadEnded shows only the load whose serial is still the latest.
  std::uint64_t fetch = 0;
  QUrl url;
  Purpose purpose = Purpose::kHome;
  std::stop_token stop;
  QString html;
  QList<QPair<QUrl, QByteArray>> pictures;
  // Counts the picture fetches not yet answered; the last answer ends the load.
  int picturesPending = 0;
  bool ok = false;
};

HelpPage::HelpPage(net::Client& client, GuiQueue& gui, const QString& helpPageAddress,
                   QWidget* parent)
    : QWidget(parent),
      client_(client),
      gui_(gui.ExecutorFor(this)),
      helpAddress_(QUrl::fromUserInput(helpPageAddress)) {
  toolBar_ = new QToolBar(this);
  toolBar_->setGeometry(0, 0, 700, 27);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolBar_->setAccessibleName(QStringLiteral("HelpToolBar"));
  home_ = toolBar_->addAction(QStringLiteral("主页"), this, &HelpPage::Home);
  back_ = toolBar_->addAction(QStringLiteral("后退"), this, &HelpPage::Back);
  forward_ = toolBar_->addAction(QStringLiteral("前进"), this, &HelpPage::Forward);
  reload_ = toolBar_->addAction(QStringLiteral("刷新"), this, &HelpPage::Reload);
  // Disabled until the browser reports history in either direction.
  back_->setEnabled(false);
  forward_->setEnabled(false);

  browser_ = new HelpBrowser(this);
  browser_->setGeometry(1, 28, 700, 440);
  // The browser follows no link itself; anchorClicked goes to OpenLink, which decides between
  // fetching and showing.
  browser_->setOpenLinks(false);
  browser_->setAccessibleName(QStringLiteral("HelpBrowser"));
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::anchorClicked, this, &HelpPage::OpenLink);
}

HelpPage::~HelpPage() {
  // Fetches still running see their stop token as stopped.
  stop_.request_stop();
}

QTextBrowser* HelpPage::Browser() const {
  return browser_;
}

void HelpPage::SetBrowserHeight(int height) {
  browserHeight_ = height;
  // A height of zero or more fixes the browser's size, and resizeEvent no longer changes it.
  browser_->setGeometry(1, 28, 700, std::max(0, height));
}

void HelpPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // While no height is set the browser fills the page below the toolbar: a page 468 high gives a
  // browser 440 high.
  if (browserHeight_ < 0) browser_->setGeometry(1, 28, 700, std::max(0, height() - 28));
}

QUrl HelpPage::ShippedHelpFile(const QString& programDirectory) {
  const QDir folder(programDirectory);
  // Beside the program first, then in the share folder one level up; the first existing file is
  // returned as a canonical local URL, otherwise an empty URL.
  for (const QString& relative :
       {QStringLiteral("help/index.html"), QStringLiteral("../share/quillark/help/index.html")}) {
    const QFileInfo file(folder.filePath(relative));
    if (file.isFile()) return QUrl::fromLocalFile(file.canonicalFilePath());
  }
  return {};
}

void HelpPage::Home() {
  // A missing or non-web help address shows the shipped page without any fetch.
  if (!helpAddress_.isValid() || !IsWebAddress(helpAddress_)) {
    Show(ShippedPage(), true);
    return;
  }
  StartFetch(helpAddress_, Purpose::kHome);
}

void HelpPage::Back() {
  browser_->backward();
}
void HelpPage::Forward() {
  browser_->forward();
}

// A web page is fetched again; any other valid source is reread by the browser; with nothing shown
// nothing happens.
void HelpPage::Reload() {
  const QUrl current = browser_->source();
  if (IsWebAddress(current))
    StartFetch(current, Purpose::kReload);
  else if (current.isValid())
    browser_->reload();
}

void HelpPage::OpenLink(const QUrl& link) {
  const QUrl url = link.isRelative() ? browser_->source().resolved(link) : link;
  // Web pages already stored are shown from the store; unlike Home, a failed link fetch leaves the
  // current page shown.
  if (IsWebAddress(url) && !browser_->HasPage(url))
    StartFetch(url, Purpose::kLink);
  else
    Show(url, false);
}

void HelpPage::StartFetch(const QUrl& url, Purpose purpose) {
  stop_.request_stop();  // only the latest fetch counts
  // A fresh source, since a stopped one stays stopped.
  stop_ = std::stop_source();
  auto load = std::make_shared<Load>();
  load->fetch = ++lastFetch_;
  load->url = url;
  load->purpose = purpose;
  load->stop = stop_.get_token();
  // Decremented in LoadEnded.
  ++fetchesInFlight_;
  net::Request request;
  request.url = url.toString().toStdString();
  request.stop = load->stop;
  client_.Fetch(
      std::move(request),
      [this, load](const net::FetchResult& result) { OnPageFetched(load, result); }, gui_);
}

void HelpPage::OnPageFetched(const std::shared_ptr<Load>& load, const net::FetchResult& result) {
  // An error page or an empty answer is no help page.
  load->ok = result.Ok() && result.status < 400 && !result.body.empty();
  if (load->ok) {
    load->html = DecodeHtml(result.body, result.headers);
    // A page that decodes to only whitespace also counts as failed.
    load->ok = !load->html.trimmed().isEmpty();
  }
  QList<QUrl> pictures;
  // A stopped or failed load fetches no pictures and ends at once.
  if (load->ok && !load->stop.stop_requested()) {
    // Takes the src value of each img tag, quoted or not, up to the first quote, space or '>'.
    const QRegularExpression picture(
        QStringLiteral("<img\\b[^>]*\\bsrc\\s*=\\s*[\"']?([^\"'\\s>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = picture.globalMatch(load->html); it.hasNext();) {
      // Addresses are resolved against the page's own URL; non-web ones and duplicates are
      // skipped.
      const QUrl address = load->url.resolved(QUrl(it.next().captured(1)));
      if (!IsWebAddress(address) || pictures.contains(address)) continue;
      if (pictures.size() >= kMaxPictures) break;
      pictures.append(address);
    }
  }
  if (pictures.isEmpty()) {
    LoadEnded(*load);
    return;
  }
  load->picturesPending = static_cast<int>(pictures.size());
  for (const QUrl& address : pictures) {
    net::Request request;
    request.url = address.toString().toStdString();
    request.stop = load->stop;
    // Each callback holds the shared Load, which lives until the last callback is gone.
    client_.Fetch(
        std::move(request),
        [this, load, address](const net::FetchResult& result) {
          OnPictureFetched(load, address, result);
        },
        gui_);
  }
}

void HelpPage::OnPictureFetched(const std::shared_ptr<Load>& load, const QUrl& address,
                                const net::FetchResult& result) {
  // A failed or empty picture is left out but still counted down.
  if (result.Ok() && !result.body.empty()) {
    load->pictures.append(
        {address, QByteArray(result.body.data(), static_cast<qsizetype>(result.body.size()))});
  }
  if (--load->picturesPending == 0) LoadEnded(*load);
}

void HelpPage::LoadEnded(const Load& load) {
  // Decremented for each load that ends, stale ones included, before the serial check.
  --fetchesInFlight_;
  if (load.fetch != lastFetch_) return;  // a later request replaced this one
  // Storing comes before Show, so loadResource finds the page and its pictures.
  if (load.ok) {
    browser_->StorePage(load.url, load.html);
    for (const auto& [address, bytes] : load.pictures) browser_->StorePicture(address, bytes);
    Show(load.url, false);
  } else if (load.purpose == Purpose::kHome) {
    Show(ShippedPage(), true);
  }
}

void HelpPage::Show(const QUrl& url, bool shipped) {
  // The browser loads a page only when the address changes; the same address is read again.
  if (KeyOf(browser_->source()) == KeyOf(url) && browser_->source().isValid() &&
      url.fragment().isEmpty())
    browser_->reload();
  else
    browser_->setSource(url);
  // Emitted on each Show, whether the browser reloaded or changed its source.
  emit pageShown(url, shipped);
}

}  // namespace app
