#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>

#include "AppTestSupport.h"
#include "app/pages/HelpPage.h"
#include "base/CodePage.h"
#include "net/Client.h"
#include "support/SandboxProcess.h"
#include "support/TestSockets.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// A loopback port that is bound but never listened on, so connections to it are refused; or,
// when `silent`, listened on but never accepted, so a request waits for an answer that never
// comes.
class DeadPort {
 public:
  explicit DeadPort(bool silent = false) {
    fd_ = testsupport::NewSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (silent) listen(fd_, 4);
  }
  ~DeadPort() { testsupport::CloseSocket(fd_); }
  int Port() const { return port_; }

 private:
  testsupport::Socket fd_ = testsupport::kNoSocket;
  int port_ = 0;
};

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::string headers;
};

TEST(DecodeHtmlTest, Table) {
  const std::string utf8 = "<p>使用帮助</p>";
  const std::string gbk = base::Gbk(utf8);
  const std::string gbkMeta =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + gbk;
  const std::string utf8Meta = "<meta charset=\"UTF-8\">" + utf8;
  const DecodeCase cases[] = {
      {"UTF-8 without any charset", utf8, ""},
      {"GBK without any charset (not valid UTF-8)", gbk, ""},
      {"GBK named by a meta", gbkMeta, ""},
      {"GB2312 named by the header", gbk,
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GB2312\r\n\r\n"},
      {"UTF-8 named by a quoted meta", utf8Meta, ""},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + utf8, ""},
      {"the header wins over a meta",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + utf8,
       "HTTP/1.1 200 OK\r\ncontent-type: text/html;charset=utf-8\r\n\r\n"},
  };
  for (const DecodeCase& c : cases) {
    const QString text = DecodeHtml(c.bytes, c.headers);
    EXPECT_TRUE(text.endsWith(QStringLiteral("<p>使用帮助</p>")))
        << c.what << ": " << text.toStdString();
  }
}

class HelpPageTest : public ::testing::Test {
 protected:
  std::unique_ptr<HelpPage> MakePage(const std::string& address) {
    auto page = std::make_unique<HelpPage>(client_, gui_, QString::fromStdString(address));
    page->resize(702, 440);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
  }

  // Runs `action` and waits for the page it shows.
  static bool Shown(HelpPage& page, const std::function<void()>& action) {
    QSignalSpy shown(&page, &HelpPage::pageShown);
    action();
    return apptest::WaitFor([&] { return shown.count() > 0; }, 10s);
  }

  static QString Text(HelpPage& page) { return page.Browser()->toPlainText(); }

  GuiQueue gui_;
  net::Client client_;
};

TEST_F(HelpPageTest, ShippedPageStandsInForAnUnreachableAddress) {
  DeadPort dead;
  auto page = MakePage("http://127.0.0.1:" + std::to_string(dead.Port()) + "/help.htm");
  QSignalSpy shown(page.get(), &HelpPage::pageShown);
  page->HomeAction()->trigger();
  // The fetch is asynchronous: Home returns before anything is shown.
  EXPECT_TRUE(page->IsFetching());
  EXPECT_EQ(shown.count(), 0);
  ASSERT_TRUE(apptest::WaitFor([&] { return shown.count() > 0; }, 10s));
  EXPECT_TRUE(shown[0].at(1).toBool());
  EXPECT_EQ(page->Browser()->source(), HelpPage::ShippedPage());
  EXPECT_TRUE(Text(*page).contains(QStringLiteral("Quillark 使用帮助")));
  EXPECT_TRUE(Text(*page).contains(QStringLiteral("options.ini")));
  EXPECT_FALSE(page->IsFetching());
}

