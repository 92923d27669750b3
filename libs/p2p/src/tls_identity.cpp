/*
 * Creates the endpoint's Ed25519 identity and the GnuTLS sessions its QUIC connections use.
 * make_identity loads or generates the key, wraps it in a self-signed certificate, and builds
 * credentials with verify_peer installed, so every session using those credentials runs it during
 * the handshake. make_session creates each session with TLS 1.3-only priorities, attaches it to
 * ngtcp2, and stores the connection's ngtcp2_crypto_conn_ref as the session pointer. verify_peer
 * follows that pointer to the TlsPeer and hands it the key read from the peer's first certificate.
 * unique_ptr deleters free every GnuTLS object on each early return.
 */
#include "tls_identity.hpp"

#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace p2p::detail {
namespace {

struct PrivkeyFree {
  void operator()(gnutls_x509_privkey_t k) const { gnutls_x509_privkey_deinit(k); }
};
struct CrtFree {
  void operator()(gnutls_x509_crt_t c) const { gnutls_x509_crt_deinit(c); }
};
struct PubkeyFree {
  void operator()(gnutls_pubkey_t k) const { gnutls_pubkey_deinit(k); }
};
// Frees only the buffer, because the datum itself lives on the caller's stack.
struct DatumFree {
  void operator()(gnutls_datum_t* d) const { gnutls_free(d->data); }
};

// QUIC needs TLS 1.3 only and no middlebox compatibility mode.
constexpr const char* priorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "+AES-128-CCM:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:+GROUP-SECP521R1:"
    "%DISABLE_TLS13_COMPAT_MODE";

// Prefixes the name of the failing step to GnuTLS's message for rv.
Error tls_error(const char* what, int rv) {
  return Error{ErrorKind::tls, std::string(what) + ": " + gnutls_strerror(rv)};
}

// Yields the raw public key as an EndpointId only if the key is Ed25519 and its raw form is
// exactly EndpointId::size bytes. Any other key yields nullopt.
std::optional<EndpointId> ed25519_key_of(gnutls_pubkey_t pub) {
  if (gnutls_pubkey_get_pk_algorithm(pub, nullptr) != GNUTLS_PK_EDDSA_ED25519) return std::nullopt;
  gnutls_ecc_curve_t curve{};
  gnutls_datum_t x{};
  if (gnutls_pubkey_export_ecc_raw(pub, &curve, &x, nullptr) < 0) return std::nullopt;
  // The exported buffer is freed on every return from here on.
  std::unique_ptr<gnutls_datum_t, DatumFree> hold(&x);
  if (curve != GNUTLS_ECC_CURVE_ED25519 || x.size != EndpointId::size) return std::nullopt;
  std::array<std::uint8_t, EndpointId::size> key{};
  std::memcpy(key.data(), x.data, key.size());
  return EndpointId(key);
}

std::optional<EndpointId> peer_key(gnutls_session_t session) {
  unsigned count = 0;
  const gnutls_datum_t* certs = gnutls_certificate_get_peers(session, &count);
  // No certificate yields nullopt, which accept_peer_key then receives just like an unusable key.
  if (certs == nullptr || count == 0) return std::nullopt;
  gnutls_x509_crt_t raw_crt = nullptr;
  if (gnutls_x509_crt_init(&raw_crt) < 0) return std::nullopt;
  std::unique_ptr<gnutls_x509_crt_int, CrtFree> crt(raw_crt);
  // Only the first certificate, the peer's own, is read; any others are ignored.
  if (gnutls_x509_crt_import(crt.get(), &certs[0], GNUTLS_X509_FMT_DER) < 0) return std::nullopt;
  gnutls_pubkey_t raw_pub = nullptr;
  if (gnutls_pubkey_init(&raw_pub) < 0) return std::nullopt;
  std::unique_ptr<gnutls_pubkey_st, PubkeyFree> pub(raw_pub);
  if (gnutls_pubkey_import_x509(pub.get(), crt.get(), 0) < 0) return std::nullopt;
  return ed25519_key_of(pub.get());
}

// Pinning, not chain validation: the certificate only carries the key, and TLS 1.3 proves the
// peer holds it (CertificateVerify).
int verify_peer(gnutls_session_t session) {
  // make_session set the session pointer to the connection's ngtcp2_crypto_conn_ref, whose
  // user_data is the TlsPeer.
  auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
  auto* peer = static_cast<TlsPeer*>(ref->user_data);
  // Returning 0 lets the handshake continue; the certificate error aborts it.
  return peer->accept_peer_key(peer_key(session)) ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
}

Result<TlsSession> make_session(unsigned flags, const Identity& identity,
                                ngtcp2_crypto_conn_ref* ref) {
  gnutls_session_t raw = nullptr;
  // QUIC carries no EndOfEarlyData message, so GnuTLS must neither send nor expect one.
  int rv = gnutls_init(&raw, flags | GNUTLS_NO_END_OF_EARLY_DATA);
  if (rv < 0) return tls_error("gnutls_init", rv);
  // Owned from here on, so every later failure deinitialises the session.
  TlsSession session(raw);
  if ((rv = gnutls_priority_set_direct(raw, priorities, nullptr)) < 0) {
    return tls_error("priorities", rv);
  }
  rv = (flags & GNUTLS_SERVER) ? ngtcp2_crypto_gnutls_configure_server_session(raw)
                               : ngtcp2_crypto_gnutls_configure_client_session(raw);
  if (rv != 0) return Error{ErrorKind::tls, "cannot attach TLS session to QUIC"};
  // Both the ngtcp2 GnuTLS glue and verify_peer read this pointer back to reach the connection.
  gnutls_session_set_ptr(raw, ref);
  // The session refers to the identity's credentials, so the Identity must outlive every session
  // made from it.
  if ((rv = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, identity.credentials.get())) < 0) {
    return tls_error("credentials", rv);
  }
  return session;
}

