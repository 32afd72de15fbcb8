#include <cstdio>
#include <cstdlib>
#include <string>

#include "documents/xml_test_support.h"
#include "pavlet/crypto/des.h"
#include "pavlet/foundation/code_page.h"
#include "pavlet/platform/encoding.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::BodyText;
using pavlet::test::Load;

// A document with Chinese text in code page 936.
void Fill(TXmlDoc& doc) {
    tagXMLNODE* root = doc.GetRootElement();
    doc.SetAttribute(root, "title", PAV_TEXT("中文标题"));
    doc.SetText(doc.AddNode(root, "item", 2, 0), PAV_TEXT("简体字 & more"));
    doc.AddNode(root, "empty", 1, 0);
}

void ExpectFilled(TXmlDoc& doc) {
    EXPECT_STREQ(doc.GetAttribute(doc.GetRootElement(), "title"), PAV_TEXT("中文标题"));
    EXPECT_STREQ(doc.GetPathText("//item"), PAV_TEXT("简体字 & more"));
    EXPECT_NE(doc.FindPath("//empty"), nullptr);
}

TEST(XmlFiles, EveryFileEncodingLoadsBack) {
    pavlet::test::TempFolder folder;
    for (UINT codePage : {65001u, 65000u, 1200u, 1201u, 936u}) {
        TXmlDoc doc("doc");
        Fill(doc);
        const std::string path = folder.Path("doc" + std::to_string(codePage) + ".xml");
        ASSERT_EQ(doc.SaveFile(path.c_str(), nullptr, 936, codePage), 1) << codePage;
        TXmlDoc back;
        ASSERT_EQ(back.LoadFile(path.c_str(), nullptr, 936), 1) << codePage;
        ExpectFilled(back);
        EXPECT_EQ(back.GetFileCodePage(), codePage);
    }
    const std::string utf16 = folder.Read("doc1200.xml");
    EXPECT_EQ(utf16.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(folder.Read("doc1201.xml").substr(0, 2), "\xFE\xFF");
    EXPECT_EQ(folder.Read("doc65001.xml").substr(0, 5), "<?xml");
}

TEST(XmlFiles, TheSizeAskedForAlwaysSuffices) {
    // 0x80 is one byte in 936 and three in UTF-8.
    TXmlDoc doc("r");
    doc.SetText(doc.GetRootElement(), std::string(100, '\x80').c_str());
    for (UINT codePage : {65001u, 65000u, 1200u}) {
        int size = 0, written = 0;
        ASSERT_EQ(doc.Serialize(nullptr, 0, &size, 936, codePage), 1);
        std::string buffer(size_t(size), '\0');
        EXPECT_EQ(doc.Serialize(buffer.data(), size, &written, 936, codePage), 1) << codePage;
    }
}

TEST(XmlFiles, MarksMustMatchTheDeclaration) {
    TXmlDoc doc;
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>";
    EXPECT_EQ(Load(doc, "\xEF\xBB\xBF" + declared), 1);
    EXPECT_EQ(Load(doc, "\xEF\xBB\xBF<a/>"), 0);
    EXPECT_EQ(Load(doc, "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"), 0);
    EXPECT_EQ(Load(doc, std::string("\xFF\xFE", 2)), 0);
    EXPECT_EQ(Load(doc, std::string("\xFF\xFE<\0a\0/\0>\0", 10)), 0);

    float version = 0;
    EXPECT_EQ(doc.ParseDeclaration("  <?XML version=\"2.5\" encoding=\"big5\"?>", &version), 950u);
    EXPECT_FLOAT_EQ(version, 2.5f);
    EXPECT_EQ(doc.ParseDeclaration("<?xml encoding='UTF-8'?>", &version), 0u);
    EXPECT_EQ(doc.ParseDeclaration("<?xml-stylesheet encoding=\"UTF-8\"?>", &version), 0u);
    EXPECT_EQ(doc.ParseDeclaration("<?xml encoding=\"latin\"?>", &version), 0u);
}

// A declaration that the reader does not take as one (a blank before its name) keeps its repeated encodings in
// the tree; the text written from it names only the encoding it is written in, and so loads again.
TEST(XmlFiles, WrittenDeclarationNamesOneEncoding) {
    TXmlDoc doc;
    ASSERT_EQ(Load(doc, "<?\txml version=\"1.0\" encoding=\"UTF-8\" encoding=\"UTF-7\"?><a \xF1x=\"1\">hi</a>"), 1);
    const std::string written = pavlet::test::Saved(doc);
    EXPECT_EQ(written.substr(0, written.find("\r\n")), "<?xml version=\"1.0\" encoding=\"GB2312\"?>");
    TXmlDoc again;
    ASSERT_EQ(Load(again, written), 1);
    EXPECT_EQ(BodyText(again), BodyText(doc));
}

TEST(XmlFiles, EncipheredFormHasItsLengthAndWholeBlocks) {
    pavlet::test::TempFolder folder;
    TXmlDoc doc("r");
    Fill(doc);
    const std::string path = folder.Path("secret.xml");
    ASSERT_EQ(doc.SaveFile(path.c_str(), "pass phrase", 936, 936), 1);
    const std::string file = folder.Read("secret.xml");
    int size = 0;
    doc.Serialize(nullptr, 0, &size, 936, 936);
    const unsigned length = BYTE(file[0]) | BYTE(file[1]) << 8 | BYTE(file[2]) << 16 | unsigned(BYTE(file[3])) << 24;
    EXPECT_EQ(length, unsigned(size - 1));
    EXPECT_EQ(file.size(), 4 + (length + 23) / 24 * 24);

    TXmlDoc back;
    ASSERT_EQ(back.LoadFile(path.c_str(), "pass phrase", 936), 1);
    ExpectFilled(back);
    EXPECT_EQ(back.LoadFile(path.c_str(), "wrong", 936), 0);
    EXPECT_EQ(back.LoadFile(folder.Write("short.xml", file.substr(0, file.size() - 1)).c_str(), "pass phrase", 936), 0);
    EXPECT_EQ(back.LoadFile(folder.Path("missing.xml").c_str(), nullptr, 936), 0);
}

TEST(XmlFiles, TwentyFiveBytesMakeTwoBlocks) {
    pavlet::test::TempFolder folder;
    // The declaration alone, at version 1.0 and an empty encoding, is 37 bytes: so take a text of 25 and load it.
    TXmlDoc doc;
    const std::string text = "<abcdefghijklmnopqrstuv/>";
    ASSERT_EQ(text.size(), 25u);
    std::string sealed(4 + 48, '\0');
    sealed[0] = 25;
    std::copy(text.begin(), text.end(), sealed.begin() + 4);
    TDes("k", 3).Encrypt(sealed.data() + 4, 48);
    ASSERT_EQ(doc.LoadFile(folder.Write("t.xml", sealed).c_str(), "k", 936), 1);
    EXPECT_STREQ(doc.GetName(doc.GetRootElement()), "abcdefghijklmnopqrstuv");
}

TEST(XmlFiles, SavingKeepsTheOldFileWhenItCannotWrite) {
    pavlet::test::TempFolder folder;
    const std::string path = folder.Write("keep.xml", "old");
    TXmlDoc doc("r");
    doc.SetText(doc.GetRootElement(), "a<b");
    EXPECT_EQ(doc.SaveFile(path.c_str(), nullptr, 936, 936), 0);
    EXPECT_EQ(folder.Read("keep.xml"), "old");
    doc.SetText(doc.GetRootElement(), "ok");
    EXPECT_EQ(doc.SaveFile(folder.Path("no/such/folder/x.xml").c_str(), nullptr, 936, 936), 0);
}

// A name that the reader would end early, or not find at all, is refused like a text with '<': what is saved
// always loads back as it was. Such names come from the INI and JSON importers as well as from callers.
TEST(XmlFiles, NamesThatCannotBeReadBackAreNotSaved) {
    for (const char* name : {"", "a b", "a\tb", "a\r\nb", "a<b", "a>b", "a/b", "a=b", "a?b", "?a"}) {
        TXmlDoc element("r");
        element.AddNode(element.GetRootElement(), name, 1, 0);
        EXPECT_EQ(BodyText(element), "(unwritable)") << "element [" << name << "]";
        TXmlDoc attribute("r");
        attribute.SetAttribute(attribute.GetRootElement(), name, "v");
        EXPECT_EQ(BodyText(attribute), "(unwritable)") << "attribute [" << name << "]";
    }
    TXmlDoc ini("r");
    const char kIni[] = "[s]\n=v\nk=w\n";
    ASSERT_EQ(ini.ImportIniText(ini.GetRootElement(), kIni, int(sizeof(kIni) - 1), 936), 1);
    EXPECT_EQ(BodyText(ini), "(unwritable)");

    // Names the reader takes whole still round-trip.
    for (const char* name : {"a'b", "a&b", "x:y-z.1", "!a", "a!"}) {
        TXmlDoc doc("r");
        doc.SetText(doc.AddNode(doc.GetRootElement(), name, 2, 0), "t");
        doc.SetAttribute(doc.GetRootElement(), name, "v");
        const std::string saved = BodyText(doc);
        TXmlDoc back;
        ASSERT_EQ(Load(back, saved), 1) << name;
        EXPECT_EQ(BodyText(back), saved) << name;
    }
}

TEST(XmlFiles, DisplayCodePageConvertsBetweenSimplifiedAndTraditional) {
    SKIP_UNDER_WINE("Wine does not map simplified to traditional characters");
    const std::string gbk = std::string("<?xml version=\"1.0\" encoding=\"GBK\"?><a t=\"") + PAV_TEXT("简体") + "\"/>";
    TXmlDoc doc(nullptr, 950);
    ASSERT_EQ(Load(doc, gbk), 1);
    char big5[16] = {};
    GbToBig5(PAV_TEXT("简体"), -1, big5, sizeof(big5));
    EXPECT_STREQ(doc.GetAttribute(doc.GetRootElement(), "t"), big5);
    const std::string body = pavlet::test::BodyText(doc);
    EXPECT_NE(body.find(PAV_TEXT("简体")), std::string::npos);
}

TEST(XmlFiles, XmllintAcceptsWhatIsWritten) {
    if (pavlet::test::IsWindows()) GTEST_SKIP() << "xmllint runs on Linux";
    pavlet::test::TempFolder folder;
    for (UINT codePage : {65001u, 1200u, 1201u, 936u}) {
        TXmlDoc doc("doc");
        Fill(doc);
        doc.SetText(doc.FindPath("//item"), "plain");
        const std::string path = folder.Path("lint" + std::to_string(codePage) + ".xml");
        ASSERT_EQ(doc.SaveFile(path.c_str(), nullptr, 936, codePage), 1);
        const std::string command = "xmllint --noout '" + path + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << codePage;
    }
}

}  // namespace

