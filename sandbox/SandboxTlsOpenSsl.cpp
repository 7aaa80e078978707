// https with OpenSSL (the Linux build): the certificates are made in memory at start, the
// authority's certificate is the only thing written to disk.

#include <fcntl.h>
#include <httplib.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "sandbox/SandboxTls.h"

namespace sandbox {
namespace {

constexpr long kSecondsPerDay = 24 * 60 * 60;
// A day back, so that a client whose clock runs a little behind still accepts the certificates.
constexpr long kValidBeforeStart = kSecondsPerDay;
// Together with kValidBeforeStart the certificates cover eight days: from one day before the clock
// reading in NewCertificate to seven days after it.
constexpr long kValidAfterStart = 7 * kSecondsPerDay;

// One deleter type for all five smart pointers below; overloading picks the matching OpenSSL free
// function from the pointer's type.
struct OpenSslFree {
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
using CertificatePtr = std::unique_ptr<X509, OpenSslFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, OpenSslFree>;
using NumberPtr = std::unique_ptr<BIGNUM, OpenSslFree>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree>;

// `what`, followed by the reason OpenSSL recorded last, if any.
std::string OpenSslError(const std::string& what) {
  // ERR_get_error takes the earliest error still queued; the rest are cleared so that a later call
  // does not report a stale reason.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  // Zero means OpenSSL recorded nothing, so `what` stands alone.
  if (code == 0) return what;
  char text[256];
  // ERR_error_string_n truncates to fit the 256-byte buffer and terminates the text.
  ERR_error_string_n(code, text, sizeof text);
  return what + " (" + text + ")";
}

KeyPtr NewKey() {
  // Null when the key cannot be made; MakeTlsServer checks both keys together.
  return KeyPtr(EVP_EC_gen("P-256"));
}

// A version 3 certificate for `key` with a random serial number and the validity period, named
// `commonName` and issued by `issuer` (itself when null); neither extended nor signed yet.
CertificatePtr NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer) {
  CertificatePtr cert(X509_new());
  if (!cert) return nullptr;
  unsigned char serial[16];
  // A failing random generator fails the whole certificate.
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  // Clearing the top bit keeps the DER integer positive; setting bit 6 keeps the first byte
  // non-zero, so the serial keeps all 16 bytes. For example, 0xFF becomes 0x7F and 0x00 becomes
  // 0x40.
  serial[0] &= 0x7F;  // a positive number
  serial[0] |= 0x40;  // of the full length
  // BN_bin2bn reads the bytes big-endian; a null result is checked with the other steps in the
  // condition below.
  NumberPtr number(BN_bin2bn(serial, sizeof serial, nullptr));
  // This name belongs to the certificate, so the entries added to it below land directly in the
  // certificate.
  X509_NAME* name = X509_get_subject_name(cert.get());
  const auto* organisation = reinterpret_cast<const unsigned char*>("Quillark sandbox");
  const auto* common = reinterpret_cast<const unsigned char*>(commonName);
  if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get())) ||
      X509_set_version(cert.get(), X509_VERSION_3) != 1 ||
      !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kValidBeforeStart) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidAfterStart) ||
      X509_set_pubkey(cert.get(), key) != 1 ||
      X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, organisation, -1, -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, common, -1, -1, 0) != 1 ||
      X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) != 1) {
    return nullptr;
  }
  return cert;
}

// Adds an extension written as in OpenSSL's configuration files ("critical,CA:TRUE").
bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  // With no configuration database, values that refer to named sections cannot be resolved.
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The issuer and subject in the context let "hash" and "keyid:always" read the keys; for the CA
  // both are the certificate itself.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  // X509_add_ext stores its own copy, so the local extension is freed here whether or not the add
  // succeeded.
  return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

std::string SubjectAltNames(const TlsIdentity& identity) {
  std::string names;
  for (const std::string& name : identity.dnsNames)
    names += (names.empty() ? "" : ",") + ("DNS:" + name);
  for (const std::string& address : identity.ipAddresses)
    names += (names.empty() ? "" : ",") + ("IP:" + address);
  return names;
}