Result<std::unique_ptr<gnutls_x509_privkey_int, PrivkeyFree>> new_secret_key() {
  gnutls_x509_privkey_t raw_key = nullptr;
  int rv = gnutls_x509_privkey_init(&raw_key);
  if (rv < 0) return tls_error("key", rv);
  std::unique_ptr<gnutls_x509_privkey_int, PrivkeyFree> key(raw_key);
  // The bit count is 0 because Ed25519 keys have a fixed size.
  if ((rv = gnutls_x509_privkey_generate(raw_key, GNUTLS_PK_EDDSA_ED25519, 0, 0)) < 0) {
    return tls_error("key generation", rv);
  }
  return key;
}

Result<std::unique_ptr<gnutls_x509_privkey_int, PrivkeyFree>> import_secret_key(
    std::string_view pem) {
  gnutls_x509_privkey_t raw_key = nullptr;
  int rv = gnutls_x509_privkey_init(&raw_key);
  if (rv < 0) return tls_error("key", rv);
  std::unique_ptr<gnutls_x509_privkey_int, PrivkeyFree> key(raw_key);
  // The datum points into pem without copying; the key is fully parsed before this function
  // returns.
  gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                      static_cast<unsigned>(pem.size())};
  if ((rv = gnutls_x509_privkey_import2(raw_key, &data, GNUTLS_X509_FMT_PEM, nullptr, 0)) < 0) {
    return tls_error("secret key", rv);
  }
  // A PEM that parses but holds any other key type is refused.
  if (gnutls_x509_privkey_get_pk_algorithm(raw_key) != GNUTLS_PK_EDDSA_ED25519) {
    return Error{ErrorKind::tls, "secret key is not an Ed25519 key"};
  }
  return key;
}

}  // namespace

Result<std::string> new_secret_key_pem() {
  auto key = new_secret_key();
  if (!key) return key.error();
  gnutls_datum_t out{};
  // Unencrypted PKCS#8 with no password. The returned string copies the text before hold frees
  // GnuTLS's buffer.
  int rv = gnutls_x509_privkey_export2_pkcs8(key->get(), GNUTLS_X509_FMT_PEM, nullptr,
                                             GNUTLS_PKCS_PLAIN, &out);
  if (rv < 0) return tls_error("secret key export", rv);
  std::unique_ptr<gnutls_datum_t, DatumFree> hold(&out);
  return std::string(reinterpret_cast<const char*>(out.data), out.size);
}

