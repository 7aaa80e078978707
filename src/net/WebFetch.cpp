#include "net/WebFetch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "base/Text.h"
#include "net/CurlSupport.h"
#include "net/Url.h"

namespace net {
namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr char kAcceptLine[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr char kFormType[] = "Content-Type: application/x-www-form-urlencoded\r\n";
// A header block the size of this buffer or larger is not handed back (nor read for cookies).
constexpr std::size_t kHeaderBufferSize = 2048;
// While pumping a front end's events the wait is cut into slices of this length.
constexpr auto kPumpSlice = std::chrono::milliseconds(20);

// One request, shared by the calling thread and its worker. The request part is written before
// the worker starts and only read afterwards. The outcome is written by the worker under `mutex`
// only while the caller still waits; a caller that gave up sets `abandoned` and never reads it.
struct FetchExchange {
  std::string url;
  bool post = false;
  std::string postData;
  std::string cookies;
  bool wantCookies = false;
  std::string proxy;
  std::string extraHeaders;
  std::string userName;
  std::string password;
  bool wantHeaders = false;
  bool useSystemCookieStore = false;

  std::atomic<bool> abandoned{false};
  std::mutex mutex;
  std::condition_variable ended;
  bool workerEnded = false;
  bool completed = false;
  std::string headerText;
  std::string cookieText;
  std::string body;
};

std::atomic<int> defaultTimeoutSeconds{90};
std::atomic<int> runningWorkers{0};

std::mutex& PumpMutex() {
  static auto* mutex = new std::mutex;  // never destroyed: late workers may outlive statics
  return *mutex;
}
std::function<bool()>& Pump() {
  static auto* pump = new std::function<bool()>;
  return *pump;
}

// The process cookie store: one cookie engine shared by every request that asks for it. Cookies
// are kept per host as the answers set them and sent back to the hosts they belong to.
CURLSH* SystemCookieStore() {
  static CURLSH* share = [] {
    detail::EnsureCurlReady();
    static auto* lock = new std::mutex;
    CURLSH* s = curl_share_init();
    if (!s) return s;
    curl_share_setopt(
        s, CURLSHOPT_LOCKFUNC,
        +[](CURL*, curl_lock_data, curl_lock_access, void*) { lock->lock(); });
    curl_share_setopt(
        s, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data, void*) { lock->unlock(); });
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return s;
  }();
  return share;
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The address the connection uses. "http://" addresses are split as the URL routines say, so the
// host is lower-cased and a missing port means 80; "https://" addresses are taken as they are.
std::string ConnectionUrl(const std::string& url) {
  if (url.size() >= 8 && base::ToLowerAscii(url.substr(0, 8)) == "https://") {
    return detail::EscapeForRequest(url);
  }
  int port = PortOf(url);
  if (port == 0) port = 80;
  return "http://" + HostOf(url) + ":" + std::to_string(port) +
         detail::EscapeForRequest(PathOf(url));
}

// Header text of the request: the caller's lines, then the default lines the caller left out.
std::string RequestHeaderText(const FetchExchange& ex) {
  std::string headers = ex.extraHeaders;
  if (!detail::ContainsNoCase(headers, "Accept: ")) headers += kAcceptLine;
  if (!detail::ContainsNoCase(headers, "Referer: ")) {
    headers += "Referer: " + detail::OneLine(ex.url) + "\r\n";
  }
  if (!detail::ContainsNoCase(headers, "Accept-Language: "))
    headers += "Accept-Language: zh-cn\r\n";
  // The body's "Content-Length" line is the transport's own (it goes out right after these
  // lines): a line of ours would also go out on the GET that follows a redirect, announcing a body
  // that never comes.
  if (ex.post && !ex.postData.empty()) {
    if (headers.find("Content-Type: ") == std::string::npos) headers += kFormType;
  }
  return headers;
}

int AbortWhenAbandoned(void* exchange, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<FetchExchange*>(exchange)->abandoned.load() ? 1 : 0;
}

struct Outcome {
  bool completed = false;
  std::string headerText;
  std::string cookieText;
  std::string body;
};

// Worker side: carries out the request. Not completed when the request could not be made, the
// transfer failed or the caller gave up.
Outcome Carry(FetchExchange* ex) {
  Outcome outcome;
  if (ex->abandoned.load()) return outcome;
  detail::EasyHandle handle = detail::NewEasyHandle(&outcome.body);
  if (!handle) return outcome;
  CURL* h = handle.get();

  const std::string target = ConnectionUrl(ex->url);
  detail::CurlList resolve;
  detail::SetAddress(h, target, resolve);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);

  std::string proxy = WithoutSpaces(ex->proxy);
  if (!proxy.empty() && base::StartsWith(target, "http://")) {
    curl_easy_setopt(h, CURLOPT_PROXY, ("http://" + proxy).c_str());
  }
  // Credentials are offered only with a user name; a blank one counts as none.
  if (!IsBlank(ex->userName)) {
    curl_easy_setopt(h, CURLOPT_USERNAME, ex->userName.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, IsBlank(ex->password) ? "" : ex->password.c_str());
  }

  if (!base::Trim(ex->cookies).empty()) curl_easy_setopt(h, CURLOPT_COOKIE, ex->cookies.c_str());
  if (ex->useSystemCookieStore && SystemCookieStore()) {
    curl_easy_setopt(h, CURLOPT_SHARE, SystemCookieStore());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // turns the cookie engine on, reads no file
  }

  detail::CurlList headers;
  std::string headerText = RequestHeaderText(*ex);
  for (std::size_t start = 0; start < headerText.size();) {
    std::size_t stop = headerText.find("\r\n", start);
    if (stop == std::string::npos) stop = headerText.size();
    if (stop > start) headers.Append(headerText.substr(start, stop - start));
    start = stop + 2;
  }
  if (ex->post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, ex->postData.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex->postData.size()));
    // The transport adds "Content-Length" (also "0" for an empty body) and, for an empty body,
    // would add a Content-Type line that is not ours.
    headers.Append("Expect:");
    if (ex->postData.empty()) headers.Append("Content-Type:");
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  detail::HeaderBlock answerHeaders;
  answerHeaders.Attach(h);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &AbortWhenAbandoned);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, ex);

  if (curl_easy_perform(h) != CURLE_OK) return outcome;
  outcome.completed = true;
  const std::string& block = answerHeaders.Text();
  if (block.size() < kHeaderBufferSize) {
    if (ex->wantHeaders) outcome.headerText = block;
    if (ex->wantCookies && block.find("Set-Cookie:") != std::string::npos) {
      detail::AppendSetCookies(block, outcome.cookieText);
    }
  }
  return outcome;
}

