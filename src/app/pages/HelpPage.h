// The 帮助 page: a tool bar with "主页", "后退", "前进" and "刷新" over a browser that shows the
// help page of the [ADDRESS] help_page address. Pages and their pictures are fetched through the
// program's network client, whose completions come back to the GUI thread; the browser
// only ever shows pages already fetched (it keeps them by address, so its own history moves
// through fetched pages and shipped pages alike). When the help address cannot be fetched, or
// answers with an error or nothing, the help page shipped inside the program is shown instead.
#pragma once

#include <QAction>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "app/bridge/GuiQueue.h"
#include "net/Client.h"

namespace app {

// The text of an HTML page: a byte-order mark decides first, then the charset of the
// Content-Type header in `headers`, then a charset named near the top of the page (a <meta>),
// and without any of these UTF-8 when the bytes are valid UTF-8, else GBK.
QString DecodeHtml(const std::string& bytes, const std::string& headers = {});

class HelpBrowser;

class HelpPage : public QWidget {
  Q_OBJECT

 public:
  // The help page shipped in the program's resources.
  static QUrl ShippedPage() { return QUrl(QStringLiteral("qrc:/help/index.html")); }
  // The same page as a file shipped beside the program, for a browser of the system:
  // help/index.html in the program's folder (Windows, the build tree), else
  // ../share/quillark/help/index.html (an installed Linux program). Empty when neither exists.
  static QUrl ShippedHelpFile(const QString& programDirectory);

  // client: the program's network client (it must outlive this page); gui: the queue that brings
  // its completions to the GUI thread. helpPageAddress: the [ADDRESS] help_page value. Nothing is
  // fetched before Home().
  HelpPage(net::Client& client, GuiQueue& gui, const QString& helpPageAddress,
           QWidget* parent = nullptr);
  // Cancels the fetches in flight; their completions are dropped.
  ~HelpPage() override;

  QTextBrowser* Browser() const;
  QAction* HomeAction() const { return home_; }
  QAction* BackAction() const { return back_; }
  QAction* ForwardAction() const { return forward_; }
  QAction* ReloadAction() const { return reload_; }

  // The address changes once the options are read at start-up; shown at the next Home().
  void SetHelpAddress(const QString& address) { helpAddress_ = QUrl::fromUserInput(address); }
  // The browser's height (440 once started); until this is called it follows the page's height.
  void SetBrowserHeight(int height);

  // "主页": fetches the help address; shows it, or the shipped page when the fetch fails.
  void Home();
  // "后退" / "前进": through the browser's history.
  void Back();
  void Forward();
  // "刷新": fetches the page shown again (a shipped page is read again); when that fails the
  // page stays as it was.
  void Reload();
  // A link of the page shown: web addresses are fetched first and shown when they arrive (a
  // failed fetch leaves the page as it is), other addresses are shown at once.
  void OpenLink(const QUrl& link);

  bool IsFetching() const { return fetchesInFlight_ > 0; }

 signals:
  // A page has been put into the browser by Home, Reload or OpenLink (`shipped`: the page
  // shipped in the program stands in for the help address).
  void pageShown(const QUrl& url, bool shipped);

 private:
  enum class Purpose { kHome, kReload, kLink };
  struct Load;

  void StartFetch(const QUrl& url, Purpose purpose);
  void OnPageFetched(const std::shared_ptr<Load>& load, const net::FetchResult& result);
  void OnPictureFetched(const std::shared_ptr<Load>& load, const QUrl& address,
                        const net::FetchResult& result);
  void LoadEnded(const Load& load);
  void Show(const QUrl& url, bool shipped);

  net::Client& client_;
  base::Executor gui_;
  QUrl helpAddress_;
  HelpBrowser* browser_;
  QToolBar* toolBar_;
  QAction* home_;
  QAction* back_;
  QAction* forward_;
  QAction* reload_;
  std::uint64_t lastFetch_ = 0;
  int fetchesInFlight_ = 0;
  std::stop_source stop_;   // of the latest fetch; a new fetch or the page's end stops it
  int browserHeight_ = -1;  // -1: follow the page

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace app
