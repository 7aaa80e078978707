#include "net/Client.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "net/CurlSupport.h"

namespace net {
namespace {

// How long the client's thread sleeps in one poll when nothing happens; a new request, a cancel or
// the shutdown wakes it at once.
constexpr int kPollMilliseconds = 1000;

FetchError ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return FetchError::kNone;
    case CURLE_OPERATION_TIMEDOUT:
      return FetchError::kTimeout;
    case CURLE_COULDNT_CONNECT:
      return FetchError::kRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FetchError::kResolve;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return FetchError::kReset;
    case CURLE_ABORTED_BY_CALLBACK:
      return FetchError::kCancelled;
    default:
      return FetchError::kFailed;
  }
}

FetchResult Cancelled() {
  FetchResult result;
  result.error = FetchError::kCancelled;
  result.message = "cancelled";
  return result;
}

}  // namespace

std::string FetchErrorText(FetchError error) {
  switch (error) {
    case FetchError::kNone:
      return {};
    case FetchError::kTimeout:
      return base::Gbk("超时");
    case FetchError::kRefused:
      return base::Gbk("无法连接");
    case FetchError::kResolve:
      return base::Gbk("找不到主机");
    case FetchError::kReset:
      return base::Gbk("连接中断");
    case FetchError::kCancelled:
      return base::Gbk("已取消");
    case FetchError::kFailed:
      break;
  }
  return base::Gbk("请求失败");
}

struct Client::Impl {
  // A request queued for the client's thread, and then in flight there.
  struct Request {
    RequestId id;
    std::unique_ptr<detail::Transfer> transfer;
    Completion done;
  };