// Runs on the worker thread: hands the outcome over unless the caller has given up.
void RunExchange(const std::shared_ptr<FetchExchange>& ex) {
  Outcome outcome = Carry(ex.get());
  std::lock_guard lock(ex->mutex);
  if (outcome.completed && !ex->abandoned.load()) {
    ex->completed = true;
    ex->headerText = std::move(outcome.headerText);
    ex->cookieText = std::move(outcome.cookieText);
    ex->body = std::move(outcome.body);
  }
  ex->workerEnded = true;
  ex->ended.notify_all();
}

// Waits for the worker; false when the time-out ran out first. With a pump, the wait is cut into
// short slices between which the front end's events are serviced, and the full time-out starts
// again whenever the pump reports that it processed something.
bool WaitForWorker(FetchExchange& ex, std::chrono::seconds timeout, bool pumpMessages) {
  std::function<bool()> pump;
  if (pumpMessages) {
    std::lock_guard lock(PumpMutex());
    pump = Pump();
  }
  std::unique_lock lock(ex.mutex);
  auto ended = [&] { return ex.workerEnded; };
  if (!pump) return ex.ended.wait_for(lock, timeout, ended);

  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto sliceEnd = std::min(deadline, std::chrono::steady_clock::now() + kPumpSlice);
    if (ex.ended.wait_until(lock, sliceEnd, ended)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    lock.unlock();
    bool processed = pump();
    lock.lock();
    if (processed) deadline = std::chrono::steady_clock::now() + timeout;
  }
}

}  // namespace

std::string WebFetch(const std::string& url, const WebFetchOptions& options) {
  std::string verb = base::ToUpperAscii(options.method);
  if (!verb.empty() && verb != "GET" && verb != "POST") return {};

  auto ex = std::make_shared<FetchExchange>();
  ex->url = url;
  ex->post = verb == "POST";
  ex->postData = options.postData;
  ex->cookies = options.cookies;
  ex->wantCookies = options.returnedCookies != nullptr;
  ex->proxy = options.proxy;
  ex->extraHeaders = options.extraHeaders;
  ex->userName = options.userName;
  ex->password = options.password;
  ex->wantHeaders = options.returnedHeaders != nullptr;
  ex->useSystemCookieStore = options.useSystemCookieStore;

  int seconds = options.timeoutSeconds > 0 ? options.timeoutSeconds : DefaultTimeoutSeconds();

  ++runningWorkers;
  try {
    std::thread([ex] {
      RunExchange(ex);
      --runningWorkers;
    }).detach();
  } catch (const std::system_error&) {
    --runningWorkers;
    return {};
  }

  if (!WaitForWorker(*ex, std::chrono::seconds(seconds), options.pumpMessages)) {
    std::lock_guard lock(ex->mutex);
    if (!ex->workerEnded) {
      // Given up: the worker aborts its transfer at its next progress check, and the exchange
      // lives on in the worker's copy of the pointer until it has ended.
      ex->abandoned = true;
      return {};
    }
  }

  std::lock_guard lock(ex->mutex);
  if (!ex->completed) return {};
  if (options.returnedHeaders) *options.returnedHeaders = std::move(ex->headerText);
  if (options.returnedCookies) *options.returnedCookies = std::move(ex->cookieText);
  return std::move(ex->body);
}

void SetDefaultTimeoutSeconds(int seconds) {
  defaultTimeoutSeconds = seconds > 0 ? seconds : 90;
}

int DefaultTimeoutSeconds() {
  return defaultTimeoutSeconds.load();
}

void SetMessagePump(std::function<bool()> pump) {
  std::lock_guard lock(PumpMutex());
  Pump() = std::move(pump);
}

int RunningFetchWorkers() {
  return runningWorkers.load();
}

}  // namespace net
