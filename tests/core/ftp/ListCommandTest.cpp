// `zyfar --ls URL`: URL parsing, output lines, real listings through the function and the program.
#include "ftp/ListCommand.h"

#include <sys/stat.h>

#include "support/FtpClientHelpers.h"
#include "settings/SettingsStore.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

namespace zyfar {
namespace {

// ---- URL parsing --------------------------------------------------------------------------

struct GoodUrl {
    const char* text;
    const char* user;
    const char* password;  // nullptr: none in the URL
    const char* host;
    int port;
    const char* path;
};

TEST(FtpUrl, AcceptedUrls) {
    const GoodUrl rows[] = {
        {"ftp://example.org", "", nullptr, "example.org", 21, ""},
        {"ftp://example.org/", "", nullptr, "example.org", 21, ""},
        {"FTP://Example.org:2121/pub/", "", nullptr, "Example.org", 2121, "pub/"},
        {"ftp://me@host/a/b", "me", nullptr, "host", 21, "a/b"},
        {"ftp://me:pw@host:21/x", "me", "pw", "host", 21, "x"},
        {"ftp://me:@host", "me", "", "host", 21, ""},
        {"ftp://me%40corp:p%3Aw%2Fd@host", "me@corp", "p:w/d", "host", 21, ""},
        {"ftp://me:p@ss@host", "me", "p@ss", "host", 21, ""},  // the last "@" ends the user part
        {"ftp://[::1]:2121/pub", "", nullptr, "::1", 2121, "pub"},
        {"ftp://u@[fe80::1:2]/", "u", nullptr, "fe80::1:2", 21, ""},
        {"ftp://host//abs/path", "", nullptr, "host", 21, "/abs/path"},
        {"ftp://host/%2Fabs", "", nullptr, "host", 21, "/abs"},
        {"ftp://host/with%20blank/n%C3%A4me", "", nullptr, "host", 21, "with blank/n\xC3\xA4me"},
        {"ftp://host:/x", "", nullptr, "host", 21, "x"},  // an empty port is the default
        {"ftp://127.0.0.1:65535", "", nullptr, "127.0.0.1", 65535, ""},
    };
    for (const GoodUrl& row : rows) {
        const FtpUrlParse parsed = ParseFtpUrl(row.text);
        ASSERT_TRUE(parsed.url) << row.text << ": " << parsed.error;
        const FtpUrl& url = *parsed.url;
        EXPECT_EQ(url.user, row.user) << row.text;
        EXPECT_EQ(url.password.value_or("<none>"), row.password ? row.password : "<none>") << row.text;
        EXPECT_EQ(url.host, row.host) << row.text;
        EXPECT_EQ(url.port, row.port) << row.text;
        EXPECT_EQ(url.path, row.path) << row.text;
    }
}

TEST(FtpUrl, RefusedUrls) {
    const std::string rows[] = {
        "", "http://host/", "ftp:/host", "ftp:///path", "ftp://user@/path", "ftp://host:0/", "ftp://host:65536/",
        "ftp://host:21x/", "ftp://ho st/", "ftp://host%41/", "ftp://host/a%2", "ftp://host/a%zz",
        "ftp://::1/", "ftp://[::1/", "ftp://[::1]x/",  // IPv6 without brackets, without the closing one
        "ftp://[example.org]/",                      // not an IPv6 address
        "ftp://host/a\r\nDELE b", std::string("ftp://host/a\0b", 14), "ftp://host/a%0D%0ADELE%20b",
        "ftp://host/a%00b", "ftp://u%0D:p@host/",  // raw and encoded line breaks and NUL bytes
    };
    for (const std::string& row : rows) {
        const FtpUrlParse parsed = ParseFtpUrl(row);
        EXPECT_FALSE(parsed.url) << "accepted: " << row;
        EXPECT_FALSE(parsed.error.empty()) << row;
    }
}

// ---- output lines -------------------------------------------------------------------------

// Type, size, time and name; control characters in names are printed as "?".
TEST(ListLine, Table) {
    const auto entry = [](std::string name, bool dir, bool link, std::int64_t size, RemoteTime time) {
        RemoteEntry e;
        e.name = std::move(name);
        e.isDirectory = dir;
        e.isLink = link;
        e.size = size;
        e.modified = time;
        return e;
    };
    const std::pair<RemoteEntry, std::string> rows[] = {
        {entry("notes.txt", false, false, 5'000'000'000LL, RemoteTime{2026, 1, 15, 10, 30, 0, true}),
         "f\t5000000000\t2026-01-15T10:30:00\tnotes.txt"},
        {entry("pub", true, false, -1, {}), "d\t\t\tpub"},  // size and time unknown
        {entry("latest", true, true, 0, RemoteTime{1999, 12, 31, 23, 59, 58, true}), "l\t0\t1999-12-31T23:59:58\tlatest"},
        {entry("a\tb\x1b[2Jc\x7f", false, false, 1, {}), "f\t1\t\ta?b?[2Jc?"},
        {entry("n\xC3\xA4me with blanks ", false, false, 1, {}), "f\t1\t\tn\xC3\xA4me with blanks "},
    };
    for (const auto& [e, line] : rows) EXPECT_EQ(FormatListLine(e), line);
    EXPECT_EQ(FormatIsoTime(RemoteTime{}), "");
    EXPECT_EQ(FormatIsoTime(RemoteTime{2026, 2, 3, 4, 5, 6, true}), "2026-02-03T04:05:06");
}

// ---- against a server ---------------------------------------------------------------------

constexpr const char* kSecret = "Ls-S3cret";

class ListCommandServerTest : public test::IsolatedHomeTest {
protected:
    void SetUp() override {
        IsolatedHomeTest::SetUp();
        WriteProfileString("FTP", "ConnectTo", "10");
        WriteProfileString("FTP", "RecToCtrl", "10");
        WriteProfileString("FTP", "RecTo", "10");
        WriteProfileString("FTP", "Retry", "0");
    }

    static void Fill(const std::string& root) {
        ASSERT_TRUE(test::MakeDir(root + "/pub"));
        ASSERT_TRUE(test::MakeDir(root + "/pub/sub"));
        ASSERT_TRUE(test::WriteFile(root + "/pub/b.bin", std::string(1234, 'x')));
        ASSERT_TRUE(test::WriteFile(root + "/pub/a.txt", "hello"));
        ASSERT_TRUE(test::WriteFile(root + "/top.txt", "1"));
    }

    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };
    static Run List(const std::string& url, bool passive = false, const EnvLookup& env = {}) {
        std::ostringstream out;
        std::ostringstream err;
        Run r;
        r.status = RunListCommand(url, passive, out, err,
                                  env ? env : EnvLookup([](const char*) { return std::optional<std::string>(); }));
        r.out = out.str();
        r.err = err.str();
        return r;
    }
};

// The output with every time field shown as "<time>" and folder sizes (file-system dependent) left out.
std::string Shape(const std::string& text) {
    std::istringstream in(text);
    std::string shaped;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("d\t", 0) == 0 && line.find('\t', 2) != std::string::npos) line.erase(2, line.find('\t', 2) - 2);
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        const std::size_t t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
        if (t3 != std::string::npos && t3 - t2 - 1 == 19 && line[t2 + 11] == 'T') line.replace(t2 + 1, 19, "<time>");
        shaped += line + "\n";
    }
    return shaped;
}

