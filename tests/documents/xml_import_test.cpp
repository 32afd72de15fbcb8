#include <string>
#include <vector>

#include <cstdlib>

#include "documents/xml_test_support.h"
#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/md5.h"
#include "pavlet/platform/encoding.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::BodyText;
using pavlet::test::Load;

// The digest of a dump as the document's digest is defined: whole 8-byte blocks enciphered under the key, then MD5.
std::string DigestOf(std::string dump) {
    const std::string key = TXmlDoc::GetDigestKey();
    TBlowfish(key.data(), static_cast<int>(key.size())).Encrypt(dump.data(), UINT(dump.size() / 8 * 8));
    char hex[33] = {};
    Md5BufferHex(dump.data(), UINT(dump.size()), hex);
    return hex;
}

std::string Sign(TXmlDoc& doc, const char* path, BOOL withAttributes) {
    char digest[33] = {};
    return doc.SignSubtree(path, digest, sizeof(digest), withAttributes) ? digest : "(none)";
}

int Json(TXmlDoc& doc, const std::string& text) {
    return doc.ImportJsonText(doc.GetRootElement(), text.data(), static_cast<int>(text.size()));
}

TEST(XmlImport, IniSectionsAndKeys) {
    TXmlDoc doc("r");
    const std::string ini = "[Main]\r\nWidth = 640\r\n; note\r\nTitle=\"A\"\r\n[ Other ]\nk=v  \n";
    EXPECT_EQ(doc.ImportIniText(doc.GetRootElement(), ini.data(), int(ini.size()), 936), 1);
    EXPECT_EQ(BodyText(doc),
              "<r>\r\n\t<Main>\r\n\t\t<Width Val=\"640\"/>\r\n\t\t<Title Val=\"'A'\"/>\r\n\t</Main>\r\n"
              "\t<Other>\r\n\t\t<k Val=\"v  \"/>\r\n\t</Other>\r\n</r>\r\n");
    TXmlDoc none("r");
    EXPECT_EQ(none.ImportIniText(none.GetRootElement(), "x=1", 3, 936), 1);
    EXPECT_EQ(none.FirstChild(none.GetRootElement()), nullptr);
    EXPECT_EQ(none.ImportIniText(nullptr, "x=1", 3, 936), 0);
    EXPECT_EQ(none.ImportIniText(none.GetRootElement(), "x=1", 0, 936), 0);

    // Sections and keys are found by name in any case, among what was there before too, and a section met again
    // takes more keys.
    TXmlDoc merge("r");
    merge.SetAttribute(merge.AddNode(merge.AddNode(merge.GetRootElement(), "Main", 2, 0), "Old", 1, 0), "Val", "0");
    const std::string more = "[main]\r\nold=1\r\n[b]\r\nk=2\r\n[MAIN]\r\nnew=3\r\nOLD=4\r\n";
    EXPECT_EQ(merge.ImportIniText(merge.GetRootElement(), more.data(), int(more.size()), 936), 1);
    EXPECT_EQ(BodyText(merge),
              "<r>\r\n\t<Main>\r\n\t\t<Old Val=\"4\"/>\r\n\t\t<new Val=\"3\"/>\r\n\t</Main>\r\n"
              "\t<b>\r\n\t\t<k Val=\"2\"/>\r\n\t</b>\r\n</r>\r\n");
}

// INI text converts towards the document's display code page as a loaded document does: GBK into Big5 for a 950
// document, Big5 into GBK for a 936 one, and text already in the display code page as it is.
TEST(XmlImport, IniTextConvertsTowardsTheDisplayCodePage) {
    SKIP_UNDER_WINE("Wine does not map simplified to traditional characters");
    const std::string gbk = "\xBC\xF2\xCC\xE5", big5 = "\xC2\xB2\xC5\xE9";  // simplified and traditional
    const struct {
        UINT display, text;
        std::string value, expected;
    } cases[] = {{950, 936, gbk, big5}, {936, 950, big5, gbk}, {950, 950, big5, big5}, {936, 936, gbk, gbk}};
    for (const auto& c : cases) {
        TXmlDoc doc("r", c.display);
        const std::string ini = "[s]\r\nk=" + c.value + "\r\n";
        ASSERT_EQ(doc.ImportIniText(doc.GetRootElement(), ini.data(), int(ini.size()), c.text), 1);
        const char* value = doc.GetPathAttribute("//s/k", "Val");
        EXPECT_EQ(std::string(value ? value : "(none)"), c.expected) << c.display << " from " << c.text;
    }
}

