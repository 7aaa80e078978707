#pragma once
// https for the sandbox (--tls): at start it makes a test certificate authority of its own and a
// server certificate signed by it for the names the sandbox answers to, and writes the authority's
// certificate where a client can be told to trust it. The Linux build makes them with OpenSSL
// (SandboxTlsOpenSsl.cpp); the Windows build has no OpenSSL and serves plain http only
// (SandboxTlsNone.cpp).
//
// The authority: a P-256 key, a self-signed certificate (basicConstraints CA:TRUE, keyUsage
// keyCertSign), valid from a day before the start for a week. The server: a P-256 key, a
// certificate whose subjectAltName lists the identity's names and addresses, extendedKeyUsage
// serverAuth. Both keys live only in the sandbox's memory.

#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace sandbox {

// False in a build that cannot serve https.
bool TlsAvailable();

// What the server certificate names.
struct TlsIdentity {
  std::vector<std::string> dnsNames;     // "localhost", "*.localhost", ...
  std::vector<std::string> ipAddresses;  // dotted IPv4
};

// An https server whose certificate names `identity`, signed by an authority made for this call;
// `caPem` receives the authority's certificate as PEM. Null, with the reason in `error`, when the
// keys or the certificates cannot be made.
std::unique_ptr<httplib::Server> MakeTlsServer(const TlsIdentity& identity, std::string& caPem,
                                               std::string& error);

// Writes the authority's certificate into a new file: `caOut` when not empty (it must not exist
// yet), else "ca.pem" in a new folder (mode 0700) under the system's temporary folder. Returns the
// file's path; empty, with the reason in `error`, when it cannot be written.
std::string WriteCaFile(const std::string& caPem, const std::string& caOut, std::string& error);

}  // namespace sandbox