namespace {

TEST(XmlFiles, AStrayLeadByteDoesNotSwallowTheMarkup) {
    TXmlDoc doc("r");
    ASSERT_EQ(pavlet::test::Load(doc, "<?xml\x85 si=\"\"?><r\x85 k='1'/>"), 1);
    doc.SetText(doc.AddNode(doc.GetRootElement(), "t", 2, 0), "x\x81");
    doc.SetAttribute(doc.GetRootElement(), "v", "\xFE");
    for (UINT codePage : {65001u, 1200u, 65000u}) {
        int size = 0, written = 0;
        ASSERT_EQ(doc.Serialize(nullptr, 0, &size, 936, codePage), 1);
        std::string text(size_t(size), '\0');
        ASSERT_EQ(doc.Serialize(text.data(), size, &written, 936, codePage), 1);
        TXmlDoc back;
        ASSERT_EQ(back.LoadBuffer(text.data(), written, 936), 1) << codePage;
        EXPECT_STREQ(back.GetPathText("//t"), "x?") << codePage;
        EXPECT_STREQ(back.GetName(back.GetRootElement()), "r_") << codePage;
        EXPECT_STREQ(back.GetAttribute(back.GetRootElement(), "v"), "?") << codePage;
    }
}

}  // namespace

namespace {

TEST(XmlFiles, Utf7WithEncodedMarkupLoads) {
    // '<' and '"' may be written in base64 by a UTF-7 writer; the declaration is then read after decoding.
    const std::string text = "+ADw-?xml version+AD0AIg-1.0+ACI- encoding+AD0AIg-UTF-7+ACI-?+AD4APA-a/+AD4-";
    TXmlDoc doc;
    ASSERT_EQ(pavlet::test::Load(doc, text), 1);
    EXPECT_STREQ(doc.GetName(doc.GetRootElement()), "a");
    EXPECT_EQ(doc.GetFileCodePage(), 65000u);
}

}  // namespace

