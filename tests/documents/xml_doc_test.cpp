/*
 * Checks which texts TXmlDoc loads and what it writes back. Most cases go in through Load and are
 * compared through BodyText; where sizes matter, Serialize is called directly, first without a
 * buffer to learn the size needed and then with one. The reader takes a narrow dialect of XML, and
 * a load that fails must still leave a document that can be used again. The remaining tests go to
 * extremes: blank input, very long names and values, and nesting 100000 levels deep.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "documents/xml_test_support.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::BodyText;
using pavlet::test::Load;

TEST(XmlDoc, LoadsAndWritesTheExample) {
    TXmlDoc doc(nullptr, 936);
    ASSERT_EQ(Load(doc, "<a x='1' y=\"2\">hi</a>"), 1);
    tagXMLNODE* root = doc.GetRootElement();
    EXPECT_STREQ(doc.GetName(root), "a");
    EXPECT_STREQ(doc.GetAttribute(root, "x"), "1");
    EXPECT_STREQ(doc.GetAttribute(root, "y"), "2");
    EXPECT_STREQ(doc.GetText(root), "hi");
    // The text has no declaration, so there is no file code page to report.
    EXPECT_EQ(doc.GetFileCodePage(), 0u);

    int size = 0, written = 0;
    // The size asked for this way covers the closing zero as well, which is why a buffer of just
    // the written length is refused below.
    ASSERT_EQ(doc.Serialize(nullptr, 0, &size, 936, 936), 1);
    std::string text(size_t(size), '\0');
    ASSERT_EQ(doc.Serialize(text.data(), size, &written, 936, 936), 1);
    text.resize(size_t(written));
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<a x=\"1\" y=\"2\">hi</a>\r\n");
    // One byte short: refused, and nothing written past the buffer.
    std::string small(size_t(written), '#');
    EXPECT_EQ(doc.Serialize(small.data(), written, &written, 936, 936), 0);
}

// Texts that load (with what they give, written back without the declaration) and texts that fail.
TEST(XmlDoc, ReaderAcceptsItsDialectOnly) {
    // A document keeps one root: a further element at the top takes its place, drops its children
    // and inherits its attributes. So <a x>, <b y z> and <c w> end as c with x, y, z and w, and
    // the instruction between them is kept beside it. Names match in any case, blanks around a
    // text are cut, and a double quote inside a value is written as a single one. Comments,
    // DOCTYPE, CDATA, unquoted values and a line break after the element's name make the load
    // fail.
    const struct {
        const char* text;
        const char* written;  // null: the load fails
    } cases[] = {
        {"<a>  two words\r\n</a>", "<a>two words</a>\r\n"},
        {"<a></A>", "<a/>\r\n"},
        {"<a x = '1'/>", "<a x=\"1\"/>\r\n"},
        {"<a v='say \"hi\"'/>", "<a v=\"say 'hi'\"/>\r\n"},
        {"<a v='x\r\n<y>'/>", "<a v=\"x\r\n<y>\"/>\r\n"},
        {"<a>&lt;</a>", "<a>&lt;</a>\r\n"},
        {"<a/><b/>", "<b/>\r\n"},
        {"<a x='1'/><b y='2' z='3'/><?p q='0'?><c w='4'>t</c>",
         "<c x=\"1\" y=\"2\" z=\"3\" w=\"4\">t</c>\r\n<?p q=\"0\"?>\r\n"},
        {"<a><c/></a><b/>", "<b/>\r\n"},
        {"<a><b>t</b>tail<c/></a>", "<a>\r\n\t<b>t</b>\r\n\ttail\r\n\t<c/>\r\n</a>\r\n"},
        {"<a>lead<b/></a>", "<a>lead\r\n\t<b/>\r\n</a>\r\n"},
        {"<?pi k=\"v\"?><r/>", "<?pi k=\"v\"?>\r\n<r/>\r\n"},
        {"<a></b>", nullptr},
        {"<a>", nullptr},
        {"text<a/>", nullptr},
        {"<a\r\n/>", nullptr},
        {"<!-- note --><a/>", nullptr},
        {"<!DOCTYPE a><a/>", nullptr},
        {"<a><![CDATA[x]]></a>", nullptr},
        {"<a x=1/>", nullptr},
        {"<a x='1/>", nullptr},
        {"<?pi/>", nullptr},
        {"<a?>", nullptr},
        {"</a>", nullptr},
        {"<a>text", nullptr},
    };
    for (const auto& c : cases) {
        TXmlDoc doc;
        const int loaded = Load(doc, c.text);
        // The case's text is added to each message, since the line number is the same for the
        // whole table.
        EXPECT_EQ(loaded, c.written ? 1 : 0) << c.text;
        if (c.written) {
            EXPECT_EQ(BodyText(doc), c.written) << c.text;
        } else {
            // A failed load leaves a fresh root (named as the reader last named it) and a usable document.
            tagXMLNODE* root = doc.FirstChild(nullptr);
            ASSERT_NE(root, nullptr) << c.text;
            EXPECT_EQ(doc.NextSibling(root), nullptr) << c.text;
            EXPECT_EQ(doc.FirstChild(root), nullptr) << c.text;
            EXPECT_EQ(Load(doc, "<ok/>"), 1);
        }
    }
}

TEST(XmlDoc, BlankTextLoadsIntoAnEmptyTree) {
    TXmlDoc doc;
    // Blank or empty text is no error but leaves the document without a root. A null buffer with a
    // length is refused, and the document then has a root element again.
    EXPECT_EQ(Load(doc, " \r\n\t"), 1);
    EXPECT_EQ(doc.FirstChild(nullptr), nullptr);
    EXPECT_EQ(Load(doc, ""), 1);
    EXPECT_EQ(doc.LoadBuffer(nullptr, 3, 936), 0);
    EXPECT_NE(doc.GetRootElement(), nullptr);
}

TEST(XmlDoc, WritesLongTextsWholeAndCapsTheIndent) {
    TXmlDoc doc("r");
    const std::string big(5000, 'v');
    // The name and both values are far longer than usual, so a writer with a fixed line buffer
    // would cut them and the text would not load back the same.
    doc.SetAttribute(doc.GetRootElement(), std::string(3000, 'n').c_str(), big.c_str());
    doc.SetText(doc.AddNode(doc.GetRootElement(), "t", 2, 0), big.c_str());
    TXmlDoc back;
    ASSERT_EQ(Load(back, BodyText(doc)), 1);
    EXPECT_EQ(back.GetAttribute(back.GetRootElement(), std::string(3000, 'n').c_str()), big);
    EXPECT_EQ(back.GetPathText("//t"), big);

    TXmlDoc deep("r");
    tagXMLNODE* node = deep.GetRootElement();
    // The innermost element lies 300 levels below the root but is indented by 259 tabs, the most
    // the writer puts before a line. It is the one element without children, so "<d/>" finds it.
    for (int i = 0; i < 300; ++i) node = deep.AddNode(node, "d", 2, 0);
    const std::string text = BodyText(deep);
    EXPECT_NE(text.find(std::string(259, '\t') + "<d/>"), std::string::npos);
    EXPECT_EQ(text.find(std::string(260, '\t')), std::string::npos);
}

TEST(XmlDoc, TextWithALessThanSignIsNotSaved) {
    pavlet::test::TempFolder folder;
    TXmlDoc doc("r");
    // The writer does not escape texts, so one with a bare < could not be read back. The call that
    // merely asks for the size already refuses it, and SaveFile then fails too.
    doc.SetText(doc.AddNode(doc.GetRootElement(), "t", 2, 0), "a<b");
    int size = 0;
    EXPECT_EQ(doc.Serialize(nullptr, 0, &size, 936, 65001), 0);
    EXPECT_EQ(doc.SaveFile(folder.Path("x.xml").c_str(), nullptr, 936, 65001), 0);
    // A value may hold it: values are quoted.
    doc.SetText(doc.FindPath("//t"), "ab");
    doc.SetAttribute(doc.GetRootElement(), "v", "a<b");
    EXPECT_EQ(doc.SaveFile(folder.Path("x.xml").c_str(), nullptr, 936, 65001), 1);
}

TEST(XmlDoc, DeepNestingCostsNoStack) {
    const int depth = 100000;
    // The tags are built in two loops around a single x, so the reader, the writer and the copy
    // all meet 100000 open elements at once. One nested call per level would endanger the stack.
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<d>";
    text += "x";
    for (int i = 0; i < depth; ++i) text += "</d>";
    TXmlDoc doc;
    ASSERT_EQ(Load(doc, text), 1);
    const std::string written = BodyText(doc);
    TXmlDoc again;
    ASSERT_EQ(Load(again, written), 1);
    tagXMLNODE* node = again.GetRootElement();
    int levels = 1;
    // The walk goes down first children and stops at the text, which is a node too and must not be
    // counted as a level.
    while (again.FirstChild(node) && again.GetType(again.FirstChild(node)) != XMLNODE_TEXT) {
        node = again.FirstChild(node);
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_STREQ(again.GetText(node), "x");

    TXmlDoc copy("c");
    // The imported tree is hung below c and does not replace it, so the copy has one level more
    // than its source.
    ASSERT_EQ(copy.ImportNode(nullptr, &again, nullptr, TRUE), 1);
    // The dump starts from a null pointer and allocates its own buffer, which the caller must
    // release with free. Its length here is 6 for c, 6 for each of 99999 elements and 7 for the
    // last, 600007 in all.
    char* dump = nullptr;
    int capacity = 0, length = 0;
    copy.CanonicalDump(copy.GetRootElement(), &dump, &capacity, &length, TRUE);
    EXPECT_EQ(length, 6 + 6 * (depth - 1) + 7);  // <c:>, then <d:> per level, the last with its text
    std::free(dump);
}

}  // namespace
