// Logins against the real servers and proxies of scripts/test-env.sh (skipped without them).
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "engine/TQSocket.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/ListenedSession.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {
struct Login {
    MainLoop Loop;
    test::ListenedSession S{Loop};
    TQFtpSettings Cfg; // handed to S by Connect
    int LoginState = -1;
    bool Disconnected = false;
    int Logins = 0;
    std::vector<std::string> Log;
    std::vector<std::string> Done;

    explicit Login(const std::string& portKey) {
        Cfg.Host = "127.0.0.1";
        Cfg.Port = static_cast<uint16_t>(test::EnvPort(portKey));
        Cfg.UserName = test::EnvValue("FTP_USER").value_or("");
        Cfg.Password = test::EnvValue("FTP_PASSWORD").value_or("");
        Cfg.ReconnectCount = 0;
        Cfg.ClosedReconnectDelay = 0;
        Cfg.CommandTimeout = 20;
        S.On(&TQFtpClient::OnLog, [this](TQFtpClient&, const std::string& l) { Log.push_back(l); });
        S.On(&TQFtpClient::OnLogin, [this](TQFtpClient&, bool ok) {
            LoginState = ok;
            Logins += ok;
        });
        S.On(&TQFtpClient::OnDisconnect, [this](TQFtpClient&) { Disconnected = true; });
        S.On(&TQFtpClient::OnCommandDone,
             [this](TQFtpClient&, const std::string& verb, int64_t, int code, bool ok, const std::string&) {
                 Done.push_back(verb + " " + std::to_string(code) + (ok ? " ok" : " failed"));
             });
    }
    void UseTls(uint8_t mode) {
        Cfg.SecurityMode = static_cast<TSecurityMode>(mode);
        Cfg.Host = test::EnvValue("TLS_SERVER_NAME").value_or("localhost");
        Cfg.ExtraCaFile = test::EnvValue("TLS_CA_FILE").value_or("");
    }
    void Connect(bool loginOnly = false) {
        S.SetSettings(Cfg);
        S.Connect(loginOnly);
    }
    bool ConnectAndPwd() {
        Connect();
        S.PrintDir(1);
        Loop.RunUntil([&] { return (LoginState == 1 && S.IsIdle()) || LoginState == 0 || Disconnected; },
                      60s);
        return LoginState == 1 && !Disconnected &&
               std::find(Done.begin(), Done.end(), "PWD 257 ok") != Done.end();
    }
    std::string LogText() const {
        std::string all;
        for (const auto& l : Log)
            all += l + "\n";
        return all;
    }
};
} // namespace

TEST(LoginServers, PlainExplicitAndImplicitTls) {
    struct Case {
        const char* port;
        uint8_t mode; // 0 plain, 1 AUTH SSL, 2 implicit, 3 AUTH TLS
    };
    const Case cases[] = {
        {"VSFTPD_PLAIN_PORT", 0},     {"VSFTPD_EXPLICIT_PORT", 3},  {"VSFTPD_EXPLICIT_PORT", 1},
        {"VSFTPD_IMPLICIT_PORT", 2},  {"PROFTPD_PLAIN_PORT", 0},    {"PROFTPD_EXPLICIT_PORT", 3},
        {"PROFTPD_EXPLICIT_PORT", 1}, {"PROFTPD_IMPLICIT_PORT", 2}, {"PYFTPD_PORT", 0},
    };
    TARNWICK_REQUIRE_ENV("FTP_USER");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " mode " + std::to_string(c.mode));
        if (!test::EnvValue(c.port))
            continue;
        Login l(c.port);
        if (c.mode != 0)
            l.UseTls(c.mode);
        EXPECT_TRUE(l.ConnectAndPwd()) << l.LogText();
        if (c.mode != 0) {
            EXPECT_TRUE(l.S.TlsVerifyResult().Valid());
            EXPECT_FALSE(l.S.CipherName().empty());
            EXPECT_EQ(l.S.PeerSubjectCN(), test::EnvValue("TLS_SERVER_NAME").value_or("localhost"));
        }
    }
}

TEST(LoginServers, WrongPasswordIsRefused) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    Login l("VSFTPD_PLAIN_PORT");
    l.Cfg.Password = "wrong-password";
    l.Cfg.RetryLimit = 0;
    l.Connect(true);
    ASSERT_TRUE(l.Loop.RunUntil([&] { return l.Disconnected; }, 60s));
    EXPECT_EQ(l.LoginState, 0);
    EXPECT_EQ(l.LogText().find("wrong-password"), std::string::npos);
}