// The conversion between simplified and traditional text leaves a text alone when the result does not fit.
TEST(XmlImport, ScriptConversionThatDoesNotFitChangesNothing) {
    SKIP_UNDER_WINE("Wine does not map simplified to traditional characters");
    TXmlDoc doc("r", 950);
    char text[8] = "\xBC\xF2\xCC\xE5";
    doc.ConvertScript(text, 4, 936, 1);
    EXPECT_STREQ(text, "\xBC\xF2\xCC\xE5");
    doc.ConvertScript(text, 5, 936, 1);
    EXPECT_STREQ(text, "\xC2\xB2\xC5\xE9");
}

TEST(XmlImport, JsonLikeTexts) {
    const struct {
        const char* text;
        int result;
        const char* body;  // the root's content as written, for a result of 1
    } cases[] = {
        {"{a: 1, b: {c: x}, d: [{e: 2}]}", 1,
         "\t<a Val=\"1\"/>\r\n\t<b>\r\n\t\t<c Val=\"x\"/>\r\n\t</b>\r\n\t<d>\r\n\t\t<ITEM>\r\n\t\t\t<e Val=\"2\"/>\r\n"
         "\t\t</ITEM>\r\n\t</d>\r\n"},
        {"{\"a\": \"1\", \"b\": {\"c\": \"x\"}}", 1, "\t<a Val=\"1\"/>\r\n\t<b>\r\n\t\t<c Val=\"x\"/>\r\n\t</b>\r\n"},
        {"[1, 2]", 1,
         "\t<Array>\r\n\t\t<ITEM>\r\n\t\t\t<1 Val=\"\"/>\r\n\t\t\t<2 Val=\"\"/>\r\n\t\t</ITEM>\r\n\t</Array>\r\n"},
        {"{s: \"\\u4e2d\", t: a\\nb}", 1, nullptr},
        {"\"plain\"", 0, nullptr},
        {"{a: 1", 0, nullptr},
        {"[{a: 1]", 0, nullptr},
        {"{a 1}", 0, nullptr},
        {"{\"unclosed: 1}", 0, nullptr},
    };
    for (const auto& c : cases) {
        TXmlDoc doc("r");
        doc.AddNode(doc.GetRootElement(), "old", 1, 0);
        EXPECT_EQ(Json(doc, c.text), c.result) << c.text;
        EXPECT_EQ(doc.FindPath("//old"), nullptr) << c.text;
        if (c.body) {
            EXPECT_EQ(BodyText(doc), std::string("<r>\r\n") + c.body + "</r>\r\n") << c.text;
        }
    }
    TXmlDoc doc("r");
    ASSERT_EQ(Json(doc, "{s: \"\\u4e2d\", t: a\\nb}"), 1);
    EXPECT_STREQ(doc.GetPathAttribute("//s", "Val"), PAV_TEXT("中"));
    EXPECT_STREQ(doc.GetPathAttribute("//t", "Val"), "a\\nb");
}

