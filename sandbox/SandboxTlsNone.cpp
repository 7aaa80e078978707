// The Windows build has no OpenSSL: the sandbox serves plain http only there.

#include <httplib.h>  // the server type, for the (null) pointer returned

#include "sandbox/SandboxTls.h"

namespace sandbox {

bool TlsAvailable() {
  return false;
}

std::unique_ptr<httplib::Server> MakeTlsServer(const TlsIdentity&, std::string& caPem,
                                               std::string& error) {
  caPem.clear();
  error = "--tls is not available in this build";
  return nullptr;
}

std::string WriteCaFile(const std::string&, const std::string&, std::string& error) {
  error = "--tls is not available in this build";
  return {};
}

}  // namespace sandbox
