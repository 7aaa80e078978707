// quillark-sandbox: a local stand-in for every server the program talks to, so that tests and
// demonstrations run without the internet. Prints one line "quillark-sandbox listening on
// http://<address>:<port>" once it accepts connections; with --tls the line names https and a
// second line "CA: <file>" follows it, the test CA's certificate a client is to trust.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/Version.h"
#include "sandbox/ContentRoutes.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/SandboxTls.h"

int main(int argc, char** argv) {
  CLI::App app{"Offline stand-in for the key list, the open-platform gateway, shops and pictures"};
  app.name("quillark-sandbox");
  app.set_version_flag("--version", std::string("quillark-sandbox ") + base::kVersion);
  sandbox::ServerOptions serverOptions;
  sandbox::ContentOptions contentOptions;
  sandbox::AddServerFlags(app, serverOptions);
  sandbox::AddContentFlags(app, contentOptions);
  CLI11_PARSE(app, argc, argv);

  if (!sandbox::IsLoopbackAddress(serverOptions.bind)) {
    std::cerr << "quillark-sandbox: --bind must be an IPv4 address in 127.0.0.0/8, not \""
              << serverOptions.bind << "\"\n";
    return 2;
  }
  if (serverOptions.tls && !sandbox::TlsAvailable()) {
    std::cerr << "quillark-sandbox: --tls is not available in this build\n";
    return 2;
  }

  sandbox::SandboxServer server(serverOptions, contentOptions);
  std::string error;
  if (!server.Bind(error)) {
    std::cerr << "quillark-sandbox: " << error << "\n";
    return 1;
  }
  std::printf("quillark-sandbox listening on %s://%s:%d\n", serverOptions.tls ? "https" : "http",
              serverOptions.bind.c_str(), server.Port());
  std::fflush(stdout);
  if (serverOptions.tls) {
    std::printf("CA: %s\n", server.CaFile().c_str());
    std::fflush(stdout);
  }
  return server.Run() ? 0 : 1;
}