std::string Pem(X509* cert) {
  BioPtr memory(BIO_new(BIO_s_mem()));
  if (!memory || PEM_write_bio_X509(memory.get(), cert) != 1) return {};
  char* data = nullptr;
  // The data stays owned by the BIO, so it is copied into the string before the BIO is freed on
  // return.
  const long size = BIO_get_mem_data(memory.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Writes `text` into a file that this call creates; false with the reason otherwise.
bool WriteNewFile(const std::string& path, std::string_view text, std::string& error) {
  // O_EXCL with O_CREAT fails when the path already exists, a symbolic link included, so no
  // existing file is overwritten. The 0644 mode is still reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop resumes where it stopped, and an EINTR is
  // simply retried.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A zero return would loop forever, so it counts as an I/O error. The partly written file is
    // removed so that no truncated certificate is left behind.
    if (n <= 0) {
      error = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  // close can report a write error that was delayed; the file is removed in that case too.
  if (::close(fd) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool TlsAvailable() {
  return true;
}

std::unique_ptr<httplib::Server> MakeTlsServer(const TlsIdentity& identity, std::string& caPem,
                                               std::string& error) {
  caPem.clear();
  // Drops errors left from earlier work, so that OpenSslError reports one from this call.
  ERR_clear_error();
  const KeyPtr caKey = NewKey();
  const KeyPtr serverKey = NewKey();
  if (!caKey || !serverKey) {
    error = OpenSslError("cannot make a key");
    return nullptr;
  }

  // A null issuer makes the CA self-signed, and the CA also serves as its own issuer when its
  // extensions are added.
  const CertificatePtr ca = NewCertificate(caKey.get(), "Quillark sandbox test CA", nullptr);
  if (!ca || !AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0) {
    error = OpenSslError("cannot make the test CA's certificate");
    return nullptr;
  }

  // The common name is fixed; the names a client checks come from the subjectAltName extension
  // added below.
  const CertificatePtr cert = NewCertificate(serverKey.get(), "localhost", ca.get());
  if (!cert || !AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      !AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      !AddExtension(cert.get(), ca.get(), NID_subject_alt_name, SubjectAltNames(identity)) ||
      X509_sign(cert.get(), caKey.get(), EVP_sha256()) <= 0) {
    error = OpenSslError("cannot make the server's certificate");
    return nullptr;
  }

  // The server takes its own references to the certificate and the key.
  auto server = std::make_unique<httplib::SSLServer>(cert.get(), serverKey.get());
  // is_valid reports whether the server's TLS context was set up with this certificate and key.
  if (!server->is_valid()) {
    error = OpenSslError("cannot set up TLS with the server's certificate");
    return nullptr;
  }

  // The PEM is made only once the server exists, so caPem stays empty on every failure path.
  caPem = Pem(ca.get());
  if (caPem.empty()) {
    error = OpenSslError("cannot write the test CA's certificate as PEM");
    return nullptr;
  }
  return server;
}

std::string WriteCaFile(const std::string& caPem, const std::string& caOut, std::string& error) {
  // A given path is used as it is and must not exist yet; otherwise a fresh private folder is made
  // for the file.
  if (!caOut.empty()) return WriteNewFile(caOut, caPem, error) ? caOut : std::string();
  std::error_code noTemp;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(noTemp);
  if (noTemp) {
    error = "cannot find the temporary folder: " + noTemp.message();
    return {};
  }
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, which is
  // why the string must be writable.
  std::string folder = (temp / "quillark-sandbox-ca-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    error = "cannot create a folder in " + temp.string() + ": " + std::strerror(errno);
    return {};
  }
  const std::string path = folder + "/ca.pem";
  // On failure `error` already holds the reason from WriteNewFile, and the empty folder is
  // removed.
  if (WriteNewFile(path, caPem, error)) return path;
  ::rmdir(folder.c_str());
  return {};
}

}  // namespace sandbox
