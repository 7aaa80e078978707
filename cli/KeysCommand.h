#pragma once
// `quillark-cli keys`: the user's own open-platform keys in the key file beside the options file.
// A secret is read from stdin only (never from an argument, where the process list shows it) and
// is never printed: `keys list` shows it masked.

#include <string>

#include "net/Addresses.h"

namespace cli {

struct KeysArgs {
  std::string optionsPath;   // the key file lies beside it
  std::string appKey;        // add, remove; test: just this key (empty: every key)
  std::string offerId;       // test: the offer the check asks for (empty: the default offer)
  net::Addresses addresses;  // test: open_api_host is the gateway
  int timeoutSeconds = 0;    // test: the request time-out; 0: the client's default
  std::string caFile;        // test: further certificate authorities for https; empty: none
  // test: the addresses point at the practice market, whose own key list (at config_server) is
  // checked in place of the key file's keys: these are never sent to the practice market.
  bool practice = false;
};

// The exit codes: 0 done; 1 the key file cannot be used or written (the message on stderr; the
// file stays as it was), `remove` or `test --app-key` names a key the file does not hold, or
// `test` found a key that is not usable or no key at all; 2 wrong arguments (an empty key or
// secret, characters that cannot be used, no secret on stdin).

// `keys add --app-key KEY`: the secret from stdin (a terminal is asked "App secret: " without
// echo). A key that is there keeps its place and gets the new secret.
int AddKeyCommand(const KeysArgs& args);
// `keys list`: "KEY  <masked secret>", one line per key in pool order, on stdout.
int ListKeysCommand(const KeysArgs& args);
// `keys remove KEY`.
int RemoveKeyCommand(const KeysArgs& args);
// `keys test [--app-key KEY] [--offer-id ID]`: checks each key (or the one) with one signed offer
// request, printing "KEY: 密钥可用" or the gateway's own error text per key on stdout. In practice
// the keys are those of the practice market's key list (stderr says so; exit 1 when the list gives
// none), and the key file is not read.
int TestKeysCommand(const KeysArgs& args);

}  // namespace cli
