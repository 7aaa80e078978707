#include "net/Client.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "net/CurlSupport.h"
#include "net/RequestPolicy.h"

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
    case CURLE_FILESIZE_EXCEEDED:
      return FetchError::kTooLarge;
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

// The outcome of a transfer that curl has ended with `code`: the answer as far as it came.
FetchResult Outcome(CURLcode code, detail::Transfer& transfer) {
  FetchResult result;
  result.error = ErrorOf(code);
  if (code != CURLE_OK) {
    result.message = transfer.errorText[0] != '\0' ? transfer.errorText : curl_easy_strerror(code);
  }
  long status = 0;
  curl_easy_getinfo(transfer.handle.get(), CURLINFO_RESPONSE_CODE, &status);
  result.status = status;
  curl_easy_getinfo(transfer.handle.get(), CURLINFO_NUM_CONNECTS, &result.connectionsMade);
  result.headers = transfer.answerHeaders.Text();
  if (transfer.body.tooLarge || result.error == FetchError::kTooLarge) {
    result.error = FetchError::kTooLarge;
    result.message = "the answer is larger than " +
                     std::to_string(PolicyOf(transfer.kind).answerLimit) + " bytes";
    return result;
  }
  result.body = std::move(transfer.body.bytes);
  if (result.error == FetchError::kNone && status >= 300 && status < 400 &&
      !PolicyOf(transfer.kind).followsRedirects) {
    // Not followed: the new address is named, and the answer that sent there is not taken.
    char* location = nullptr;
    curl_easy_getinfo(transfer.handle.get(), CURLINFO_REDIRECT_URL, &location);
    result.error = FetchError::kRedirected;
    result.message = std::string("redirected to ") + (location ? location : "an unnamed address");
    result.body.clear();
  }
  return result;
}

// A thread's own multi handle for the transfers it waits for: they run on that thread, so a
// waiting worker is woken once, by its own answer, and no other thread is woken for it. The
// handle keeps the thread's connections open between its requests; it ends with the thread.
class Lane {
 public:
  Lane() {
    detail::EnsureCurlReady();
    multi_ = curl_multi_init();
  }
  ~Lane() {
    if (multi_) curl_multi_cleanup(multi_);
  }
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;
  CURLM* multi() const { return multi_; }

 private:
  CURLM* multi_ = nullptr;
};

CURLM* ThisThreadsMulti() {
  thread_local Lane lane;
  return lane.multi();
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
    case FetchError::kTooLarge:
      return base::Gbk("回答过大");
    case FetchError::kRedirected:
      return base::Gbk("被重定向");
    case FetchError::kCancelled:
      return base::Gbk("已取消");
    case FetchError::kFailed:
      break;
  }
  return base::Gbk("请求失败");
}

struct Client::Impl {
  using RequestId = std::uint64_t;
  // Keeps the stop callback of a request alive for as long as anyone holds the request.
  using StopLink = std::optional<std::stop_callback<std::function<void()>>>;

  // A request queued for the client's thread, and then in flight there.
  struct Entry {
    RequestId id = 0;
    std::unique_ptr<detail::Transfer> transfer;
    Completion done;
    base::Executor executor;
    std::shared_ptr<StopLink> stopLink;
  };

  // What the client's thread takes from the other threads in one go.
  struct Queued {
    std::deque<Entry> adds;
    std::vector<RequestId> cancels;
    bool closing = false;
  };

  // A transfer that runs on the thread waiting for it (FetchAndWait). Cancelling it sets the flag
  // and wakes that thread's multi handle.
  struct Waiter {
    CURLM* multi = nullptr;
    std::atomic<bool> cancelled{false};
  };

  Impl() {
    detail::EnsureCurlReady();
    multi = curl_multi_init();
    if (multi) thread = std::thread([this] { Loop(); });
  }