TEST_F(HelpPageTest, ShowsTheFetchedPage) {
  testsupport::SandboxProcess sandbox;
  auto page = MakePage(sandbox.BaseUrl() + "/help.htm");
  ASSERT_TRUE(Shown(*page, [&] { page->Home(); }));
  EXPECT_EQ(page->Browser()->source().toString().toStdString(), sandbox.BaseUrl() + "/help.htm");
  // The sandbox's page is GBK: decoded, not shown as mojibake.
  EXPECT_TRUE(Text(*page).contains(QStringLiteral("本页由离线沙箱提供")))
      << Text(*page).toStdString();
  EXPECT_FALSE(page->BackAction()->isEnabled());

  // "刷新" fetches the page again.
  sandbox.ClearRequests();
  ASSERT_TRUE(Shown(*page, [&] { page->ReloadAction()->trigger(); }));
  const auto requests = sandbox.Requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const auto& r) { return r.target == "/help.htm"; }),
            1);
  EXPECT_TRUE(Text(*page).contains(QStringLiteral("本页由离线沙箱提供")));
  EXPECT_FALSE(page->BackAction()->isEnabled());  // a reload is no step in the history
}

TEST_F(HelpPageTest, ButtonsMoveThroughFetchedAndShippedPages) {
  testsupport::SandboxProcess sandbox;
  auto page = MakePage(sandbox.BaseUrl() + "/help.htm");
  ASSERT_TRUE(Shown(*page, [&] { page->HomeAction()->trigger(); }));
  const QUrl help(QString::fromStdString(sandbox.BaseUrl() + "/help.htm"));
  const QUrl chat(QString::fromStdString(sandbox.BaseUrl() + "/chat.htm"));
  QUrl section = HelpPage::ShippedPage();
  section.setFragment(QStringLiteral("options"));

  // A web link is fetched before it is shown; shipped pages are shown at once.
  ASSERT_TRUE(Shown(*page, [&] { page->OpenLink(chat); }));
  EXPECT_TRUE(Text(*page).contains(QStringLiteral("在线客服")));
  page->OpenLink(HelpPage::ShippedPage());
  page->OpenLink(section);

  struct Step {
    QAction* button;
    QUrl source;
    QString text;
    bool back;
    bool forward;
  };
  const QString shippedText = QStringLiteral("Quillark 使用帮助");
  const Step steps[] = {
      {page->BackAction(), HelpPage::ShippedPage(), shippedText, true, true},
      {page->BackAction(), chat, QStringLiteral("在线客服"), true, true},
      {page->BackAction(), help, QStringLiteral("本页由离线沙箱提供"), false, true},
      {page->ForwardAction(), chat, QStringLiteral("在线客服"), true, true},
      {page->ForwardAction(), HelpPage::ShippedPage(), shippedText, true, true},
      {page->ForwardAction(), section, shippedText, true, false},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    step.button->trigger();
    EXPECT_EQ(page->Browser()->source(), step.source) << "step " << i;
    EXPECT_TRUE(Text(*page).contains(step.text)) << "step " << i;
    EXPECT_EQ(page->BackAction()->isEnabled(), step.back) << "step " << i;
    EXPECT_EQ(page->ForwardAction()->isEnabled(), step.forward) << "step " << i;
  }

  // "主页" from anywhere comes back to the help address.
  ASSERT_TRUE(Shown(*page, [&] { page->HomeAction()->trigger(); }));
  EXPECT_EQ(page->Browser()->source(), help);
  EXPECT_TRUE(page->BackAction()->isEnabled());
  EXPECT_FALSE(page->ForwardAction()->isEnabled());
}

TEST_F(HelpPageTest, ClosingThePageStopsAFetchInFlight) {
  // A server that never answers keeps the fetch waiting for the whole time-out (90 s); closing
  // the page must not wait for it.
  DeadPort silent(true);
  auto page = MakePage("http://127.0.0.1:" + std::to_string(silent.Port()) + "/help.htm");
  page->Home();
  ASSERT_TRUE(apptest::WaitFor([&] { return client_.InFlight() == 1; }, 10s));
  EXPECT_TRUE(page->IsFetching());
  page.reset();
  // The request was cancelled with the page, not left to its time-out.
  EXPECT_TRUE(apptest::WaitFor([&] { return client_.InFlight() == 0; }, 10s));
}

}  // namespace
}  // namespace app
