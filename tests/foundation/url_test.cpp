#include "pavlet/foundation/url.h"

#include <string>

#include "pavlet/foundation/net_address.h"
#include "support/fixtures.h"

namespace {

struct UrlParts {
    int result = 0;
    char scheme[kUrlSchemeSize];
    char host[kUrlHostSize];
    WORD port = 0;
    char directory[kUrlPartSize];
    char path[kUrlPartSize];
    char file[kUrlPartSize];
    char fragment[kUrlPartSize];
    DWORD hasUser = 0;
    char user[kUrlUserSize];
    char password[kUrlUserSize];

    explicit UrlParts(const char* url) {
        result = SplitUrl(url, scheme, host, &port, directory, path, file, fragment, &hasUser, user, password);
    }
};

TEST(SplitUrl, EveryField) {
    const UrlParts url(" HTTP://me:secret@10.0.0.1:8080/a/b.txt#top\t");
    EXPECT_EQ(url.result, 0);
    EXPECT_STREQ(url.scheme, "http://");
    EXPECT_EQ(url.hasUser, 1u);
    EXPECT_STREQ(url.user, "me");
    EXPECT_STREQ(url.password, "secret");
    EXPECT_STREQ(url.host, "10.0.0.1");
    EXPECT_EQ(url.port, 8080);
    EXPECT_STREQ(url.path, "/a/b.txt");
    EXPECT_STREQ(url.directory, "/a/");
    EXPECT_STREQ(url.file, "b.txt");
    EXPECT_STREQ(url.fragment, "#top");
}

TEST(SplitUrl, DefaultsAndPorts) {
    const struct {
        const char* url;
        const char* scheme;
        const char* host;
        WORD port;
        const char* path;
        const char* directory;
        const char* file;
    } cases[] = {
        {"10.0.0.1", "http://", "10.0.0.1", 80, "/", "", ""},
        {"https://host", "https://", "host", 443, "/", "", ""},
        {"ftp://host:0/pub/", "ftp://", "host", 21, "/pub/", "/pub/", ""},
        {"socks://host/x", "socks://", "host", 1080, "/x", "/", "x"},
        {"http://host:99999/", "http://", "host", 34463, "/", "/", ""},  // the port keeps 16 bits
        {"http://host:abc/", "http://", "host", 80, "/", "/", ""},
    };
    for (const auto& c : cases) {
        const UrlParts url(c.url);
        EXPECT_EQ(url.result, 0) << c.url;
        EXPECT_STREQ(url.scheme, c.scheme) << c.url;
        EXPECT_STREQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_STREQ(url.path, c.path) << c.url;
        EXPECT_STREQ(url.directory, c.directory) << c.url;
        EXPECT_STREQ(url.file, c.file) << c.url;
        EXPECT_EQ(url.hasUser, 0u) << c.url;
    }
}

TEST(SplitUrl, UsersStandOnlyBeforeTheHost) {
    const UrlParts inPath("http://host/logo@2x.png");
    EXPECT_STREQ(inPath.host, "host");
    EXPECT_STREQ(inPath.file, "logo@2x.png");
    EXPECT_EQ(inPath.hasUser, 0u);

    const UrlParts both("http://u@host/a@b");
    EXPECT_STREQ(both.user, "u");
    EXPECT_STREQ(both.password, "");
    EXPECT_STREQ(both.host, "host");
    EXPECT_STREQ(both.path, "/a@b");

    for (const char* user : {":pw", ":a:b"}) {
        const UrlParts colonFirst(("ftp://" + std::string(user) + "@host").c_str());
        EXPECT_EQ(colonFirst.hasUser, 1u);
        EXPECT_STREQ(colonFirst.user, user);
        EXPECT_STREQ(colonFirst.password, "");
    }
}

TEST(SplitUrl, RefusesNullAndOverlongHosts) {
    EXPECT_EQ(UrlParts(nullptr).result, -1);
    const std::string longest = "http://" + std::string(255, 'h') + ":81/x";
    const UrlParts fits(longest.c_str());
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(std::string(fits.host), std::string(255, 'h'));
    EXPECT_EQ(UrlParts(("http://" + std::string(256, 'h') + "/x").c_str()).result, -1);
}

TEST(SplitUrl, LongPartsAreCutToTheirFields) {
    const std::string url = std::string(100, 's') + "://" + std::string(200, 'u') + ":" + std::string(200, 'p') +
                            "@host/" + std::string(3000, 'f');
    const UrlParts parts(url.c_str());
    EXPECT_EQ(parts.result, 0);
    EXPECT_EQ(std::string(parts.scheme), std::string(31, 's'));
    EXPECT_EQ(std::string(parts.user), std::string(127, 'u'));
    EXPECT_EQ(std::string(parts.password), std::string(127, 'p'));
    EXPECT_STREQ(parts.host, "host");
    // The URL is read up to its 2083rd character.
    EXPECT_EQ(std::string(parts.file).size(), 2083u - (100 + 3 + 200 + 1 + 200 + 1 + 4 + 1));
}

// A path longer than its field still gives its own directory and file name, each cut to its field.
TEST(SplitUrl, APathCutToItsFieldKeepsItsFileName) {
    const std::string directory = "/" + std::string(2066, 'd') + "/";
    const std::string url = "http://h" + directory + "f.z#top";
    ASSERT_LE(url.size(), 2083u);
    const UrlParts parts(url.c_str());
    EXPECT_EQ(parts.result, 0);
    EXPECT_STREQ(parts.file, "f.z");
    EXPECT_EQ(std::string(parts.directory), directory.substr(0, kUrlPartSize - 1));
    EXPECT_EQ(std::string(parts.path), (directory + "f.z").substr(0, kUrlPartSize - 1));
    EXPECT_STREQ(parts.fragment, "#top");
}

TEST(UrlScheme, SchemeAndUrlTest) {
    char scheme[kUrlSchemeSize];
    EXPECT_EQ(GetUrlScheme(" FTP://x", scheme), 0);
    EXPECT_STREQ(scheme, "ftp://");
    EXPECT_EQ(GetUrlScheme("host/path", scheme), 0);
    EXPECT_STREQ(scheme, "http://");
    EXPECT_EQ(GetUrlScheme(nullptr, scheme), -1);

    for (const char* url : {" http://a", "HTTPS://a", "ftp://"}) EXPECT_TRUE(IsUrl(url)) << url;
    for (const char* text : {"http:/a", "file://a", "\thttp://a", ""}) EXPECT_FALSE(IsUrl(text)) << text;
    EXPECT_FALSE(IsUrl(nullptr));
}

TEST(IPv4, ParseAndText) {
    const struct {
        const char* text;
        BYTE bytes[4];
    } cases[] = {{" 192.168. 1.2 ", {192, 168, 1, 2}}, {"1.2.3", {0, 0, 0, 0}}, {"300.1.1.1", {44, 1, 1, 1}},
                 {"1.2.3.4.5", {0, 0, 0, 0}},          {"", {0, 0, 0, 0}},      {"-1.0.0.1", {255, 0, 0, 1}}};
    for (const auto& c : cases) {
        const tagIPV4 address = ParseIPv4(c.text);
        EXPECT_THAT(address.m_bytes, testing::ElementsAreArray(c.bytes)) << c.text;
    }
    char buffer[16];
    EXPECT_STREQ(IPv4ToText(ParseIPv4("10.0.255.1"), buffer, sizeof(buffer)), "10.0.255.1");
    EXPECT_STREQ(IPv4ToText(ParseIPv4("10.0.255.1"), buffer, 5), "10.0");
}

TEST(Mac, ParseAndText) {
    const tagMAC dashed = ParseMac("00-1A-2b-3C-4d-5E");
    const tagMAC plain = ParseMac("001A2B3C4D5E");
    EXPECT_THAT(dashed.m_bytes, testing::ElementsAre(0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E));
    EXPECT_THAT(plain.m_bytes, testing::ElementsAreArray(dashed.m_bytes));
    char buffer[16];
    EXPECT_STREQ(MacToText(dashed, buffer, sizeof(buffer)), "001A2B3C4D5E");
    EXPECT_STREQ(MacToText(dashed, buffer, 6), "001A2");
    for (const char* text : {"001A2B3C4D5", "00-1A-2b-3C-4d-5E-", ""}) {
        EXPECT_THAT(ParseMac(text).m_bytes, testing::Each(0)) << text;
    }
    EXPECT_THAT(ParseMac(nullptr).m_bytes, testing::Each(0));
}

}  // namespace