  ~Impl() {
    if (thread.joinable()) thread.join();
    if (multi) curl_multi_cleanup(multi);
    // Transfers still running on their callers' threads were cancelled by the shutdown; they
    // touch this object until they have signed off.
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return waiters.empty(); });
  }

  // With `mutex` held.
  static void CancelWaiter(Waiter& waiter) {
    waiter.cancelled = true;
    curl_multi_wakeup(waiter.multi);
  }

  // Runs the transfer on the calling thread's multi handle until it ends or is cancelled.
  static FetchResult RunHere(CURLM* here, detail::Transfer& transfer, const Waiter& waiter) {
    CURL* handle = transfer.handle.get();
    if (curl_multi_add_handle(here, handle) != CURLM_OK) {
      FetchResult result;
      result.message = "the transfer could not be started";
      return result;
    }
    std::optional<CURLcode> ended;
    while (!ended && !waiter.cancelled) {
      int running = 0;
      curl_multi_perform(here, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(here, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
          ended = message->data.result;
        }
      }
      // curl shortens the wait to its own next time-out; a cancel wakes it at once.
      if (!ended && !waiter.cancelled) {
        curl_multi_poll(here, nullptr, 0, kPollMilliseconds, nullptr);
      }
    }
    curl_multi_remove_handle(here, handle);
    return ended ? Outcome(*ended, transfer) : Cancelled();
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

  // Any thread: the request completes as kCancelled unless it has completed already.
  void Cancel(RequestId id) {
    bool wake;
    {
      std::lock_guard lock(mutex);
      toCancel.push_back(id);
      wake = NeedsWake();
    }
    if (wake) Wake();
  }

  std::unique_ptr<detail::Transfer> Prepare(const Request& request, std::string& failure) const {
    detail::ClientSettings client;
    {
      std::lock_guard lock(mutex);
      client.timeoutSeconds = timeoutSeconds;
      client.caFile = caFile;
    }
    switch (request.kind) {
      case RequestKind::kPage:
      case RequestKind::kGateway:
        return detail::PreparePage(request, client, failure);
      case RequestKind::kXmlHttp:
        return detail::PrepareXmlHttp(request, client, failure);
      case RequestKind::kPicture:
        return detail::PreparePicture(request, client, failure);
    }
    failure = "unknown kind of request";
    return nullptr;
  }

  // Hands the outcome to the completion, through its executor when it has one. Never with `mutex`
  // held.
  static void Complete(Completion done, const base::Executor& executor, FetchResult result) {
    if (!done) return;
    if (executor) {
      executor([done = std::move(done), result = std::move(result)]() mutable {
        done(std::move(result));
      });
    } else {
      done(std::move(result));
    }
  }

  // The client's thread: takes the queues, adds the new transfers, applies the cancels, lets curl
  // move the data, completes what has ended, and sleeps until there is more to do.
  void Loop() {
    for (;;) {
      Queued queued = TakeQueued();
      AddTransfers(queued.adds, queued.closing);
      if (queued.closing) {
        CancelEverything();
        if (EndIfDrained()) return;
        continue;
      }
      ApplyCancels(queued.cancels);
      int running = 0;
      curl_multi_perform(multi, &running);
      CompleteFinished();
      curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
  }

  Queued TakeQueued() {
    Queued queued;
    std::lock_guard lock(mutex);
    queued.adds.swap(toAdd);
    queued.cancels.swap(toCancel);
    queued.closing = shuttingDown;
    wakePending = false;
    return queued;
  }

  // New transfers join the multi handle; while closing they are cancelled instead.
  void AddTransfers(std::deque<Entry>& adds, bool closing) {
    for (Entry& pending : adds) {
      CURL* handle = pending.transfer->handle.get();
      if (closing || curl_multi_add_handle(multi, handle) != CURLM_OK) {
        FetchResult result = Cancelled();
        if (!closing) {
          result.error = FetchError::kFailed;
          result.message = "the transfer could not be started";
        }
        pending.transfer.reset();
        --inFlight;
        Complete(std::move(pending.done), pending.executor, std::move(result));
        continue;
      }
      byId.emplace(pending.id, handle);
      active.emplace(handle, std::move(pending));
    }
  }

  void ApplyCancels(const std::vector<RequestId>& cancels) {
    for (RequestId id : cancels) {
      auto found = byId.find(id);
      if (found != byId.end()) Finish(found->second, Cancelled());
    }
  }

  void CancelEverything() {
    std::vector<CURL*> all;
    for (const auto& entry : active) all.push_back(entry.first);
    for (CURL* handle : all) Finish(handle, Cancelled());
  }

  // While closing: the thread ends once nothing more was queued meanwhile.
  bool EndIfDrained() {
    std::lock_guard lock(mutex);
    if (!toAdd.empty()) return false;
    threadEnded = true;
    ended.notify_all();
    return true;
  }

  void CompleteFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* handle = message->easy_handle;
      auto found = active.find(handle);
      if (found == active.end()) continue;
      Finish(handle, Outcome(message->data.result, *found->second.transfer));
    }
  }

  // Takes the transfer off the multi handle and completes its request.
  void Finish(CURL* handle, FetchResult result) {
    auto found = active.find(handle);
    if (found == active.end()) return;
    Entry entry = std::move(found->second);
    active.erase(found);
    byId.erase(entry.id);
    curl_multi_remove_handle(multi, handle);
    entry.transfer.reset();  // the easy handle goes before the caller hears of it
    --inFlight;
    Complete(std::move(entry.done), entry.executor, std::move(result));
  }

  CURLM* multi = nullptr;

  mutable std::mutex mutex;
  std::condition_variable ended;
  std::deque<Entry> toAdd;
  std::vector<RequestId> toCancel;
  bool shuttingDown = false;
  bool threadEnded = false;
  bool wakePending = false;  // a wake-up was sent that the thread has not taken the queues after
  RequestId nextId = 1;
  std::vector<Waiter*> waiters;  // transfers running on their callers' threads

  // The client's thread only.
  std::unordered_map<CURL*, Entry> active;
  std::unordered_map<RequestId, CURL*> byId;

  // Settings, under `mutex`.
  int timeoutSeconds = kDefaultTimeoutSeconds;
  std::string caFile;
  std::chrono::milliseconds firstRetryDelay{1000};
  std::chrono::milliseconds longestRetryDelay{8000};
  // Wakes the waits between tries when the client shuts down.
  std::condition_variable_any retryWait;

  std::atomic<std::size_t> inFlight{0};
  std::thread thread;  // last: started once everything above exists
};

