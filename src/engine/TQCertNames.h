#pragma once
// What the certificate dialog and the verify result show of a peer's certificate: its names and
// its fingerprint, read from the certificate itself, and whether it is trusted for the host.
#include <map>
#include <string>

#include <openssl/x509.h>

typedef struct ssl_st SSL;

namespace tarnwick {

// The outcome of certificate verification after a handshake, captured on the handshaking thread.
struct TQTlsVerifyResult {
    bool HasCertificate = false;
    bool ChainOk = false; // chain verified against the system CA store
    bool HostOk = false;  // certificate names match the host connected to
    long VerifyCode = 0;  // X509_V_* code of the chain check
    std::string Reason;   // empty when valid, else why (English, from OpenSSL)
    bool Valid() const { return HasCertificate && ChainOk && HostOk; }
};

// Everything shown of a connection's TLS after its handshake, read once on the handshaking thread
// (the main thread reads a copy).
struct TQPeerCertificate {
    std::string Cipher;
    int Bits = 0;
    std::string Subject; // one-line forms
    std::string Issuer;
    std::map<int, std::string> SubjectFields; // NameFields of each
    std::map<int, std::string> IssuerFields;
    std::string Fingerprint;
    bool Reused = false; // the session was resumed
    TQTlsVerifyResult Verify;

    // A field of the subject or issuer by NID; empty when absent.
    std::string Field(bool subject, int nid) const;
};

// The cipher, the peer's certificate and its verification (chain, and names against verifyHost: an
// IPv4 address is checked as an address) of a connection whose handshake has just finished.
TQPeerCertificate ReadPeerCertificate(SSL* ssl, const std::string& verifyHost);

// The one-line form of a name ("/C=CN/O=..."); empty for none.
std::string OneLine(const X509_NAME* name);

// The shown fields of a name by NID (locality, state, country, common name, e-mail,
// organisation, unit), each read as UTF-8 from the name itself, never by splitting the one-line
// form (a value holding "/CN=..." would fake one). The first entry of each kind counts.
std::map<int, std::string> NameFields(const X509_NAME* name);

// The SHA-256 fingerprint in lower-case hex; empty when it cannot be made.
std::string Fingerprint(X509* cert);

} // namespace tarnwick