const std::string kPubListing = "f\t5\t<time>\ta.txt\nf\t1234\t<time>\tb.bin\nd\t\t<time>\tsub\n";

TEST_F(ListCommandServerTest, ListsFoldersMasksAndFilesAndFailsWithoutLeaking) {
    test::PyFtpdServer server(test::PyFtpdOptions{{{"user", kSecret}}});
    ASSERT_TRUE(server.started()) << server.error();
    Fill(server.root());
    const std::string port = std::to_string(server.port());
    const std::string base = "ftp://user:" + std::string(kSecret) + "@127.0.0.1:" + port;
    const std::pair<std::string, std::string> good[] = {
        {"/pub", kPubListing},
        {"/pub/", kPubListing},
        {"//pub", kPubListing},
        {"", "d\t\t<time>\tpub\nf\t1\t<time>\ttop.txt\n"},  // the login folder
        {"/pub/b.bin", "f\t1234\t<time>\tb.bin\n"},
        {"/pub/*.txt", "f\t5\t<time>\ta.txt\n"},
        {"/pub/sub/", ""},
    };
    for (const auto& [path, listing] : good) {
        const Run r = List(base + path);
        EXPECT_EQ(r.status, 0) << path << ": " << r.err;
        EXPECT_EQ(r.err, "") << path;
        EXPECT_EQ(Shape(r.out), listing) << path;
    }

    Run r = List(base + "/nope/");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("No such file or folder"), std::string::npos) << r.err;
    r = List("ftp://user:wrong-one@127.0.0.1:" + port + "/");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("zyfar: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("wrong-one"), std::string::npos) << r.err;
    EXPECT_NE(List("ftp://127.0.0.1:" + port + "/bad%0Apath").err.find("not valid"), std::string::npos);

    // The password may come from the environment instead of the URL.
    const std::string url = "ftp://user@127.0.0.1:" + port + "/pub/";
    const EnvLookup env = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == kPasswordVariable) return std::string(kSecret);
        return std::nullopt;
    };
    r = List(url, false, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Shape(r.out), kPubListing);
    EXPECT_EQ(List(url).status, 1);

    // Else from ~/.netrc (the login taken from there when the URL has none),
    // only while nobody else may read or change the file.
    test::TempDir home("zyfar-netrc");
    ASSERT_TRUE(test::WriteFile(home.path() + "/.netrc", "machine 127.0.0.1 login other password x\n"
                                "machine 127.0.0.1 login user password " + std::string(kSecret) + "\n"));
    const EnvLookup withHome = [&](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "HOME") return home.path();
        return std::nullopt;
    };
    for (const mode_t mode : {0600, 0640, 0602}) {
        ASSERT_EQ(::chmod((home.path() + "/.netrc").c_str(), mode), 0);
        for (const std::string& u : {url, "ftp://127.0.0.1:" + port + "/pub/"}) {
            r = List(u, false, withHome);
            EXPECT_EQ(r.status, mode == 0600 && u == url ? 0 : 1) << mode << " " << u << ": " << r.err;
            EXPECT_EQ(r.err.find("is not used") != std::string::npos, mode != 0600) << r.err;
        }
    }
}