Client::Client() : impl_(std::make_unique<Impl>()) {}

Client::~Client() {
  Shutdown(std::chrono::milliseconds(0));
}

void Client::SetTimeoutSeconds(int seconds) {
  std::lock_guard lock(impl_->mutex);
  impl_->timeoutSeconds = seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

int Client::TimeoutSeconds() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->timeoutSeconds;
}

void Client::SetCaFile(std::string path) {
  std::lock_guard lock(impl_->mutex);
  impl_->caFile = std::move(path);
}

void Client::SetRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
  std::lock_guard lock(impl_->mutex);
  impl_->firstRetryDelay = first;
  impl_->longestRetryDelay = std::max(first, longest);
}

bool Client::Shutdown(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  impl_->shuttingDown = true;
  for (Impl::Waiter* waiter : impl_->waiters) Impl::CancelWaiter(*waiter);
  impl_->retryWait.notify_all();
  lock.unlock();
  impl_->Wake();
  lock.lock();
  return impl_->ended.wait_for(lock, limit, [&] {
    return (!impl_->thread.joinable() || impl_->threadEnded) && impl_->waiters.empty();
  });
}

std::size_t Client::InFlight() const {
  return impl_->inFlight.load();
}

void Client::Fetch(Request request, Completion done, base::Executor executor) {
  if (request.stop.stop_requested()) {
    Impl::Complete(std::move(done), executor, Cancelled());
    return;
  }
  FetchResult refused = Cancelled();
  std::unique_ptr<detail::Transfer> transfer = impl_->Prepare(request, refused.message);
  if (!transfer) refused.error = FetchError::kFailed;

  Impl::RequestId id = 0;
  auto stopLink = std::make_shared<Impl::StopLink>();
  bool wake = false;
  {
    std::lock_guard lock(impl_->mutex);
    if (transfer && !impl_->shuttingDown && impl_->multi) {
      id = impl_->nextId++;
      ++impl_->inFlight;
      impl_->toAdd.push_back({id, std::move(transfer), std::move(done), executor, stopLink});
      wake = impl_->NeedsWake();
    }
  }
  if (id == 0) {
    // Not queued: the request cannot be made, or the client is shut down.
    Impl::Complete(std::move(done), executor, std::move(refused));
    return;
  }
  if (wake) impl_->Wake();
  // Registered once the request is queued, so that a cancel always finds it (one for a request
  // that has completed meanwhile is ignored). When the token is stopped already, this cancels at
  // once.
  if (request.stop.stop_possible()) {
    stopLink->emplace(request.stop, [impl = impl_.get(), id] { impl->Cancel(id); });
  }
}

