#include "engine/TQCertNames.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

namespace tarnwick {

std::string OneLine(const X509_NAME* name) {
    if (!name)
        return {};
    char buf[4096] = {};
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
        const int index = X509_NAME_get_index_by_NID(name, nid, -1);
        if (index < 0)
            continue;
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
        const ASN1_STRING* data = entry ? X509_NAME_ENTRY_get_data(entry) : nullptr;
        unsigned char* utf8 = nullptr;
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
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

} // namespace tarnwick
