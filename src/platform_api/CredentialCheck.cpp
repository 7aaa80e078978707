/*
 * Checks whether one app key and secret work by asking the gateway for one offer signed with them.
 * CredentialCheckRequest builds the gateway request, and CredentialCheckOf turns the answer into a
 * usable flag and a message. CheckCredential and CheckCredentialAsync join the two through the
 * client, one waiting, the other through a callback.
 */
#include "platform_api/CredentialCheck.h"

#include <utility>

#include "base/CodePage.h"
#include "doc/XmlTree.h"
#include "platform_api/OfferRequest.h"

namespace platform_api {

net::Request CredentialCheckRequest(const std::string& openApiHost, const ApiCredential& credential,
                                    std::string_view offerId, std::stop_token stop) {
  net::Request request;
  request.kind = net::RequestKind::kGateway;
  request.url = BuildOfferRequest(openApiHost, offerId, credential.appKey, credential.appSecret);
  request.answerWhole = AnswerLooksWhole;
  request.stop = std::move(stop);
  return request;
}

CredentialCheck CredentialCheckOf(const net::FetchResult& answer) {
  CredentialCheck check;
  // A failed fetch is reported with its network error text, and the body is not read.
  if (!answer.Ok()) {
    check.message = base::Gbk("没有收到网关的回答：") + net::FetchErrorText(answer.error);
    return check;
  }
  // Read as a run's worker reads its answers.
  doc::XmlTree document;
  document.Load(answer.body, true, true);
  // A non-empty gateway error text is checked first, so it is reported in the gateway's own words
  // even if product elements also appear.
  const std::string error = document.Text(kGatewayErrorPath);
  if (!error.empty()) {
    check.message = error;
    return check;
  }
  // Only at least one child at the offer path makes the credential usable; any other answer ends
  // with its HTTP status in the message.
  if (document.ChildCount(kOfferAnswerPath) > 0) {
    check.usable = true;
    check.message = base::Gbk("密钥可用");
    return check;
  }
  check.message = base::Gbk("网关的回答里没有宝贝（HTTP 状态 ") + std::to_string(answer.status) +
                  base::Gbk("）");
  return check;
}

CredentialCheck CheckCredential(net::Client& client, const std::string& openApiHost,
                                const ApiCredential& credential, std::string_view offerId,
                                std::stop_token stop) {
  return CredentialCheckOf(client.FetchAndWait(
      CredentialCheckRequest(openApiHost, credential, offerId, std::move(stop))));
}

void CheckCredentialAsync(net::Client& client, const std::string& openApiHost,
                          const ApiCredential& credential, std::string_view offerId,
                          std::function<void(CredentialCheck)> done, base::Executor executor,
                          std::stop_token stop) {
  // The answer is read on the client's thread (a few kilobytes), and only the outcome goes on.
  client.Fetch(CredentialCheckRequest(openApiHost, credential, offerId, std::move(stop)),
               [done = std::move(done), executor = std::move(executor)](net::FetchResult answer) {
                 // The answer is read here on the client's thread, so only the small
                 // CredentialCheck travels to the executor, never the body.
                 CredentialCheck check = CredentialCheckOf(answer);
                 if (executor) {
                   // The check is moved into the queued closure, so it outlives this callback
                   // until done receives it.
                   executor([done, check = std::move(check)] { done(check); });
                 } else {
                   // Without an executor, done runs right here on the client's thread.
                   done(std::move(check));
                 }
               });
}

}  // namespace platform_api