  Impl() {
    detail::EnsureCurlReady();
    multi = curl_multi_init();
    cookies = curl_share_init();
    // Every transfer runs on the client's thread, so the share needs no lock of its own.
    if (cookies) curl_share_setopt(cookies, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    if (multi) thread = std::thread([this] { Loop(); });
  }

  ~Impl() {
    if (thread.joinable()) thread.join();
    if (multi) curl_multi_cleanup(multi);
    if (cookies) curl_share_cleanup(cookies);
  }

  void Wake() {
    if (multi) curl_multi_wakeup(multi);
  }

  // With `mutex` held, after queueing work for the client's thread: true when the caller must wake
  // it. One wake-up that the thread has not yet answered already covers what is queued after it,
  // since the thread takes the queues whole once it is awake.
  bool NeedsWake() {
    if (wakePending) return false;
    wakePending = true;
    return true;
  }

  // The client's thread.
  void Loop() {
    std::unordered_map<CURL*, Request> active;
    std::unordered_map<RequestId, CURL*> byId;

    auto finish = [&](CURL* handle, FetchResult result) {
      auto found = active.find(handle);
      if (found == active.end()) return;
      Request entry = std::move(found->second);
      active.erase(found);
      byId.erase(entry.id);
      curl_multi_remove_handle(multi, handle);
      if (result.error != FetchError::kCancelled) {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
        result.body = std::move(entry.transfer->body);
        result.headers = entry.transfer->answerHeaders.Text();
      }
      entry.transfer.reset();  // the easy handle goes before the caller hears of it
      --inFlight;
      if (entry.done) entry.done(std::move(result));
    };

    for (;;) {
      std::deque<Request> adds;
      std::vector<RequestId> cancels;
      bool closing;
      {
        std::lock_guard lock(mutex);
        adds.swap(toAdd);
        cancels.swap(toCancel);
        closing = shuttingDown;
        wakePending = false;
      }
      for (Request& pending : adds) {
        CURL* handle = pending.transfer->handle.get();
        if (closing) {
          pending.transfer.reset();
          --inFlight;
          if (pending.done) pending.done(Cancelled());
          continue;
        }
        if (pending.transfer->useCookieStore && cookies) {
          curl_easy_setopt(handle, CURLOPT_SHARE, cookies);
          curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // the cookie engine on, no file read
        }
        if (curl_multi_add_handle(multi, handle) != CURLM_OK) {
          pending.transfer.reset();
          --inFlight;
          FetchResult failed;
          failed.message = "the transfer could not be started";
          if (pending.done) pending.done(std::move(failed));
          continue;
        }
        byId.emplace(pending.id, handle);
        active.emplace(handle,
                       Request{pending.id, std::move(pending.transfer), std::move(pending.done)});
      }
      if (!closing) {
        for (RequestId id : cancels) {
          auto found = byId.find(id);
          if (found != byId.end()) finish(found->second, Cancelled());
        }
      } else {
        std::vector<CURL*> all;
        for (const auto& entry : active) all.push_back(entry.first);
        for (CURL* handle : all) finish(handle, Cancelled());
        std::lock_guard lock(mutex);
        if (toAdd.empty()) {
          threadEnded = true;
          ended.notify_all();
          return;
        }
        continue;
      }

      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* handle = message->easy_handle;
        const CURLcode code = message->data.result;
        FetchResult result;
        result.error = ErrorOf(code);
        if (code != CURLE_OK) {
          auto found = active.find(handle);
          const char* detail = found != active.end() ? found->second.transfer->errorText : "";
          result.message = detail[0] != '\0' ? detail : curl_easy_strerror(code);
        }
        finish(handle, std::move(result));
      }
      curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
  }

  CURLM* multi = nullptr;
  CURLSH* cookies = nullptr;

  mutable std::mutex mutex;
  std::condition_variable ended;
  std::deque<Request> toAdd;
  std::vector<RequestId> toCancel;
  bool shuttingDown = false;
  bool threadEnded = false;
  bool wakePending = false;  // a wake-up was sent that the thread has not taken the queues after
  RequestId nextId = 1;
  std::string proxy;

  std::atomic<int> timeoutSeconds{kDefaultTimeoutSeconds};
  std::atomic<std::size_t> inFlight{0};
  std::thread thread;  // last: started once everything above exists
};

Client::Client() : impl_(std::make_unique<Impl>()) {}

Client::~Client() {
  Shutdown(std::chrono::milliseconds(0));
}

void Client::SetTimeoutSeconds(int seconds) {
  impl_->timeoutSeconds = seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

int Client::TimeoutSeconds() const {
  return impl_->timeoutSeconds.load();
}

void Client::SetProxy(std::string hostPort) {
  std::lock_guard lock(impl_->mutex);
  impl_->proxy = std::move(hostPort);
}

std::string Client::Proxy() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->proxy;
}

bool Client::Shutdown(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  impl_->shuttingDown = true;
  lock.unlock();
  impl_->Wake();
  lock.lock();
  const bool ended = !impl_->thread.joinable() ||
                     impl_->ended.wait_for(lock, limit, [&] { return impl_->threadEnded; });
  return ended;
}

std::size_t Client::InFlight() const {
  return impl_->inFlight.load();
}

Client::RequestId Client::Start(std::unique_ptr<detail::Transfer> transfer, Completion done) {
  RequestId id;
  bool wake = false;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->nextId++;
    if (!impl_->shuttingDown && impl_->multi && transfer && transfer->Ready()) {
      ++impl_->inFlight;
      impl_->toAdd.push_back({id, std::move(transfer), std::move(done)});
      done = nullptr;
      wake = impl_->NeedsWake();
    }
  }
  if (done) {
    // Not queued: the client is shut down, or there is no transfer to carry out.
    FetchResult result = Cancelled();
    if (!transfer || !transfer->Ready()) {
      result.error = FetchError::kFailed;
      result.message = "no transfer could be prepared";
    }
    done(std::move(result));
    return id;
  }
  if (wake) impl_->Wake();
  return id;
}

void Client::Cancel(RequestId id) {
  bool wake;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->toCancel.push_back(id);
    wake = impl_->NeedsWake();
  }
  if (wake) impl_->Wake();
}

FetchResult Client::Perform(std::unique_ptr<detail::Transfer> transfer, std::stop_token stop) {
  if (stop.stop_requested()) return Cancelled();
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool completed = false;
    FetchResult result;
  };
  auto outcome = std::make_shared<Outcome>();
  const RequestId id = Start(std::move(transfer), [outcome](FetchResult result) {
    {
      std::lock_guard lock(outcome->mutex);
      outcome->result = std::move(result);
      outcome->completed = true;
    }
    // Notified once the lock is free, so the waiter does not wake only to wait for the lock. The
    // completion holds the outcome, so it outlives a waiter that has already returned.
    outcome->done.notify_one();
  });
  std::stop_callback onStop(stop, [this, id] { Cancel(id); });
  std::unique_lock lock(outcome->mutex);
  outcome->done.wait(lock, [&] { return outcome->completed; });
  return std::move(outcome->result);
}

}  // namespace net
