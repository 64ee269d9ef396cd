#include <gtest/gtest.h>

#include <string>

#include "app/LaunchUrl.h"

using namespace tarnwick;

namespace {

TEST(LaunchUrl, AddressesBecomeTemporaryConnections) {
    struct Case {
        const char* url;
        const char* host;
        uint16_t port;
        const char* user;
        const char* password;
        const char* path;
        TSecurityMode security = TSecurityMode::None;
    } cases[] = {
        {"ftp://ftp.example.org", "ftp.example.org", 21, "anonymous", "guest@", ""},
        {"FTP://10.0.0.5:2121/pub/x", "10.0.0.5", 2121, "anonymous", "guest@", "/pub/x"},
        {"ftp://me:s%40cret@host/a%20b", "host", 21, "me", "s@cret", "/a b"},
        {"ftp://me@host:21/", "host", 21, "me", "", "/"}, // a named user types the password later
        {"ftp://Anonymous:mail@x@host", "host", 21, "Anonymous", "mail@x", ""},
        {"ftp://@host", "host", 21, "anonymous", "guest@", ""},
        {"ftps://me:pw@host/d", "host", 990, "me", "pw", "/d", TSecurityMode::Implicit},
        {"FTPES://host:2121", "host", 2121, "anonymous", "guest@", "", TSecurityMode::AuthTls},
    };
    for (const Case& c : cases) {
        TTemporaryConnect target;
        ASSERT_TRUE(TemporaryConnectFromUrl(c.url, "guest@", target)) << c.url;
        EXPECT_EQ(target.Host, c.host) << c.url;
        EXPECT_EQ(target.Port, c.port) << c.url;
        EXPECT_EQ(target.User, c.user) << c.url;
        EXPECT_EQ(target.Password, c.password) << c.url;
        EXPECT_EQ(target.RemotePath, c.path) << c.url;
        EXPECT_EQ(target.SiteType, TSiteType::Url) << c.url;
        EXPECT_EQ(target.SecurityMode.value_or(TSecurityMode::None), c.security) << c.url;
    }
}

// Whatever a web page puts into a link must not reach the server as extra commands or
// as a host the connection code was never meant to see.
TEST(LaunchUrl, RefusesWhatIsNotAPlainFtpAddress) {
    const char* bad[] = {
        "",
        "http://host/",
        "--screenshot=/tmp",
        "ftp://",
        "ftp:///pub",
        "ftp://host:99999/",
        "ftp://host/a%0d%0aDELE%20b",
        "ftp://me%0aSITE:pw@host/",
        "ftp://me:pw%0d%0a@host/",
        "ftp://ho st/",
        "ftp://host%0a/",
        "ftp://a|b/",
        "ftp://user@[::1]/",
    };
    for (const char* url : bad) {
        TTemporaryConnect target;
        target.Host = "unchanged";
        EXPECT_FALSE(TemporaryConnectFromUrl(url, "guest@", target)) << url;
        EXPECT_EQ(target.Host, "unchanged") << url;
    }
}

} // namespace