TEST(LoginServers, ThroughProxies) {
    struct Case {
        const char* port;
        uint8_t type;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"SOCKS4_PORT", 1, nullptr, nullptr},
        {"SOCKS5_PORT", 2, nullptr, nullptr},
        {"SOCKS5_AUTH_PORT", 2, "SOCKS5_USER", "SOCKS5_PASSWORD"},
        {"HTTP_PROXY_PORT", 3, nullptr, nullptr},
        {"HTTP_PROXY_AUTH_PORT", 3, "HTTP_PROXY_USER", "HTTP_PROXY_PASSWORD"},
    };
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        if (!test::EnvValue(c.port))
            continue;
        Login l("VSFTPD_PLAIN_PORT");
        l.Cfg.ProxyType = c.type;
        l.Cfg.ProxyHost = "127.0.0.1";
        l.Cfg.ProxyPort = static_cast<uint16_t>(test::EnvPort(c.port));
        if (c.user) {
            l.Cfg.ProxyUser = test::EnvValue(c.user).value_or("");
            l.Cfg.ProxyPassword = test::EnvValue(c.password).value_or("");
        }
        bool proxyConnected = false;
        l.S.On(&TQFtpClient::OnProxyConnected, [&](TQFtpClient&) { proxyConnected = true; });
        EXPECT_TRUE(l.ConnectAndPwd()) << l.LogText();
        EXPECT_TRUE(proxyConnected);
    }
}

TEST(LoginServers, ReconnectThroughAProxyReachesTheServerAgain) {
    TARNWICK_REQUIRE_ENV("SOCKS5_PORT");
    Login l("VSFTPD_PLAIN_PORT");
    l.Cfg.ProxyType = 2;
    l.Cfg.ProxyHost = "127.0.0.1";
    l.Cfg.ProxyPort = static_cast<uint16_t>(test::EnvPort("SOCKS5_PORT"));
    l.Cfg.AutoReconnect = true;
    l.Cfg.ReconnectCount = 2;
    l.Cfg.ReconnectDelay = 0;
    ASSERT_TRUE(l.ConnectAndPwd()) << l.LogText();
    // The server ends the connection after QUIT; the PWD behind it needs a new connection.
    l.Done.clear();
    l.S.AddCommand("QUIT", 0);
    l.S.PrintDir(2);
    ASSERT_TRUE(l.Loop.RunUntil(
        [&] {
            return std::find(l.Done.begin(), l.Done.end(), "PWD 257 ok") != l.Done.end() || l.Disconnected;
        },
        90s))
        << l.LogText();
    EXPECT_FALSE(l.Disconnected);
    EXPECT_EQ(l.Logins, 2) << l.LogText();
}

TEST(LoginServers, CertificateForAnotherHostIsRefused) {
    TARNWICK_REQUIRE_ENV("WRONG_HOST_PORT");
    Login l("WRONG_HOST_PORT");
    l.UseTls(3); // the chain is good (the test CA), the name is not
    l.Connect(true);
    ASSERT_TRUE(l.Loop.RunUntil([&] { return l.Disconnected || l.LoginState != -1; }, 60s));
    EXPECT_NE(l.LoginState, 1);
    EXPECT_TRUE(l.S.TlsVerifyResult().ChainOk);
    EXPECT_FALSE(l.S.TlsVerifyResult().HostOk);
    EXPECT_EQ(l.LogText().find("> USER"), std::string::npos);
}

TEST(LoginServers, SelfSignedCertificateNeedsTheOwnersConsent) {
    TARNWICK_REQUIRE_ENV("SELF_SIGNED_PORT");
    {
        Login l("SELF_SIGNED_PORT");
        l.Cfg.SecurityMode = TSecurityMode::AuthTls;
        l.Cfg.Host = test::EnvValue("TLS_SERVER_NAME").value_or("localhost");
        l.Connect(true);
        ASSERT_TRUE(l.Loop.RunUntil([&] { return l.Disconnected || l.LoginState != -1; }, 60s));
        EXPECT_NE(l.LoginState, 1);
        EXPECT_NE(l.LogText().find("not accepted"), std::string::npos) << l.LogText();
        EXPECT_EQ(l.LogText().find("> USER"), std::string::npos);
    }
    {
        Login l("SELF_SIGNED_PORT");
        l.Cfg.SecurityMode = TSecurityMode::AuthTls;
        l.Cfg.Host = test::EnvValue("TLS_SERVER_NAME").value_or("localhost");
        bool asked = false;
        l.S.On(&TQFtpClient::OnTlsHandshakeDone, [&](TQFtpClient& s, bool& accept) {
            asked = true;
            EXPECT_FALSE(accept);
            EXPECT_FALSE(s.TlsVerifyResult().Valid());
            accept = true; // the user trusts it
        });
        EXPECT_TRUE(l.ConnectAndPwd()) << l.LogText();
        EXPECT_TRUE(asked);
    }
}
