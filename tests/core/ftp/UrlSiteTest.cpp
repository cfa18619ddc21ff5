// `zyfar ftp://...`: the site a URL opens, and the URLs it refuses.
#include "ftp/UrlSite.h"

#include <gtest/gtest.h>

namespace zyfar {
namespace {

using namespace std::string_literals;

constexpr const char* kEmail = "me@example.org";

TEST(UrlSite, TheSiteOfAUrl) {
    const struct {
        std::string url;
        const char* host;
        int port;
        const char* login;
        const char* password;
        const char* path;
        bool ask;
        bool inUrl;
    } rows[] = {
        {"ftp://host/pub", "host", 21, "anonymous", kEmail, "pub", false, false},
        {"ftp://host", "host", 21, "anonymous", kEmail, "", false, false},
        {"FTP://ANONYMOUS@host:2121/", "host", 2121, "anonymous", kEmail, "", false, false},
        {"ftp://anonymous:guest%40x@host/", "host", 21, "anonymous", "guest@x", "", false, true},
        {"ftp://me@127.0.0.1:2121/a%20b/c", "127.0.0.1", 2121, "me", "", "a b/c", true, false},
        {"ftp://me:@host/", "host", 21, "me", "", "", false, true},  // an empty password is a password
        {"ftp://me%40corp:s%3Ac@host//abs", "host", 21, "me@corp", "s:c", "/abs", false, true},
        {"ftp://[::1]:65535/x", "::1", 65535, "anonymous", kEmail, "x", false, false},
        {"ftp://" + std::string(kMaxHostLength, 'h') + "/", nullptr, 21, "anonymous", kEmail, "", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        const UrlSiteParse parsed = UrlSiteFromUrl(r.url, kEmail);
        ASSERT_TRUE(parsed.target) << parsed.error;
        const UrlSite& t = *parsed.target;
        EXPECT_EQ(t.site.host, r.host ? std::string(r.host) : std::string(kMaxHostLength, 'h'));
        EXPECT_EQ(t.site.port, r.port);
        EXPECT_EQ(t.site.login, r.login);
        EXPECT_EQ(t.site.password, r.password);
        EXPECT_EQ(t.site.remotePath, r.path);
        EXPECT_EQ(t.askPassword, r.ask);
        EXPECT_EQ(t.passwordInUrl, r.inUrl);
    }
}

// The scheme chooses the protection, and implicit TLS its usual port.
TEST(UrlSite, TheSchemeChoosesTheEncryption) {
    const struct {
        const char* url;
        Encryption encryption;
        int port;
    } rows[] = {
        {"ftp://host/", Encryption::None, 21},
        {"ftpes://me@host/pub", Encryption::Explicit, 21},
        {"FTPES://host:2121/", Encryption::Explicit, 2121},
        {"ftps://host/", Encryption::Implicit, 990},
        {"ftps://host:21/", Encryption::Implicit, 21},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        const UrlSiteParse parsed = UrlSiteFromUrl(r.url, kEmail);
        ASSERT_TRUE(parsed.target) << parsed.error;
        EXPECT_EQ(parsed.target->site.encryption, r.encryption);
        EXPECT_EQ(parsed.target->site.port, r.port);
    }
}

TEST(UrlSite, HostileUrlsAreRefused) {
    const std::string rows[] = {
        "",
        "ftp://",
        "ftp:///pub",            // no host
        "ftp://me@/pub",         // a user but no host
        "ftp://:21/",
        "ftp://host:0/",
        "ftp://host:65536/",
        "ftp://host:99999999999999999999/",
        "ftp://host:-1/",
        "ftp://host:2x/",
        "ftp://host:21:22/",
        "ftp://host/a\r\nDELE b",
        "ftp://host/a\nb",
        "ftp://host/a%0D%0ADELE%20b",
        "ftp://me%0A:pw@host/",
        "ftp://me:p%0Dw@host/",
        "ftp://host/a%00b",
        "ftp://host/a\0b"s,
        "ftp://host/a%2",
        "ftp://host/%zz",
        "ftp://ho st/",
        "ftp://host\r/",
        "sftp://host/",
        "http://host/",
        "ftp://" + std::string(kMaxHostLength + 1, 'h') + "/",
        "ftp://host/" + std::string(kMaxUrlLength, 'p'),
    };
    for (const std::string& url : rows) {
        const UrlSiteParse parsed = UrlSiteFromUrl(url, kEmail);
        EXPECT_FALSE(parsed.target) << testing::PrintToString(url);
        EXPECT_FALSE(parsed.error.empty()) << testing::PrintToString(url);
    }
}

}  // namespace
}  // namespace zyfar
