/*
 * Turns a finished TLS handshake into a TQPeerCertificate holding the cipher, the one-line and
 * per-field names, the SHA-256 fingerprint and the chain and host checks. ReadPeerCertificate
 * holds one reference to the peer certificate while the helpers read it. It gathers every failed
 * check into one Reason text.
 */
#include "engine/TQCertNames.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "engine/TQResolver.h"

namespace tarnwick {

std::string OneLine(const X509_NAME* name) {
    if (!name)
        return {};
    char buf[4096] = {};
    // The text is cut to fit the 4096-byte buffer, so a longer name comes back shortened.
    X509_NAME_oneline(name, buf, sizeof buf);
    return buf;
}

// Every field we show, read as UTF-8 from the name itself (never by splitting the one-line form,
// which a value containing "/CN=..." would fake). The first entry of each kind counts.
std::map<int, std::string> NameFields(const X509_NAME* name) {
    static const int kNids[] = {
        NID_localityName,       NID_stateOrProvinceName, NID_countryName,           NID_commonName,
        NID_pkcs9_emailAddress, NID_organizationName,    NID_organizationalUnitName};
    std::map<int, std::string> out;
    if (!name)
        return out;
    for (int nid : kNids) {
        // Searching from -1 finds the lowest index of the kind, which is why later entries of the
        // same kind are ignored.
        const int index = X509_NAME_get_index_by_NID(name, nid, -1);
        if (index < 0)
            continue;
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
        const ASN1_STRING* data = entry ? X509_NAME_ENTRY_get_data(entry) : nullptr;
        unsigned char* utf8 = nullptr;
        // A negative length means the value could not be converted, and the field is left out;
        // otherwise the buffer allocated here is freed once copied.
        const int len = data ? ASN1_STRING_to_UTF8(&utf8, data) : -1;
        if (len < 0)
            continue;
        out[nid] = std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
        OPENSSL_free(utf8);
    }
    return out;
}

std::string Fingerprint(X509* cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!X509_digest(cert, EVP_sha256(), md, &len))
        return {};
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // Each digest byte becomes two hex digits, high nibble first: byte 0xA3 gives "a3", so a
        // SHA-256 digest gives 64 characters.
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

std::string TQPeerCertificate::Field(bool subject, int nid) const {
    const auto& fields = subject ? SubjectFields : IssuerFields;
    const auto it = fields.find(nid);
    return it == fields.end() ? std::string() : it->second;
}

TQPeerCertificate ReadPeerCertificate(SSL* ssl, const std::string& verifyHost) {
    TQPeerCertificate info;
    info.Cipher = SSL_get_cipher_name(ssl) ? SSL_get_cipher_name(ssl) : "";
    info.Bits = SSL_get_cipher_bits(ssl, nullptr);
    info.Reused = SSL_session_reused(ssl) == 1;
    TQTlsVerifyResult& verify = info.Verify;
    // This takes a reference of its own, released by X509_free below; the early return happens
    // only when there is no certificate to release.
    X509* cert = SSL_get1_peer_certificate(ssl);
    if (!cert) {
        verify.VerifyCode = X509_V_ERR_UNSPECIFIED;
        verify.Reason = "the server sent no certificate";
        return info;
    }
    verify.HasCertificate = true;
    info.Subject = OneLine(X509_get_subject_name(cert));
    info.Issuer = OneLine(X509_get_issuer_name(cert));
    info.SubjectFields = NameFields(X509_get_subject_name(cert));
    info.IssuerFields = NameFields(X509_get_issuer_name(cert));
    info.Fingerprint = Fingerprint(cert);

    verify.VerifyCode = SSL_get_verify_result(ssl);
    verify.ChainOk = verify.VerifyCode == X509_V_OK;
    // An empty verifyHost counts as a mismatch, and Reason then names the host as ''.
    if (verifyHost.empty())
        verify.HostOk = false;
    else if (IsDottedAddress(verifyHost))
        verify.HostOk = X509_check_ip_asc(cert, verifyHost.c_str(), 0) == 1;
    else
        verify.HostOk = X509_check_host(cert, verifyHost.data(), verifyHost.size(),
                                        X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
    if (!verify.ChainOk)
        verify.Reason = X509_verify_cert_error_string(verify.VerifyCode);
    // A chain failure and a host failure are joined with "; ", chain text first.
    if (!verify.HostOk) {
        if (!verify.Reason.empty())
            verify.Reason += "; ";
        verify.Reason += "certificate is not valid for host '" + verifyHost + "'";
    }
    X509_free(cert);
    return info;
}

} // namespace tarnwick
