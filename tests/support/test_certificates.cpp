#include "tests/support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

namespace testsupport {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

[[noreturn]] void give_up(const char* what) {
  std::cerr << "testsupport: cannot make test certificates: " << what << "\n";
  std::abort();
}

void require(bool ok, const char* what) {
  if (!ok) give_up(what);
}

Key new_key() {
  // EC keys are made in a moment, unlike RSA keys.
  Key key(EVP_EC_gen("P-256"));
  require(key != nullptr, "key");
  return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  require(extension != nullptr, "extension");
  require(X509_add_ext(certificate, extension, -1) == 1, "add extension");
  X509_EXTENSION_free(extension);
}

Certificate new_certificate(EVP_PKEY* key, const std::string& common_name, long serial,
                            int valid_from_days, int valid_until_days) {
  Certificate certificate(X509_new());
  require(certificate != nullptr, "certificate");
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 86400L * valid_from_days);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400L * valid_until_days);
  X509_set_pubkey(certificate.get(), key);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  return certificate;
}

void write_certificate(const std::string& path, X509* certificate) {
  File file(std::fopen(path.c_str(), "w"));
  require(file != nullptr, "open certificate file");
  require(PEM_write_X509(file.get(), certificate) == 1, "write certificate");
}

void write_key(const std::string& path, EVP_PKEY* key) {
  File file(std::fopen(path.c_str(), "w"));
  require(file != nullptr, "open key file");
  require(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "write key");
}

Key read_key(const std::string& path) {
  File file(std::fopen(path.c_str(), "r"));
  require(file != nullptr, "open key file");
  Key key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  require(key != nullptr, "read key");
  return key;
}

Certificate read_certificate(const std::string& path) {
  File file(std::fopen(path.c_str(), "r"));
  require(file != nullptr, "open certificate file");
  Certificate certificate(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
  require(certificate != nullptr, "read certificate");
  return certificate;
}

std::string subject_alt_names(const CertificateOptions& options) {
  std::string names;
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on
  // "literal" + std::string&&.
  for (const std::string& dns : options.dns_names)
    names.append(names.empty() ? "" : ",").append("DNS:").append(dns);
  for (const std::string& ip : options.ip_addresses)
    names.append(names.empty() ? "" : ",").append("IP:").append(ip);
  return names;
}

}  // namespace

TestAuthority::TestAuthority() {
  std::string pattern = (std::filesystem::temp_directory_path() / "yanming-ca-XXXXXX").string();
  require(mkdtemp(pattern.data()) != nullptr, "temporary folder");
  folder_ = pattern;
  ca_file_ = folder_ + "/ca.pem";
  ca_key_file_ = folder_ + "/ca-key.pem";

  Key key = new_key();
  Certificate ca = new_certificate(key.get(), "yanming test authority", 1, -1, 365);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  require(X509_sign(ca.get(), key.get(), EVP_sha256()) > 0, "sign authority");
  write_certificate(ca_file_, ca.get());
  write_key(ca_key_file_, key.get());
}

TestAuthority::~TestAuthority() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

ServerCertificate TestAuthority::issue(const CertificateOptions& options) {
  ++issued_;
  const Key ca_key = read_key(ca_key_file_);
  const Certificate ca = read_certificate(ca_file_);
  Key key = new_key();
  const std::string common_name =
      options.dns_names.empty() ? "yanming test server" : options.dns_names.front();
  Certificate certificate = new_certificate(key.get(), common_name, 1 + issued_,
                                            options.valid_from_days, options.valid_until_days);
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(ca.get()));
  add_extension(certificate.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(certificate.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(certificate.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  const std::string alt_names = subject_alt_names(options);
  if (!alt_names.empty()) {
    add_extension(certificate.get(), ca.get(), NID_subject_alt_name, alt_names);
  }
  require(X509_sign(certificate.get(), ca_key.get(), EVP_sha256()) > 0, "sign server");

  const std::string stem = folder_ + "/server-" + std::to_string(issued_);
  ServerCertificate issued{stem + ".pem", stem + "-key.pem"};
  write_certificate(issued.certificate_file, certificate.get());
  write_key(issued.private_key_file, key.get());
  return issued;
}

}  // namespace testsupport
