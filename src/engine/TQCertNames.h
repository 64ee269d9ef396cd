#pragma once
// What the certificate dialog and the verify result show of a peer's certificate: its names and
// its fingerprint, read from the certificate itself.
#include <map>
#include <string>

#include <openssl/x509.h>

namespace tarnwick {

// The one-line form of a name ("/C=CN/O=..."); empty for none.
std::string OneLine(const X509_NAME* name);

// The shown fields of a name by NID (locality, state, country, common name, e-mail,
// organisation, unit), each read as UTF-8 from the name itself, never by splitting the one-line
// form (a value holding "/CN=..." would fake one). The first entry of each kind counts.
std::map<int, std::string> NameFields(const X509_NAME* name);

// The SHA-256 fingerprint in lower-case hex; empty when it cannot be made.
std::string Fingerprint(X509* cert);

} // namespace tarnwick
