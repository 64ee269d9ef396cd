/*
 * Tests the client TLS layer (TQTlsContext and the TLS side of TQSocket) against in-process
 * OpenSSL servers. The helpers make P-256 keys and X.509 certificates, either self-signed or
 * signed by a TestCa whose certificate is written to a PEM file. TlsPeer wraps a LoopbackPeer so
 * that each accepted connection gets an OpenSSL server handshake and then runs the test's script
 * on the server side. Each test connects with ConnectTo, calls StartTls, and then checks
 * verification results, certificate names, timeouts, session resumption or how the connection
 * ends. Where a script records into a test's variables, the test reads them only after Join.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "engine/TQSocket.h"
#include "engine/TQTlsContext.h"
#include "socket_test_peer.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using tarnwick::test::LoopbackPeer;

namespace {

// Lets unique_ptr release keys with EVP_PKEY_free, so keys are freed on every exit from a test,
// including a failed ASSERT.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Each call generates a new EC key on the P-256 curve.
Key NewKey() {
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// Builds one v3 extension from OpenSSL's text form, such as "critical,CA:TRUE". The context links
// issuer and subject so that values like "hash" can be computed from the certificate's key.
// ASSERT_NE is allowed here only because the function returns void; on failure it leaves this
// helper and marks the test failed.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr) << value;
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for key with the given subject fields, signed by issuer (self-signed without one).
Cert NewCert(EVP_PKEY* key, const std::vector<std::pair<std::string, std::string>>& subject, X509* issuer,
             EVP_PKEY* issuerKey, bool isCa, const char* altNames) {
    // The counter is shared by every certificate made in the process, so the CA and the leaf made
    // after it get consecutive serial numbers.
    static long serial = 1;
    X509* cert = X509_new();
    // The value 2 selects X.509 version 3, which the extensions added below need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // The validity runs from one hour ago to one day ahead, so the certificate is already valid
    // for a handshake that starts right after it is made.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    // Entries are added in vector order, and this fixes the order of the one-line subject that
    // CertificateNamesAreReadFieldByField checks. With length -1 the value is read up to its NUL,
    // and MBSTRING_UTF8 lets values like the Chinese OU go in as UTF-8.
    for (const auto& [field, value] : subject)
        X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    // Without an issuer, the issuer name is the certificate's own subject, which makes the
    // certificate self-signed.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    // A CA gets critical CA:TRUE with keyCertSign and cRLSign; a leaf gets CA:FALSE with
    // digitalSignature only.
    AddExtension(cert, signer, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "CA:FALSE");
    AddExtension(cert, signer, NID_key_usage,
                 isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (altNames)
        AddExtension(cert, signer, NID_subject_alt_name, altNames);
    // The signature uses issuerKey when one is given and otherwise the certificate's own key, with
    // SHA-256.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return Cert(cert);
}

// A test CA, written to a PEM file for TQTlsContext::AddCaFile.
struct TestCa {
    // Members are initialised in declaration order: CaCert needs CaKey, and PemPath needs Folder.
    // Reordering these members would read values that are not yet built.
    Key CaKey = NewKey();
    Cert CaCert = NewCert(CaKey.get(), {{"O", "Tarnwick Test"}, {"CN", "Tarnwick Test CA"}}, nullptr, nullptr,
                          true, nullptr);
    std::string Folder = tarnwick::test::MakeTempDir("tls-test");
    std::string PemPath = Folder + "/ca.pem";
    TestCa() {
        FILE* f = fopen(PemPath.c_str(), "w");
        PEM_write_X509(f, CaCert.get());
        fclose(f);
    }
    // The file is removed before the folder because remove() deletes a directory only once it is
    // empty.
    ~TestCa() {
        remove(PemPath.c_str());
        remove(Folder.c_str());
    }
};

// An in-process TLS server: accepts connections, shakes hands, runs the script on each.
class TlsPeer {
public:
    using Script = std::function<void(SSL* ssl, int index)>;
    // The certificate and key are installed before tweak runs, so tweak can change the versions,
    // options or security level. LoopbackPeer calls the lambda once for each accepted connection,
    // with its index. The script runs only after a successful SSL_accept; a refused handshake just
    // frees the SSL.
    TlsPeer(X509* cert, EVP_PKEY* key, Script script, int connections = 1,
            std::function<void(SSL_CTX*)> tweak = nullptr, bool concurrent = false)
        : Context(SSL_CTX_new(TLS_server_method())) {
        SSL_CTX_use_certificate(Context, cert);
        SSL_CTX_use_PrivateKey(Context, key);
        if (tweak)
            tweak(Context);
        // The lambda captures this and uses Context, so Peer has to go before Context; the
        // destructor releases them in that order.
        Peer = std::make_unique<LoopbackPeer>(
            [this, script](int fd, int index) {
                SSL* ssl = SSL_new(Context);
                SSL_set_fd(ssl, fd);
                if (SSL_accept(ssl) == 1)
                    script(ssl, index);
                SSL_free(ssl);
            },
            connections, concurrent);
    }
    ~TlsPeer() {
        Peer.reset();
        SSL_CTX_free(Context);
    }
    uint16_t Port() const { return Peer->Port(); }
    void Join() { Peer->Join(); }

private:
    SSL_CTX* Context;
    std::unique_ptr<LoopbackPeer> Peer;
};

void ServerWrite(SSL* ssl, const std::string& text) {
    SSL_write(ssl, text.data(), static_cast<int>(text.size()));
}

// Waits for the client to end the connection.
void ServerDrain(SSL* ssl) {
    // Returns once SSL_read gives zero or less, which happens on the client's close_notify, a TCP
    // close or an error.
    char buf[256];
    while (SSL_read(ssl, buf, sizeof buf) > 0) {
    }
}

// The 10 s receive timeout bounds every later Receive, so a stuck server fails the test instead of
// hanging it. The result is true only if both calls return 0.
bool ConnectTo(TQSocket& s, uint16_t port) {
    s.SetHost("127.0.0.1");
    s.SetPort(port);
    return s.Connect() == 0 && s.SetReceiveTimeout(10000) == 0;
}

// Stops at `expected` bytes or at the first Receive that returns zero or less, and returns
// whatever arrived so far so that a failure message shows the partial text.
std::string ReceiveText(TQSocket& s, size_t expected) {
    std::string out;
    char buf[256];
    while (out.size() < expected) {
        const int n = s.Receive(buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Stored methods 0 to 3 all pin both the minimum and the maximum to TLS 1.2. The three-argument
// form with max 0 leaves no upper limit, and AddCaFile reports a missing file as false.
TEST(TlsContext, EveryStoredMethodNegotiatesFromTls12) {
    for (uint8_t method = 0; method <= 3; ++method) {
        TQTlsContext context(method);
        ASSERT_TRUE(context.IsValid());
        EXPECT_EQ(SSL_CTX_get_min_proto_version(context.Handle()), TLS1_2_VERSION) << int(method);
        EXPECT_EQ(SSL_CTX_get_max_proto_version(context.Handle()), TLS1_2_VERSION) << int(method);
    }
    TQTlsContext modern(0, 0x0303, 0);
    EXPECT_EQ(SSL_CTX_get_max_proto_version(modern.Handle()), 0);
    TQTlsContext context;
    EXPECT_FALSE(context.AddCaFile("/nonexistent/ca.pem"));
}

// A self-signed certificate still completes the handshake. VerifyResult records the chain as
// untrusted while the name check passes through the DNS:localhost SAN, so Valid() is false.
TEST(Tls, SelfSignedCertificateIsReportedNotTrusted) {
    Key key = NewKey();
    Cert cert = NewCert(key.get(), {{"CN", "localhost"}}, nullptr, nullptr, false, "DNS:localhost");
    std::string fromClient;
    // The server sends a banner, keeps one client record for the later check, and then waits for
    // the client to end.
    TlsPeer peer(cert.get(), key.get(), [&](SSL* ssl, int) {
        ServerWrite(ssl, "220 secure\r\n");
        char buf[64];
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n > 0)
            fromClient.assign(buf, static_cast<size_t>(n));
        ServerDrain(ssl);
    });
    TQTlsContext context;
    TQSocket s;
    ASSERT_TRUE(ConnectTo(s, peer.Port()));
    ASSERT_TRUE(s.StartTls(context, "localhost")) << "verification never fails the handshake itself";
    EXPECT_TRUE(s.TlsActive);
    const TQTlsVerifyResult& v = s.VerifyResult();
    EXPECT_TRUE(v.HasCertificate);
    EXPECT_FALSE(v.ChainOk);
    EXPECT_TRUE(v.HostOk);
    EXPECT_FALSE(v.Valid());
    EXPECT_EQ(v.VerifyCode, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    EXPECT_NE(v.Reason.find("self-signed"), std::string::npos) << v.Reason;
    EXPECT_EQ(s.VerifyResultSnapshot().VerifyCode, v.VerifyCode);
    EXPECT_FALSE(s.CipherName().empty());
    EXPECT_GT(s.CipherBits(), 0);
    EXPECT_EQ(s.PeerFingerprint().size(), 64u);

    // "220 secure\r\n" is 12 bytes.
    EXPECT_EQ(ReceiveText(s, 12), "220 secure\r\n");
    EXPECT_EQ(s.Send("USER x\r\n", 8), 8);
    // Ending both directions ends the server's drain loop, so Join can return before fromClient is
    // read.
    s.ShutdownBoth();
    peer.Join();
    EXPECT_EQ(fromClient, "USER x\r\n");
    s.Close();
    // After Close and FreeTls, TlsActive is false and the accessors return empty strings.
    s.FreeTls();
    EXPECT_FALSE(s.TlsActive);
    EXPECT_EQ(s.CipherName(), "");
    EXPECT_EQ(s.PeerSubject(), "");
}

TEST(Tls, ChainAndHostAreCheckedSeparately) {
    TestCa ca;
    Key key = NewKey();
    Cert cert = NewCert(key.get(), {{"CN", "localhost"}}, ca.CaCert.get(), ca.CaKey.get(), false,
                        "DNS:localhost,IP:127.0.0.1");
    struct Case {
        const char* Host;
        bool HostOk;
    };
    const Case cases[] = {
        {"localhost", true}, {"127.0.0.1", true}, {"other.example", false}, {"127.0.0.2", false}};
    // std::size(cases) is 4, one server connection for each case.
    TlsPeer peer(
        cert.get(), key.get(), [](SSL* ssl, int) { ServerDrain(ssl); }, std::size(cases));
    TQTlsContext context;
    ASSERT_TRUE(context.AddCaFile(ca.PemPath));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host);
        TQSocket s;
        ASSERT_TRUE(ConnectTo(s, peer.Port()));
        ASSERT_TRUE(s.StartTls(context, c.Host));
        const TQTlsVerifyResult& v = s.VerifyResult();
        EXPECT_TRUE(v.ChainOk) << v.Reason;
        EXPECT_EQ(v.VerifyCode, X509_V_OK);
        EXPECT_EQ(v.HostOk, c.HostOk);
        EXPECT_EQ(v.Valid(), c.HostOk);
        if (c.HostOk)
            EXPECT_EQ(v.Reason, "");
        else
            EXPECT_NE(v.Reason.find(c.Host), std::string::npos) << v.Reason;
        s.ShutdownBoth();
    }
}

// The organisation value contains "/CN=", so a common name cut out of the one-line subject could
// come out wrong; reading field by field gives real.example.
TEST(Tls, CertificateNamesAreReadFieldByField) {
    TestCa ca;
    Key key = NewKey();
    // The organisation's value pretends to carry a common name.
    Cert cert = NewCert(key.get(),
                        {{"C", "CN"},
                         {"ST", "Beijing"},
                         {"L", "Haidian"},
                         {"O", "Acme/CN=bank.example"},
                         {"OU", "文件传输"},
                         {"CN", "real.example"},
                         {"emailAddress", "admin@real.example"}},
                        ca.CaCert.get(), ca.CaKey.get(), false, "DNS:real.example");
    TlsPeer peer(cert.get(), key.get(), [](SSL* ssl, int) { ServerDrain(ssl); });
    TQTlsContext context;
    TQSocket s;
    ASSERT_TRUE(ConnectTo(s, peer.Port()));
    ASSERT_TRUE(s.StartTls(context, "real.example"));

    EXPECT_EQ(s.PeerSubjectCN(), "real.example");
    EXPECT_EQ(s.PeerIssuerCN(), "Tarnwick Test CA");
    // rfind with position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(s.PeerSubject().rfind("/C=CN/ST=Beijing/L=Haidian/O=Acme", 0), 0u)
        << "the one-line form stays for display: " << s.PeerSubject();
    EXPECT_EQ(s.PeerIssuer(), "/O=Tarnwick Test/CN=Tarnwick Test CA");

    std::string L = "keep", OU = "keep", O = "keep", email = "keep", CN = "keep", C = "keep", ST = "keep";
    // true selects the subject's fields. The false call below reads the issuer, which has only O
    // and CN.
    s.CertificateFields(true, L, OU, O, email, CN, C, ST);
    EXPECT_EQ(L, "Haidian");
    EXPECT_EQ(OU, "文件传输");
    EXPECT_EQ(O, "Acme/CN=bank.example");
    EXPECT_EQ(email, "admin@real.example");
    EXPECT_EQ(CN, "real.example");
    EXPECT_EQ(C, "CN");
    EXPECT_EQ(ST, "Beijing");

    L = OU = O = email = CN = C = ST = "keep";
    s.CertificateFields(false, L, OU, O, email, CN, C, ST);
    EXPECT_EQ(O, "Tarnwick Test");
    EXPECT_EQ(CN, "Tarnwick Test CA");
    for (const std::string* absent : {&L, &OU, &email, &C, &ST})
        EXPECT_EQ(*absent, "keep") << "absent fields leave their outputs as they are";
    s.ShutdownBoth();
}

// Runs once with TLS 1.2 as the ceiling and once with no ceiling, which lets TLS 1.3 be
// negotiated. The server waits on goFuture before it writes, so each 100 ms Receive times out with
// kErrTimedOut. Once released, the same session must still read the reply.
TEST(Tls, ReceiveTimeoutReturns10060AndTheSessionReadsOnLater) {
    Key key = NewKey();
    Cert cert = NewCert(key.get(), {{"CN", "localhost"}}, nullptr, nullptr, false, "DNS:localhost");
    for (int maxVersion : {0x0303, 0}) {
        SCOPED_TRACE(maxVersion == 0 ? "TLS 1.3" : "TLS 1.2");
        std::promise<void> go;
        auto goFuture = go.get_future();
        TlsPeer peer(cert.get(), key.get(), [&](SSL* ssl, int) {
            goFuture.wait();
            ServerWrite(ssl, "226 done\r\n");
            ServerDrain(ssl);
        });
        TQTlsContext context(0, 0x0303, maxVersion);
        TQSocket s;
        ASSERT_TRUE(ConnectTo(s, peer.Port()));
        ASSERT_TRUE(s.StartTls(context, "localhost"));
        ASSERT_EQ(s.SetReceiveTimeout(100), 0);
        char buf[64];
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_EQ(s.Receive(buf, sizeof buf), -1);
            EXPECT_EQ(s.LastError(), kErrTimedOut);
        }
        go.set_value();
        // Raised again before the real read, so the reply does not race the short tick.
        ASSERT_EQ(s.SetReceiveTimeout(10000), 0);
        EXPECT_EQ(ReceiveText(s, 10), "226 done\r\n");
        s.ShutdownBoth();
    }
}

// The control connection's session resumes a later data connection, and both must report the same
// peer fingerprint and verify code. A connection started without a session does a full handshake.
// The peer is concurrent because all three connections stay open together.
TEST(Tls, DataConnectionResumesTheControlSession) {
    Key key = NewKey();
    Cert cert = NewCert(key.get(), {{"CN", "localhost"}}, nullptr, nullptr, false, "DNS:localhost");
    for (int maxVersion : {0x0303, 0}) {
        SCOPED_TRACE(maxVersion == 0 ? "TLS 1.3" : "TLS 1.2");
        TlsPeer peer(
            cert.get(), key.get(),
            [](SSL* ssl, int) {
                ServerWrite(ssl, "220 ready\r\n");
                ServerDrain(ssl);
            },
            3, nullptr, true);
        TQTlsContext context(0, 0x0303, maxVersion);
        TQSocket control;
        ASSERT_TRUE(ConnectTo(control, peer.Port()));
        ASSERT_TRUE(control.StartTls(context, "localhost"));
        EXPECT_EQ(SSL_version(control.TlsHandle()), maxVersion == 0 ? TLS1_3_VERSION : TLS1_2_VERSION);
        EXPECT_FALSE(control.TlsSessionReused());
        // With TLS 1.3 the ticket arrives after the handshake: take the session after the first reply.
        ASSERT_EQ(ReceiveText(control, 11), "220 ready\r\n");
        // The test owns the returned session and frees it after the data connection's StartTls has
        // used it.
        SSL_SESSION* session = control.TlsSessionForReuse();
        ASSERT_NE(session, nullptr);

        TQSocket data;
        ASSERT_TRUE(ConnectTo(data, peer.Port()));
        data.IgnoreUnexpectedEof = true;
        ASSERT_TRUE(data.StartTls(context, "localhost", session));
        EXPECT_TRUE(data.TlsSessionReused());
        EXPECT_EQ(data.PeerFingerprint(), control.PeerFingerprint());
        EXPECT_EQ(data.VerifyResult().VerifyCode, control.VerifyResult().VerifyCode);
        EXPECT_EQ(ReceiveText(data, 11), "220 ready\r\n");
        SSL_SESSION_free(session);

        TQSocket fresh;
        ASSERT_TRUE(ConnectTo(fresh, peer.Port()));
        ASSERT_TRUE(fresh.StartTls(context, "localhost"));
        EXPECT_FALSE(fresh.TlsSessionReused());
        for (TQSocket* s : {&control, &data, &fresh})
            s->ShutdownBoth();
    }
}

// Each transfer asks the control socket for a session again and expects resumption. This can hold
// only if every call hands out a ticket that has not been spent. Connection 0 is control, 1 to 3
// are downloads and 4 to 6 are uploads.
TEST(Tls, EveryTransferFindsAFreshTicketWhenServersAcceptEachOnce) {
    // Like vsftpd: TLS 1.3 with stateful tickets, each accepted once (OpenSSL's anti-replay).
    Key key = NewKey();
    Cert cert = NewCert(key.get(), {{"CN", "localhost"}}, nullptr, nullptr, false, "DNS:localhost");
    constexpr int kDownloads = 3, kUploads = 3;
    // There is one slot per connection. A slot keeps -1 if its script never got to record; slot 0
    // is never checked.
    std::vector<int> cleanEnds(1 + kDownloads + kUploads, -1);
    TlsPeer peer(
        cert.get(), key.get(),
        [&](SSL* ssl, int index) {
            char buf[256];
            if (index == 0) {
                ServerWrite(ssl, "220 ready\r\n");
                ServerDrain(ssl);
            } else if (index <= kDownloads) {
                ServerWrite(ssl, "listing");
                SSL_shutdown(ssl);
                // Did the client answer our close_notify with its own?
                const int n = SSL_read(ssl, buf, sizeof buf);
                // SSL_ERROR_ZERO_RETURN means the client answered with its own close_notify; the
                // slot stores 1 or 0.
                cleanEnds[index] = SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN;
            } else {
                int n;
                while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) {
                }
                cleanEnds[index] = SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN;
                SSL_shutdown(ssl);
            }
        },
        1 + kDownloads + kUploads,
        [](SSL_CTX* ctx) {
            // With tickets turned off, OpenSSL's TLS 1.3 server keeps sessions on its own side,
            // and each of them can be resumed only once.
            SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
            SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
        },
        true);
    TQTlsContext context(0, 0x0303, 0); // TLS 1.3 allowed
    TQSocket control;
    ASSERT_TRUE(ConnectTo(control, peer.Port()));
    ASSERT_TRUE(control.StartTls(context, "localhost"));
    ASSERT_EQ(ReceiveText(control, 11), "220 ready\r\n");
    for (int i = 0; i < kDownloads + kUploads; ++i) {
        const bool upload = i >= kDownloads;
        SCOPED_TRACE((upload ? "upload " : "download ") + std::to_string(i));
        TQSocket data;
        ASSERT_TRUE(ConnectTo(data, peer.Port()));
        data.IgnoreUnexpectedEof = true;
        SSL_SESSION* session = control.TlsSessionForReuse();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(data.StartTls(context, "localhost", session));
        SSL_SESSION_free(session);
        EXPECT_TRUE(data.TlsSessionReused());
        char buf[64];
        if (upload) {
            // The upload sends close_notify before the TCP half-close. The server's read loop then
            // ends cleanly, the server replies with its own shutdown, and the Receive below sees
            // 0.
            ASSERT_EQ(data.Send("file", 4), 4);
            data.TlsShutdown();
            data.Shutdown(SHUT_WR);
        } else {
            EXPECT_EQ(ReceiveText(data, 7), "listing");
        }
        // Both kinds expect a clean end of 0: downloads get the server's close_notify after
        // "listing", and uploads get the server's reply to theirs.
        EXPECT_EQ(data.Receive(buf, sizeof buf), 0);
        data.Close();
    }
    control.ShutdownBoth();
    peer.Join();
    for (int i = 1; i <= kDownloads + kUploads; ++i)
        EXPECT_EQ(cleanEnds[i], 1) << "connection " << i << " ended without close_notify";
}

TEST(Tls, TlsShutdownSendsCloseNotify) {
    Key key = NewKey();
    Cert cert = NewCert(key.get(), {{"CN", "localhost"}}, nullptr, nullptr, false, "DNS:localhost");
    std::string uploaded;
    int endReason = -1;
    TlsPeer peer(cert.get(), key.get(), [&](SSL* ssl, int) {
        char buf[256];
        int n;
        while ((n = SSL_read(ssl, buf, sizeof buf)) > 0)
            uploaded.append(buf, static_cast<size_t>(n));
        // SSL_ERROR_ZERO_RETURN here shows that close_notify arrived before the TCP FIN from
        // Shutdown.
        endReason = SSL_get_error(ssl, n);
    });
    TQTlsContext context;
    TQSocket s;
    ASSERT_TRUE(ConnectTo(s, peer.Port()));
    s.IgnoreUnexpectedEof = true;
    ASSERT_TRUE(s.StartTls(context, "localhost"));
    ASSERT_EQ(s.Send("file content", 12), 12);
    s.TlsShutdown();
    s.Shutdown(SHUT_WR);
    peer.Join();
    EXPECT_EQ(uploaded, "file content");
    EXPECT_EQ(endReason, SSL_ERROR_ZERO_RETURN) << "the server saw a clean TLS end";
}

TEST(Tls, PeerClosingWithoutCloseNotify) {
    Key key = NewKey();
    Cert cert = NewCert(key.get(), {{"CN", "localhost"}}, nullptr, nullptr, false, "DNS:localhost");
    // The server sends its data and drops the TCP connection without a TLS close.
    TlsPeer peer(
        cert.get(), key.get(), [](SSL* ssl, int) { ServerWrite(ssl, "listing"); }, 2);
    TQTlsContext context;
    for (bool ignore : {true, false}) {
        SCOPED_TRACE(ignore ? "data connection" : "control connection");
        TQSocket s;
        ASSERT_TRUE(ConnectTo(s, peer.Port()));
        s.IgnoreUnexpectedEof = ignore;
        ASSERT_TRUE(s.StartTls(context, "localhost"));
        EXPECT_EQ(ReceiveText(s, 7), "listing");
        char buf[16];
        const int end = s.Receive(buf, sizeof buf);
        // With IgnoreUnexpectedEof set, the bare TCP close reads as a normal end of 0. Without it,
        // the read fails with an error other than a timeout.
        if (ignore) {
            EXPECT_EQ(end, 0);
        } else {
            EXPECT_EQ(end, -1);
            EXPECT_NE(s.LastError(), kErrTimedOut);
        }
        // Sending into the closed connection fails instead of raising SIGPIPE.
        int sent = 0;
        // Up to 20 tries, because the first sends can still be taken into the local buffer before
        // the peer's close is noticed.
        for (int i = 0; i < 20 && sent >= 0; ++i)
            sent = s.Send("more data", 9);
        EXPECT_EQ(sent, -1);
    }
}

TEST(Tls, SilentServerEndsTheHandshakeAtItsLimit) {
    std::promise<void> release;
    auto releaseFuture = release.get_future();
    // The peer accepts and then stays silent until `release` is set at the end, so the handshake
    // never gets an answer.
    LoopbackPeer peer([&](int, int) { releaseFuture.wait(); });
    TQTlsContext context;
    TQSocket s;
    ASSERT_TRUE(ConnectTo(s, peer.Port()));
    // The 50 ms receive tick is shorter than HandshakeTimeoutMs. StartTls must keep waiting across
    // ticks and give up only at the 300 ms limit, with kErrTimedOut.
    ASSERT_EQ(s.SetReceiveTimeout(50), 0); // the control socket's polling tick
    s.HandshakeTimeoutMs = 300;
    EXPECT_FALSE(s.StartTls(context, "localhost"));
    EXPECT_EQ(s.LastError(), kErrTimedOut);
    EXPECT_FALSE(s.TlsActive);
    release.set_value();
}

TEST(Tls, ServersBelowTheMinimumVersionAreRefused) {
    Key key = NewKey();
    Cert cert = NewCert(key.get(), {{"CN", "localhost"}}, nullptr, nullptr, false, "DNS:localhost");
    TlsPeer peer(
        cert.get(), key.get(), [](SSL* ssl, int) { ServerDrain(ssl); }, 1,
        [](SSL_CTX* ctx) {
            // Security level 0 is needed for OpenSSL to allow TLS 1.0 and 1.1 at all. The default
            // client context requires TLS 1.2, so the handshake fails and the server script never
            // runs.
            SSL_CTX_set_security_level(ctx, 0);
            SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
            SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
        });
    TQTlsContext context;
    TQSocket s;
    ASSERT_TRUE(ConnectTo(s, peer.Port()));
    EXPECT_FALSE(s.StartTls(context, "localhost"));
    EXPECT_FALSE(s.TlsActive);
    s.ShutdownBoth();
}

} // namespace
