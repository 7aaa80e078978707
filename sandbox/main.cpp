// quillark-sandbox: a local stand-in for every server the program talks to, so that tests and
// demonstrations run without the internet. Prints one line "quillark-sandbox listening on
// http://<address>:<port>" once it accepts connections.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/Version.h"
#include "sandbox/ContentRoutes.h"
#include "sandbox/SandboxServer.h"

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

  sandbox::SandboxServer server(serverOptions, contentOptions);
  std::string error;
  if (!server.Bind(error)) {
    std::cerr << "quillark-sandbox: " << error << "\n";
    return 1;
  }
  std::printf("quillark-sandbox listening on http://%s:%d\n", serverOptions.bind.c_str(),
              server.Port());
  std::fflush(stdout);
  return server.Run() ? 0 : 1;
}