// Text that is not an escape stays as it is: characters of the document's code page in names and values, and
// values of any length. Escapes next to them still turn into text, also in long runs.
TEST(XmlImport, JsonKeepsCharactersAndLongValues) {
    TXmlDoc doc("r");
    const std::string chinese = PAV_TEXT("中文");
    const std::string escapes = [] {
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "\\u4e2d";
        return text;
    }();
    std::string many;
    for (int i = 0; i < 2000; ++i) many += PAV_TEXT("中");
    const std::string text = "{\"" + chinese + "\": \"" + chinese + "\", b: " + chinese + "\\u4e2dx, c: \"" +
                             std::string(5000, 'x') + "\", d: \"" + escapes + "\"}";
    ASSERT_EQ(Json(doc, text), 1);
    EXPECT_STREQ(doc.GetPathAttribute(("//" + chinese).c_str(), "Val"), chinese.c_str());
    EXPECT_EQ(std::string(doc.GetPathAttribute("//b", "Val")), chinese + PAV_TEXT("中") + "x");
    EXPECT_EQ(std::string(doc.GetPathAttribute("//c", "Val")), std::string(5000, 'x'));
    EXPECT_EQ(std::string(doc.GetPathAttribute("//d", "Val")), many);
}

TEST(XmlImport, JsonNestingIsBounded) {
    TXmlDoc doc("r");
    EXPECT_EQ(Json(doc, std::string(100000, '[') + std::string(100000, ']')), 0);
    EXPECT_EQ(Json(doc, std::string(100000, '{')), 0);
    EXPECT_EQ(Json(doc, std::string(50, '[') + "x" + std::string(50, ']')), 1);
}

TEST(XmlImport, NodesFromAnotherDocument) {
    TXmlDoc source("s");
    ASSERT_EQ(Load(source, "<s k='1'>lead<a x='2'><b/></a><?pi?></s>"), 1);
    TXmlDoc doc("r");
    tagXMLNODE* root = doc.GetRootElement();
    doc.AddNode(root, "old", 1, 0);
    ASSERT_EQ(doc.ImportNode(root, &source, nullptr, FALSE), 1);
    EXPECT_EQ(BodyText(doc), "<r k=\"1\">lead\r\n\t<a x=\"2\">\r\n\t\t<b/>\r\n\t</a>\r\n\t<pi/>\r\n</r>\r\n");

    ASSERT_EQ(doc.ImportNode(root, &source, "//a", TRUE), 1);
    ASSERT_EQ(doc.ImportNode(root, &source, "//a", TRUE), 1);
    int copies = 0;
    for (tagXMLNODE* node = doc.FirstChild(root); node; node = doc.NextSibling(node))
        copies += doc.GetName(node)[0] == 'a';
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(doc.ImportNode(root, &source, "//missing", TRUE), 0);

    // Into its own subtree: the copy is taken before it is placed.
    ASSERT_EQ(doc.ImportNode(doc.FindPath("//a/b"), &doc, "//a", TRUE), 1);
    EXPECT_NE(doc.FindPath("//a/b/a/b"), nullptr);

    ASSERT_EQ(doc.ImportBuffer(root, "<x><y/></x>", 11, 936, "//y", TRUE), 1);
    EXPECT_NE(doc.FindPath("//y"), nullptr);
    EXPECT_EQ(doc.ImportBuffer(root, "<x>", 3, 936, nullptr, TRUE), 0);
}