FetchResult Client::FetchAndWait(Request request) {
  const int tries = std::max(1, PolicyOf(request.kind).tries);
  for (int attempt = 1;; ++attempt) {
    FetchResult result = FetchOnceAndWait(request);
    result.tries = attempt;
    if (result.Ok() && request.answerWhole && !request.answerWhole(result.body)) {
      result.error = FetchError::kReset;
      result.message = "the answer was cut off";
      result.body.clear();
    }
    if (attempt >= tries || !WorthRetrying(result)) return result;
    // The wait before the next try ends at once on a stop or a shutdown.
    std::unique_lock lock(impl_->mutex);
    const std::chrono::milliseconds delay =
        RetryDelay(attempt + 1, impl_->firstRetryDelay, impl_->longestRetryDelay);
    const bool ended =
        impl_->retryWait.wait_for(lock, request.stop, delay, [&] { return impl_->shuttingDown; });
    if (ended || request.stop.stop_requested()) {
      FetchResult cancelled = Cancelled();
      cancelled.tries = attempt;
      return cancelled;
    }
  }
}

FetchResult Client::FetchOnceAndWait(const Request& request) {
  CURLM* here = ThisThreadsMulti();
  if (!here) return FetchThroughClientThread(request);
  if (request.stop.stop_requested()) return Cancelled();
  FetchResult refused = Cancelled();
  std::unique_ptr<detail::Transfer> transfer = impl_->Prepare(request, refused.message);
  if (!transfer) {
    refused.error = FetchError::kFailed;
    return refused;
  }

  Impl::Waiter waiter;
  waiter.multi = here;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->shuttingDown || !impl_->multi) return Cancelled();
    impl_->waiters.push_back(&waiter);
    ++impl_->inFlight;
  }
  FetchResult result;
  {
    // Registered once the waiter is known, so that a stop always finds it; a token stopped
    // meanwhile cancels here at once.
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (request.stop.stop_possible()) {
      onStop.emplace(request.stop, std::function<void()>([impl = impl_.get(), &waiter] {
                       std::lock_guard lock(impl->mutex);
                       Impl::CancelWaiter(waiter);
                     }));
    }
    result = Impl::RunHere(here, *transfer, waiter);
  }
  transfer.reset();
  {
    std::lock_guard lock(impl_->mutex);
    std::erase(impl_->waiters, &waiter);
    --impl_->inFlight;
    // Under the lock: once it is released, a destructor waiting for the waiters may end the client.
    impl_->ended.notify_all();
  }
  return result;
}

FetchResult Client::FetchThroughClientThread(Request request) {
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool completed = false;
    FetchResult result;
  };
  auto outcome = std::make_shared<Outcome>();
  Fetch(std::move(request), [outcome](FetchResult result) {
    {
      std::lock_guard lock(outcome->mutex);
      outcome->result = std::move(result);
      outcome->completed = true;
    }
    // Notified once the lock is free, so the waiter does not wake only to wait for the lock. The
    // completion holds the outcome, so it outlives a waiter that has already returned.
    outcome->done.notify_one();
  });
  std::unique_lock lock(outcome->mutex);
  outcome->done.wait(lock, [&] { return outcome->completed; });
  return std::move(outcome->result);
}

}  // namespace net