namespace {

// The document's bytes for the memory and file code pages given.
std::string Serialized(TXmlDoc& doc, UINT memoryCodePage, UINT fileCodePage) {
    int size = 0, written = 0;
    if (!doc.Serialize(nullptr, 0, &size, memoryCodePage, fileCodePage)) return "(unwritable)";
    std::string text(size_t(size), '\0');
    if (!doc.Serialize(text.data(), size, &written, memoryCodePage, fileCodePage)) return "(unwritable)";
    text.resize(size_t(written));
    return text;
}

// Text in a memory code page without double-byte characters, or with lead bytes of its own, is saved into every
// Unicode encoding as it stands and loads back the same.
TEST(XmlFiles, EveryMemoryCodePageSavesToUnicodeWhole) {
    const struct {
        UINT memory;
        std::string text;
    } cases[] = {
        {65001, "中文 café 衡"},
        {1252, "caf\xE9 na\xEFve \xE9t\xE9"},
        {936, PAV_TEXT("中文 简体")},
        {950, "\xA4\xA4\xA4\xE5 \xB3\x5C\xA5\x69"},  // Big5, with trail bytes below 0x80
    };
    for (const auto& c : cases) {
        for (UINT file : {65001u, 65000u, 1200u, 1201u}) {
            TXmlDoc doc("r", c.memory);
            doc.SetAttribute(doc.GetRootElement(), "a", c.text.c_str());
            doc.SetText(doc.GetRootElement(), c.text.c_str());
            const std::string saved = Serialized(doc, c.memory, file);
            TXmlDoc back("r", c.memory);
            ASSERT_EQ(back.LoadBuffer(saved.data(), static_cast<int>(saved.size()), c.memory), 1) << c.memory << file;
            EXPECT_EQ(std::string(back.GetText(back.GetRootElement())), c.text) << c.memory << " to " << file;
            EXPECT_EQ(std::string(back.GetAttribute(back.GetRootElement(), "a")), c.text) << c.memory << " to " << file;
        }
    }
    TXmlDoc doc("r");
    doc.SetText(doc.GetRootElement(), "中文 café 衡");
    EXPECT_EQ(Serialized(doc, 65001, 65001), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>中文 café 衡</r>\r\n");
}

// A document shown in traditional characters holds Big5 for memory code page 936; saved to a Unicode file, it is
// mended as Big5 before it turns back into GBK, so that no character is lost.
TEST(XmlFiles, TraditionalDisplaySavesToUnicodeWhole) {
    SKIP_UNDER_WINE("Wine does not map simplified to traditional characters");
    const std::string utf8 = "中文，简体。";
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r t=\"" + utf8 + "\">" + utf8 + "</r>";
    TXmlDoc doc(nullptr, 950);
    ASSERT_EQ(Load(doc, text), 1);
    for (UINT file : {65001u, 65000u, 1200u, 1201u, 936u}) {
        const std::string saved = Serialized(doc, 936, file);
        TXmlDoc back;
        ASSERT_EQ(back.LoadBuffer(saved.data(), static_cast<int>(saved.size()), 936), 1) << file;
        EXPECT_STREQ(back.GetText(back.GetRootElement()), PAV_TEXT("中文，简体。")) << file;
        EXPECT_STREQ(back.GetAttribute(back.GetRootElement(), "t"), PAV_TEXT("中文，简体。")) << file;
    }
}

}  // namespace
