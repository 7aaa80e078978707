/*
 * Restores and scrambles credentials, and fills the pool from the key list. KeyListRequest names
 * the document, and PoolFromAnswer (or LoadCredentialPool, which fetches and waits) turns its
 * bytes into credentials through PoolFromKeyList. KeyListInClearWarning flags a plain-http server
 * off this machine. Restore and scramble both rest on TailThenHead, a rotation whose cut point
 * depends on n.
 */
#include "platform_api/CredentialPool.h"

#include <algorithm>
#include <utility>

#include "base/CodePage.h"
#include "base/Text.h"
#include "doc/XmlTree.h"
#include "net/Url.h"

namespace platform_api {
namespace {

// The last `tailLength` characters followed by the first `headLength` ones (each clamped to the
// value, so values of another length are cut and joined by the same rule).
std::string TailThenHead(std::string_view stored, int tailLength, int headLength) {
  const auto size = static_cast<int>(stored.size());
  // Clamping keeps substr in range: a 3-character value with lengths 5 and 2 gives all 3
  // characters, then the first 2.
  const int tail = std::clamp(tailLength, 0, size);
  const int head = std::clamp(headLength, 0, size);
  return std::string(stored.substr(size - tail)) + std::string(stored.substr(0, head));
}

}  // namespace

std::string RestoreAppKey(std::string_view stored, int n) {
  // With n = 3 and stored "ABCDEFG": tail 5, head 2 gives "CDEFG" + "AB" = "CDEFGAB";
  // ScrambleAppKey with tail 2, head 5 turns it back.
  return TailThenHead(stored, 8 - n, n - 1);
}

std::string RestoreAppSecret(std::string_view stored, int n) {
  return TailThenHead(stored, 10 - n, n);
}

std::string ScrambleAppKey(std::string_view appKey, int n) {
  // Turning a 7-character key right by n - 1 places undoes the restore's turn to the left.
  return TailThenHead(appKey, n - 1, 8 - n);
}

std::string ScrambleAppSecret(std::string_view appSecret, int n) {
  return TailThenHead(appSecret, n, 10 - n);
}

CredentialPool PoolFromKeyList(std::string_view bytes) {
  CredentialPool pool;
  doc::XmlTree tree;
  if (bytes.empty() || !tree.Load(bytes, true, true)) return pool;
  // Entries are numbered from 1 in the path, so entry i is read from "@1/@i".
  const int count = tree.ChildCount("@1");
  for (int i = 1; i <= count; ++i) {
    const std::string path = "@1/@" + std::to_string(i);
    std::string appKey;
    std::string appSecret;
    tree.GetAttribute(path, "appkey", appKey);
    tree.GetAttribute(path, "appsecret", appSecret);
    // A missing attribute still yields an entry with that field empty, so the pool holds one
    // credential per child, in document order.
    pool.push_back({RestoreAppKey(appKey), RestoreAppSecret(appSecret)});
  }
  return pool;
}

net::Request KeyListRequest(const std::string& configServerBase, std::stop_token stop) {
  net::Request request;
  request.kind = net::RequestKind::kXmlHttp;
  request.url = configServerBase + "/logo.xml";
  request.stop = std::move(stop);
  return request;
}

CredentialPool PoolFromAnswer(const net::FetchResult& answer, std::string* failure) {
  // A failed fetch never has its body parsed.
  CredentialPool pool = answer.Ok() ? PoolFromKeyList(answer.body) : CredentialPool{};
  if (failure) {
    failure->clear();
    // The network error takes precedence; a non-empty pool leaves failure cleared.
    if (!answer.Ok()) {
      *failure = net::FetchErrorText(answer.error);
    } else if (pool.empty()) {
      *failure = base::Gbk("没有可用的条目");
    }
  }
  return pool;
}

CredentialPool LoadCredentialPool(net::Client& client, const std::string& configServerBase,
                                  std::stop_token stop, std::string* failure) {
  return PoolFromAnswer(client.FetchAndWait(KeyListRequest(configServerBase, std::move(stop))),
                        failure);
}

std::string KeyListInClearWarning(const std::string& configServerBase) {
  const std::string lower = base::ToLowerAscii(configServerBase);
  if (!lower.starts_with("http://")) return {};
  const std::string_view rest = std::string_view(configServerBase).substr(7);
  const std::string_view host = rest.substr(0, rest.find_first_of(":/"));
  if (net::IsLoopbackHost(host)) return {};
  return base::Gbk(
             "  警告：密钥列表服务器用的是不加密的 http，密钥在网上可能被他人截获，请改用 "
             "https：") +
         configServerBase;
}

}  // namespace platform_api