TEST_F(ListCommandServerTest, ListWithoutMlsdPassiveAnonymous) {
    test::PyFtpdOptions options;
    options.noMlsd = true;
    options.anonymous = true;
    test::PyFtpdServer server(options);
    ASSERT_TRUE(server.started()) << server.error();
    Fill(server.root());
    WriteProfileString("CONFIG", "Email", "me@example.org");
    const Run r = List("ftp://127.0.0.1:" + std::to_string(server.port()) + "/pub", true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Shape(r.out), kPubListing);
}

// ---- listing budget against a hostile server ---------------------------------------------

// An endless listing of short lines: the client stops at its budget and the listing fails with the reason
// (each cap: ListingParser.LimitsFailTheListing).
TEST(ListingBudget, AnEndlessListingFailsWithTheReason) {
    test::FaultServer server(R"({"feat": ["SIZE"], "listing_flood": {"name_bytes": 8}})");
    ASSERT_TRUE(server.started()) << server.error();
    FtpConnectOptions options = test::LoopbackOptions(server.port());
    options.listingLimits.maxTotalBytes = 1u << 20;
    FtpClient client;
    ASSERT_TRUE(client.Connect(options).ok());
    const FtpOutcome<std::vector<FtpFoundFile>> found = client.Find("/pub/*");
    EXPECT_FALSE(found.ok());
    EXPECT_TRUE(found.value.empty());
    EXPECT_NE(found.result.text.find("larger than 1048576 bytes"), std::string::npos) << found.result.text;
}

// Kept listings share the budget: past it the older ones go and are listed afresh.
TEST(ListingBudget, KeptListingsShareTheBudget) {
    std::string listing;  // JSON-escaped line ends
    for (int i = 0; i < 20; ++i) listing += "-rw-r--r-- 1 u g 1 Jan 15 10:30 file" + std::to_string(i) + "\\r\\n";
    test::FaultServer server(R"({"feat": ["SIZE"], "listing": ")" + listing + R"("})");
    ASSERT_TRUE(server.started()) << server.error();
    FtpConnectOptions options = test::LoopbackOptions(server.port());
    options.cache = true;
    options.reload = false;
    // One listing of 20 entries fits, two do not.
    options.listingLimits.maxTotalBytes = 30 * (sizeof(RemoteEntry) + 16);
    FtpClient client;
    ASSERT_TRUE(client.Connect(options).ok());
    const std::pair<const char*, std::size_t> steps[] = {
        {"/a/*", 1}, {"/a/*", 1},  // kept
        {"/b/*", 2},               // over the budget: /a goes
        {"/b/*", 2}, {"/a/*", 3},  // /b kept, /a listed again
    };
    for (const auto& [path, lists] : steps) {
        const FtpOutcome<std::vector<FtpFoundFile>> found = client.Find(path);
        ASSERT_TRUE(found.ok()) << found.result.text;
        EXPECT_EQ(found.value.size(), 20u) << path;
        const std::vector<std::string> cmds = server.Commands();
        EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const std::string& l) { return l.rfind("LIST", 0) == 0; }),
                  static_cast<std::ptrdiff_t>(lists))
            << path;
    }
}

// ---- the built program --------------------------------------------------------------------

TEST_F(ListCommandServerTest, TheProgramListsWithoutAWindow) {
    struct stat st {};
    if (::stat(test::ProgramPath().c_str(), &st) != 0) GTEST_SKIP() << "the program is not built";

    test::PyFtpdServer server(test::PyFtpdOptions{{{"user", kSecret}}});
    ASSERT_TRUE(server.started()) << server.error();
    Fill(server.root());
    // The program runs with HOME at Root(): the password comes from a private ~/.netrc there.
    ASSERT_TRUE(test::WriteFile(Root() + "/.netrc", "machine 127.0.0.1 login user password " + std::string(kSecret) + "\n"));
    ASSERT_EQ(::chmod((Root() + "/.netrc").c_str(), 0600), 0);
    const std::string url = "ftp://user@127.0.0.1:" + std::to_string(server.port());
    for (bool passive : {false, true}) {
        std::vector<std::string> args{"--ls", url + "/pub/"};
        if (passive) args.insert(args.begin(), "--passive");
        const test::ProgramOutcome r = test::RunProgram(args, Root());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Shape(r.out), kPubListing);
    }
    const test::ProgramOutcome r = test::RunProgram({"--ls", url + "/missing/"}, Root());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("No such file or folder"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zyfar