TEST(XmlImport, PathValues) {
    TXmlDoc doc("r");
    EXPECT_EQ(doc.SetPathAttrInt("//A/B", nullptr, 5), 1);
    EXPECT_EQ(doc.GetPathAttrInt("//A/B", nullptr, 0), 5);
    EXPECT_STREQ(doc.GetPathAttribute("//A/B", "DATA"), "5");
    EXPECT_EQ(doc.GetPathInt("//A/B", 9), 9);
    doc.SetPathInt("//A/C", 12);
    EXPECT_EQ(doc.GetPathInt("//A/C", 9), 12);
    char buffer[4] = "zz";
    EXPECT_EQ(doc.GetPathString("//A/C", "d", buffer, sizeof(buffer)), 2);
    EXPECT_EQ(doc.GetPathAttrString("//A/C", "none", "d", buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "12");
    doc.SetPathDateTime("//A/T", 1280325909);
    EXPECT_EQ(doc.GetPathDateTime("//A/T"), 1280325909);
    EXPECT_EQ(doc.FindPathAt(doc.GetRootElement(), " A // B "), doc.FindPath("//A/B"));
    EXPECT_EQ(doc.FindPathAt(doc.GetRootElement(), ""), doc.GetRootElement());
    EXPECT_NE(doc.CreatePathAt(doc.GetRootElement(), "X/Y", 2, 0), nullptr);
    EXPECT_EQ(doc.FindChildByAttribute(doc.FindPath("//A"), "b", "data", "5"), doc.FindPath("//A/B"));
}

TEST(XmlImport, DigestsDependOnAttributesAndKey) {
    TXmlDoc doc("r");
    tagXMLNODE* e = doc.AddNode(doc.GetRootElement(), "e", 2, 0);
    for (int i = 0; i < 1000; ++i) doc.SetAttribute(e, ("a" + std::to_string(i)).c_str(), "value");
    doc.SetText(e, "text");
    char plain[33], with[33], other[33];
    ASSERT_EQ(doc.SignSubtree("//e", plain, sizeof(plain), FALSE), 1);
    ASSERT_EQ(doc.SignSubtree("//e", with, sizeof(with), TRUE), 1);
    EXPECT_EQ(std::string(plain).size(), 32u);
    EXPECT_STRNE(plain, with);
    EXPECT_EQ(doc.SignSubtree("//missing", other, sizeof(other), TRUE), 0);
    EXPECT_STREQ(other, "");

    char* dump = nullptr;
    int capacity = 0, length = 0;
    doc.CanonicalDump(e, &dump, &capacity, &length, TRUE);
    EXPECT_EQ(std::string(dump, 14), "<e:text>\r\n<a0:");
    EXPECT_EQ(length, 10 + 10 * 12 + 90 * 13 + 900 * 14);  // every attribute is dumped
    std::free(dump);

    TXmlDoc::SetDigestKey("another key");
    doc.SignSubtree("//e", other, sizeof(other), TRUE);
    TXmlDoc::SetDigestKey(nullptr);
    EXPECT_STRNE(other, with);
    doc.SignSubtree("//e", other, sizeof(other), TRUE);
    EXPECT_STREQ(other, with);
}

// A fixed answer for the built-in key, so that a change of key, cipher, block rule or dump shows.
TEST(XmlImport, DigestKnownAnswer) {
    TXmlDoc doc("r");
    tagXMLNODE* e = doc.AddNode(doc.GetRootElement(), "e", 2, 0);
    doc.SetAttribute(e, "k", "v");
    doc.SetText(e, "hi");
    doc.AddNode(e, "f", 1, 0);
    // 8 + 7 + 7 bytes: two whole blocks are enciphered, the last 6 bytes stay plain.
    EXPECT_EQ(DigestOf("<e:hi>\r\n<k:v>\r\n<f:>\r\n"), Sign(doc, "//e", TRUE));
    EXPECT_EQ(Sign(doc, "//e", TRUE), "e598ee140f5f93f27c7c819460335a02");
}

// Lines at and past the dump's growth step, as the first line (no room at all) and after a short one.
TEST(XmlImport, DigestOfLongLines) {
    for (const size_t line : {10239u, 10240u, 10241u, 30000u}) {
        for (const bool first : {true, false}) {
            TXmlDoc doc("r");
            tagXMLNODE* e = doc.AddNode(doc.GetRootElement(), "e", 2, 0);
            const std::string text(line - 6, 't');
            std::string dump = "<e:>\r\n";
            if (first) {
                doc.SetText(e, text.c_str());
                dump = "<e:" + text + ">\r\n";
            } else {
                doc.SetText(doc.AddNode(e, "c", 2, 0), text.c_str());
                dump += "<c:" + text + ">\r\n";
            }
            EXPECT_EQ(Sign(doc, "//e", TRUE), DigestOf(dump)) << line << (first ? " first" : " second");
            char* block = nullptr;
            int capacity = 0, length = 0;
            doc.CanonicalDump(e, &block, &capacity, &length, TRUE);
            ASSERT_EQ(std::string(block, size_t(length)), dump);
            EXPECT_GE(capacity, length);
            std::free(block);
        }
    }
}

}  // namespace
