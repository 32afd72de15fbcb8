#include "pavlet/foundation/text_split.h"

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

// The parts of a split as texts; a negative count gives no parts but is returned.
std::vector<std::string> Parts(char** parts, int count) {
    return count < 0 ? std::vector<std::string>{} : std::vector<std::string>(parts, parts + count);
}

using Strings = std::vector<std::string>;

TEST(SplitByChar, PartsAreCutAndTrimmed) {
    const struct {
        const char* text;
        BOOL brackets;
        int max;
        int count;
        Strings parts;
    } cases[] = {
        {"a, b ,\tc", FALSE, 8, 3, {"a", "b", "c"}},
        {"", FALSE, 8, 1, {""}},
        {"a,", FALSE, 8, 2, {"a", ""}},
        {"a,[b,c],d", TRUE, 8, 3, {"a", "b,c", "d"}},
        {"a,[b,c],d", FALSE, 8, 4, {"a", "[b", "c]", "d"}},
        {"[a,[b,c]],d", TRUE, 8, 2, {"a,[b,c]", "d"}},
        {"a,[b,c", TRUE, 8, -1, {}},
        {"a,b,c", FALSE, 2, -1, {}},
        {"a,b", FALSE, 2, 2, {"a", "b"}},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        char* parts[8];
        const int count = SplitByChar(text.data(), ',', c.brackets, parts, c.max);
        EXPECT_EQ(count, c.count) << c.text;
        if (count == c.count) {
            EXPECT_EQ(Parts(parts, count), c.parts) << c.text;
        }
    }
}

TEST(SplitByString, SeparatorTexts) {
    std::string text = "a::b:c::";
    char* parts[8];
    EXPECT_EQ(Parts(parts, SplitByString(text.data(), "::", FALSE, parts, 8)), (Strings{"a", "b:c", ""}));
    text = "a[::]::b";
    EXPECT_EQ(Parts(parts, SplitByString(text.data(), "::", TRUE, parts, 8)), (Strings{"a ::", "b"}));
    text = "abc";
    EXPECT_EQ(SplitByString(text.data(), "", FALSE, parts, 8), 0);
}

TEST(SplitIntoN, ExactlyNParts) {
    std::string text = "a-b-c-d";
    char* parts[4];
    ASSERT_EQ(SplitIntoN(text.data(), "-", 3, parts), 3);
    EXPECT_EQ(Parts(parts, 3), (Strings{"a", "b", "c-d"}));
    text = "a-b";
    EXPECT_EQ(SplitIntoN(text.data(), "-", 3, parts), -1);
    EXPECT_STREQ(parts[0], "a");  // the parts found so far stay
    EXPECT_EQ(SplitIntoN(text.data(), "-", 0, parts), -1);
    text = "whole";
    ASSERT_EQ(SplitIntoN(text.data(), "-", 1, parts), 1);
    EXPECT_STREQ(parts[0], "whole");
}

TEST(SplitKeyValues, KeysAndValuesTrimmed) {
    std::string text = " a = 1 ;b=;c; d = x=y ";
    char* keys[8];
    char* values[8];
    ASSERT_EQ(SplitKeyValues(text.data(), 8, keys, values, ";", "="), 4);
    EXPECT_EQ(Parts(keys, 4), (Strings{"a", "b", "c", "d"}));
    EXPECT_EQ(Parts(values, 4), (Strings{"1", "", "", "x=y"}));
    text = "a;b;c";
    EXPECT_EQ(SplitKeyValues(text.data(), 2, keys, values, ";", "="), -1);
}

TEST(SplitHeadedBlocks, HeadsAndBodies) {
    std::string text = "First:\r\nline 1\r\nline 2\r\nSecond:\r\nbody\r\n";
    char* heads[4];
    char* bodies[4];
    ASSERT_EQ(SplitHeadedBlocks(text.data(), 4, heads, bodies), 2);
    EXPECT_EQ(Parts(heads, 2), (Strings{"First", "Second"}));
    EXPECT_EQ(Parts(bodies, 2), (Strings{"line 1\r\nline 2\r", "body\r\n"}));

    // More blocks than the arrays hold: only those that fit are stored.
    text = "a:\r\nb:\r\nc:\r\n";
    ASSERT_EQ(SplitHeadedBlocks(text.data(), 2, heads, bodies), 2);
    EXPECT_EQ(Parts(heads, 2), (Strings{"a", "b"}));
    EXPECT_EQ(SplitHeadedBlocks(text.data(), 0, heads, bodies), 0);
}

TEST(Fields, ByCharAndByString) {
    char out[8];
    const struct {
        int index;
        const char* expected;
    } cases[] = {{1, "ab"}, {2, ""}, {3, "cdefghi"}, {4, ""}, {0, "ab"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(GetFieldByChar("ab,,cdefghijk", out, sizeof(out), c.index, ','), c.expected) << c.index;
    }
    EXPECT_STREQ(GetFieldByString("a<>b<>c", out, sizeof(out), 3, "<>"), "c");
    EXPECT_STREQ(GetFieldByString("a<>b", out, sizeof(out), 1, ""), "");
    EXPECT_STREQ(GetFieldByChar("a,b", out, sizeof(out), 2, '\0'), "");
}

TEST(Fields, ValueByKey) {
    char out[16];
    const char* connection = "Provider=X;Initial Catalog=Sales;";
    EXPECT_STREQ(GetValueByKey(connection, out, sizeof(out), "initial catalog", ';', '='), "Sales");
    EXPECT_STREQ(GetValueByKey(connection, out, sizeof(out), "Missing", ';', '='), "");
    EXPECT_STREQ(GetValueByKey(" k =v=w;", out, sizeof(out), "K", ';', '='), "v");
    EXPECT_STREQ(GetValueByKey("a=1;;b=2", out, sizeof(out), "b", ';', '='), "");  // an empty item ends the search
    EXPECT_STREQ(GetValueByKey("a=0123456789abcdefghij", out, 4, "a", ';', '='), "012");
    EXPECT_STREQ(GetValueByKeyStrSep("IP: 1.2.3.4\r\nPort: 80\r\n", out, sizeof(out), "port", "\r\n", ':'), " 80");
}

TEST(Fields, ValueByKeyReportsAMissingDestination) {
    pavlet::test::MessageCatcher catcher;
    char out[4] = "abc";
    GetValueByKey("a=1", out, 0, "a", ';', '=');
    GetValueByKeyStrSep("a=1", nullptr, 4, "a", ";", '=');
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(catcher.Verifies(), (Strings{"lpszDest!=NULL&&nSize>0", "lpszDest!=NULL&&nSize>0"}));
}

TEST(FindTextInList, IgnoresCase) {
    const char* const list[] = {"enu", "CHS", "cht"};
    EXPECT_EQ(FindTextInList("chs", list, 3), 1);
    EXPECT_EQ(FindTextInList("jpn", list, 3), -1);
    EXPECT_EQ(FindTextInList("enu", list, 0), -1);
}

}  // namespace