Result<Identity> make_identity(std::string_view secret_key_pem) {
  // An empty pem means a freshly generated key, so the EndpointId differs on each such call.
  auto made = secret_key_pem.empty() ? new_secret_key() : import_secret_key(secret_key_pem);
  if (!made) return made.error();
  std::unique_ptr<gnutls_x509_privkey_int, PrivkeyFree> key = std::move(*made);
  gnutls_x509_privkey_t raw_key = key.get();
  int rv = 0;

  gnutls_x509_crt_t raw_crt = nullptr;
  if ((rv = gnutls_x509_crt_init(&raw_crt)) < 0) return tls_error("certificate", rv);
  std::unique_ptr<gnutls_x509_crt_int, CrtFree> crt(raw_crt);
  std::array<unsigned char, 16> serial{};
  gnutls_rnd(GNUTLS_RND_NONCE, serial.data(), serial.size());
  // Clearing the top bit keeps the DER-encoded serial integer positive.
  serial[0] &= 0x7f;  // a positive serial number
  std::time_t now = std::time(nullptr);
  // The chain stops at the first failing call and leaves its code in rv for the error. The
  // certificate is self-signed with no well-defined expiry, since peers pin only the key. Its
  // activation time is set a day back, so a peer whose clock runs behind still sees it as valid.
  if ((rv = gnutls_x509_crt_set_key(raw_crt, raw_key)) < 0 ||
      (rv = gnutls_x509_crt_set_version(raw_crt, 3)) < 0 ||
      (rv = gnutls_x509_crt_set_serial(raw_crt, serial.data(), serial.size())) < 0 ||
      (rv = gnutls_x509_crt_set_activation_time(raw_crt, now - 24 * 3600)) < 0 ||
      (rv = gnutls_x509_crt_set_expiration_time(raw_crt, GNUTLS_X509_NO_WELL_DEFINED_EXPIRATION)) <
          0 ||
      (rv = gnutls_x509_crt_set_dn_by_oid(raw_crt, GNUTLS_OID_X520_COMMON_NAME, 0, "p2p", 3)) < 0 ||
      (rv = gnutls_x509_crt_sign2(raw_crt, raw_crt, raw_key, GNUTLS_DIG_SHA512, 0)) < 0) {
    return tls_error("self-signed certificate", rv);
  }

  gnutls_pubkey_t raw_pub = nullptr;
  if ((rv = gnutls_pubkey_init(&raw_pub)) < 0) return tls_error("public key", rv);
  std::unique_ptr<gnutls_pubkey_st, PubkeyFree> pub(raw_pub);
  if ((rv = gnutls_pubkey_import_x509(raw_pub, raw_crt, 0)) < 0) return tls_error("public key", rv);
  // The id is read back from the certificate's public key, the same way peer_key reads it on the
  // other side, so both ends derive identical ids.
  auto id = ed25519_key_of(raw_pub);
  if (!id) return Error{ErrorKind::tls, "generated key is not Ed25519"};

  gnutls_certificate_credentials_t raw_creds = nullptr;
  if ((rv = gnutls_certificate_allocate_credentials(&raw_creds)) < 0) {
    return tls_error("credentials", rv);
  }
  Credentials creds(raw_creds);
  // Installs exactly one certificate together with its key.
  if ((rv = gnutls_certificate_set_x509_key(raw_creds, &raw_crt, 1, raw_key)) < 0) {
    return tls_error("credentials", rv);
  }
  gnutls_certificate_set_verify_function(raw_creds, verify_peer);
  return Identity{*id, std::move(creds)};
}

Result<TlsSession> make_client_session(const Identity& identity, ngtcp2_crypto_conn_ref* ref,
                                       const std::string& alpn) {
  auto session = make_session(GNUTLS_CLIENT, identity, ref);
  if (!session) return session;
  gnutls_datum_t proto{reinterpret_cast<unsigned char*>(const_cast<char*>(alpn.data())),
                       static_cast<unsigned>(alpn.size())};
  // Mandatory: the handshake fails unless an ALPN is agreed.
  int rv = gnutls_alpn_set_protocols(session->get(), &proto, 1, GNUTLS_ALPN_MANDATORY);
  if (rv < 0) return tls_error("ALPN", rv);
  return session;
}

Result<TlsSession> make_server_session(const Identity& identity, ngtcp2_crypto_conn_ref* ref,
                                       const std::vector<std::string>& alpns) {
  auto session = make_session(GNUTLS_SERVER, identity, ref);
  if (!session) return session;
  std::vector<gnutls_datum_t> protos;
  for (const auto& a : alpns) {
    protos.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(a.data())),
                      static_cast<unsigned>(a.size())});
  }
  int rv = gnutls_alpn_set_protocols(session->get(), protos.data(),
                                     static_cast<unsigned>(protos.size()), GNUTLS_ALPN_MANDATORY);
  if (rv < 0) return tls_error("ALPN", rv);
  // Requiring the client certificate gives verify_peer a key to check on the server side as well.
  gnutls_certificate_server_set_request(session->get(), GNUTLS_CERT_REQUIRE);
  return session;
}

std::string selected_alpn(gnutls_session_t session) {
  gnutls_datum_t proto{};
  // Returns an empty string when no ALPN was negotiated.
  if (gnutls_alpn_get_selected_protocol(session, &proto) < 0) return {};
  return std::string(reinterpret_cast<const char*>(proto.data), proto.size);
}

}  // namespace p2p::detail
