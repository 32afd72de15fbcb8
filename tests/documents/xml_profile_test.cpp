/*
 * Drives TXmlProfile in both directions: the PX_ functions and the section methods write a
 * variable to an attribute while the profile stores, and fill the variable while it loads. A test
 * takes a section from the profile, passes values through it, then looks at the attributes of the
 * document underneath or reads them back. The profile's flags decide what becomes of a value that
 * equals its default. The later tests cover missing and created sections, enumerations, and the
 * reports that misuse leaves with MessageCatcher.
 */
#include <cstring>
#include <string>
#include <vector>

#include "documents/xml_test_support.h"
#include "pavlet/documents/xml/xmlprofile.h"
#include "support/fixtures.h"

namespace {

TEST(XmlProfile, StoringComparesWithTheDefault) {
    // Width equals its default of 100, so the flags alone decide its fate: bit 1 writes the
    // marker, also when bit 2 is set with it, bit 2 alone writes no attribute, and 0 writes the
    // number.
    const struct {
        int flags;
        const char* stored;  // null: no attribute
    } cases[] = {{1, "[default]"}, {2, nullptr}, {3, "[default]"}, {0, "100"}};
    for (const auto& c : cases) {
        TXmlProfile profile("Settings", 936, FALSE, c.flags);
        TXmlSection section = profile.GetSection("Window");
        int width = 100, height = 7;
        PX_Int(&section, "Width", width, 100);
        PX_Int(&section, "Height", height, 100);
        EXPECT_STREQ(section.GetDocument()->GetAttribute(section.GetNode(), "Width"), c.stored) << c.flags;
        // Height is 7 against a default of 100, so it is written as it is under each of the flags.
        EXPECT_STREQ(section.GetDocument()->GetAttribute(section.GetNode(), "Height"), "7");
    }
}

TEST(XmlProfile, LoadingFallsBackToTheDefaultsDocument) {
    TXmlDoc defaults("D");
    pavlet::test::Load(defaults, "<D><Settings><Window Width='640'/></Settings></D>");
    for (int flags : {0, 1}) {
        TXmlProfile profile("Settings", 936, TRUE, flags);
        const std::string text = "<Settings><Window Width='[default]' Left='3'/></Settings>";
        ASSERT_EQ(profile.LoadBuffer(text.data(), int(text.size()), 936), 1);
        TXmlSection section = profile.GetSection("Window");
        int width = -1;
        PX_Int(&section, "Width", width, 100);
        // With flag 1 the marker stands for the default, and without a defaults document that is
        // the 100 passed in the call.
        EXPECT_EQ(width, flags ? 100 : 0);  // "[default]" read as a number is 0
        // The defaults document now comes before the argument: flag 1 gives its 640, not 100.
        // Under flag 0 the marker is still plain text that reads as 0. The path finds the Settings
        // element although the case differs.
        profile.SetDefaults(&defaults, "settings");
        section = profile.GetSection("Window");
        PX_Int(&section, "Width", width, 100);
        EXPECT_EQ(width, flags ? 640 : 0);
        char buffer[32];
        // The result is 0 although the buffer is filled, so a caller can tell a default from a
        // stored text.
        EXPECT_EQ(section.ReadText("Missing", buffer, sizeof(buffer), "dflt"), 0);
        EXPECT_STREQ(buffer, "dflt");
        // A size of 2 is just enough for one character and its terminator.
        EXPECT_EQ(section.ReadText("Left", buffer, 2, nullptr), 1);
        EXPECT_STREQ(buffer, "3");
    }
}

TEST(XmlProfile, EveryValueTypeRoundTrips) {
    TXmlProfile store("P", 936, FALSE, 0);
    TXmlSection s = store.GetSection("V");
    // The values sit where a wrong type would show: negatives for the signed types, and numbers
    // above the signed maximum for BYTE, WORD, UINT and ULONG. 4000000000, for one, would come out
    // negative if it were written as a signed 32-bit number.
    char c = -5;
    BYTE b = 200;
    short sh = -300;
    WORD w = 60000;
    int i = -7;
    UINT u = 4000000000u;
    LONG l = -8;
    DWORD dw = 9;
    ULONG ul = 4000000001u;
    BOOL yes = TRUE;
    // 1.5 and 2.25 are exact in binary, so the plain equality checks below hold if the text keeps
    // all their digits.
    float f = 1.5f;
    double d = 2.25;
    time_t t = 1280325909;
    COLORREF color = 0x00336699;
    DWORD hotKey = 0x20000 | 'A';
    tagBINARY16 bin = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    RECT rect = {1, 2, 3, 4};
    POINT point = {5, 6};
    SIZE size = {7, 8};
    char text[16] = "words";
    PX_Char(&s, "c", c, 0), PX_Byte(&s, "b", b, 0), PX_Short(&s, "sh", sh, 0), PX_Word(&s, "w", w, 0);
    PX_Int(&s, "i", i, 0), PX_UInt(&s, "u", u, 0), PX_Long(&s, "l", l, 0), PX_DWord(&s, "dw", dw, 0);
    PX_ULong(&s, "ul", ul, 0), PX_Bool(&s, "yes", yes, FALSE), PX_Float(&s, "f", f, 0), PX_Double(&s, "d", d, 0);
    PX_Time(&s, "t", t, 0), PX_Color(&s, "color", color, 0), PX_HotKey(&s, "hot", hotKey, 0);
    PX_Binary(&s, "bin", bin, tagBINARY16{}), PX_Rect(&s, "rect", rect, RECT{}), PX_Point(&s, "point", point, POINT{});
    PX_Size(&s, "size", size, SIZE{}), PX_String(&s, "text", text, sizeof(text), nullptr);
    EXPECT_STREQ(store.GetDocument()->GetAttribute(s.GetNode(), "yes"), "YES");
    EXPECT_STREQ(store.GetDocument()->GetAttribute(s.GetNode(), "u"), "4000000000");

    // Loading works on the very document that store wrote, with no saving and parsing in between,
    // so store has to stay alive. The section written as V is found as v.
    TXmlProfile load(store.GetDocument(), TRUE, 0);
    TXmlSection r = load.GetSection("v");
    // The targets start at zero and the defaults passed below are zero too, so a value that was
    // not read back fails its comparison.
    char c2 = 0;
    BYTE b2 = 0;
    short sh2 = 0;
    WORD w2 = 0;
    int i2 = 0;
    UINT u2 = 0;
    LONG l2 = 0;
    DWORD dw2 = 0, hot2 = 0;
    ULONG ul2 = 0;
    BOOL yes2 = FALSE;
    float f2 = 0;
    double d2 = 0;
    time_t t2 = 0;
    COLORREF color2 = 0;
    tagBINARY16 bin2 = {};
    RECT rect2 = {};
    POINT point2 = {};
    SIZE size2 = {};
    char text2[16] = {};
    PX_Char(&r, "c", c2, 0), PX_Byte(&r, "b", b2, 0), PX_Short(&r, "sh", sh2, 0), PX_Word(&r, "w", w2, 0);
    PX_Int(&r, "i", i2, 0), PX_UInt(&r, "u", u2, 0), PX_Long(&r, "l", l2, 0), PX_DWord(&r, "dw", dw2, 0);
    PX_ULong(&r, "ul", ul2, 0), PX_Bool(&r, "yes", yes2, FALSE), PX_Float(&r, "f", f2, 0), PX_Double(&r, "d", d2, 0);
    PX_Time(&r, "t", t2, 0), PX_Color(&r, "color", color2, 0), PX_HotKey(&r, "hot", hot2, 0);
    PX_Binary(&r, "bin", bin2, tagBINARY16{}), PX_Rect(&r, "rect", rect2, RECT{});
    PX_Point(&r, "point", point2, POINT{}), PX_Size(&r, "size", size2, SIZE{});
    PX_String(&r, "text", text2, sizeof(text2), nullptr);
    EXPECT_EQ(c2, c);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(sh2, sh);
    EXPECT_EQ(w2, w);
    EXPECT_EQ(i2, i);
    EXPECT_EQ(u2, u);
    EXPECT_EQ(l2, l);
    EXPECT_EQ(dw2, dw);
    EXPECT_EQ(ul2, ul);
    EXPECT_EQ(yes2, yes);
    EXPECT_EQ(f2, f);
    EXPECT_EQ(d2, d);
    EXPECT_EQ(t2, t);
    EXPECT_EQ(color2, color);
    EXPECT_EQ(hot2, hotKey);
    EXPECT_EQ(std::memcmp(&bin2, &bin, 16), 0);
    // RECT is four LONG members without padding, so comparing the bytes compares the members.
    EXPECT_EQ(std::memcmp(&rect2, &rect, sizeof(RECT)), 0);
    EXPECT_EQ(point2.x, 5);
    EXPECT_EQ(size2.cy, 8);
    EXPECT_STREQ(text2, "words");
}

TEST(XmlProfile, BooleansIndexedNestedAndChildValues) {
    TXmlProfile profile("P", 936, FALSE, 0);
    TXmlSection s = profile.GetSection("S");
    s.WriteText("a", "true"), s.WriteText("b", "on");
    s.WriteIndexedInt(3, 33);
    s.WriteNestedValInt("child", "grand", 5);
    // A null attribute name writes to Val, the name that the read below asks for.
    s.WriteChildString("kid", nullptr, "x");
    // The direction belongs to the profile, so the section taken while storing now reads.
    profile.SetLoading(TRUE);
    BOOL a = 0, b = 1;
    int indexed = 0, nested = 0;
    char kid[8] = {};
    EXPECT_EQ(s.ReadBool("a", a, FALSE), 1);
    // A text that is present but not taken as true gives 0, not the default: b starts as 1 and its
    // default is TRUE, yet "on" turns it into 0.
    s.ReadBool("b", b, TRUE);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(s.ReadIndexedInt(3, indexed, 0), 1);
    EXPECT_STREQ(profile.GetDocument()->GetAttribute(s.GetNode(), "F3"), "33");
    EXPECT_EQ(s.ReadNestedValInt("child", "grand", nested, 0), 1);
    EXPECT_EQ(nested, 5);
    EXPECT_EQ(s.ReadChildString("kid", "Val", kid, sizeof(kid), nullptr), 1);
    EXPECT_STREQ(kid, "x");
    EXPECT_EQ(indexed, 33);
}

TEST(XmlProfile, SectionsWhileLoadingAndEnumerations) {
    TXmlProfile profile("P", 936, TRUE, 0);
    // While loading, a missing section is not made unless the caller asks for it with
    // XMLSECTION_CREATE.
    EXPECT_FALSE(profile.GetSection("A").IsValid());
    EXPECT_TRUE(profile.GetSection("A", XMLSECTION_CREATE).IsValid());
    // The flag makes the missing steps B and C as well as finding A.
    EXPECT_TRUE(profile.GetSectionByPath("A/B/C", XMLSECTION_CREATE).IsValid());
    EXPECT_TRUE(profile.GetSectionByPath("A/B/C").IsValid());
    // An invalid section can be asked for a subsection and gives another invalid one, so a chain
    // needs one check at its end.
    EXPECT_FALSE(profile.GetSection("A").GetSubSection("missing").GetSubSection("deeper").IsValid());

    TXmlDoc* doc = profile.GetDocument();
    for (const char* name : {"ITEM", "ITEMS", "XITEM", "item"}) doc->AddNode(doc->GetRootElement(), name, 1, 8);
    TXmlSectionEnum pattern = profile.Enumerate("IT*", -1);
    EXPECT_EQ(pattern.GetCount(), 2);
    std::vector<std::string> names;
    TXmlSection section;
    // GetNext fills the section and moves the position on, which is null after the last match;
    // hence the loop has no step of its own.
    for (POSITION at = pattern.GetFirst(); at != nullptr;) {
        pattern.GetNext(section, at);
        names.emplace_back(section.GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ITEM", "ITEMS"}));

    profile.SetLoading(FALSE);
    // While storing, the count is a request: whatever matched before, the document is left with
    // three item elements without attributes, ready to be filled. The loop below counts them in
    // the document itself.
    EXPECT_EQ(profile.Enumerate("item", 3).GetCount(), 3);
    int items = 0;
    for (tagXMLNODE* node = doc->FirstChild(doc->GetRootElement()); node; node = doc->NextSibling(node))
        if (pavlet::XmlNameEqual(doc->GetName(node), "item")) {
            ++items;
            EXPECT_EQ(doc->FirstAttribute(node), nullptr);
        }
    EXPECT_EQ(items, 3);
}

TEST(XmlProfile, MisuseIsReported) {
    pavlet::test::MessageCatcher catcher;
    TXmlDoc doc;
    // A default document comes with a root, so it must be emptied before a profile can miss one.
    doc.DeleteNode(TXmlTree::AllNodes());
    TXmlProfile profile(&doc, FALSE, 0);
    EXPECT_FALSE(profile.GetSection("A").IsValid());
    // A section that no profile gave out reports the missing profile and answers as if loading.
    TXmlSection orphan;
    EXPECT_EQ(orphan.IsLoading(), TRUE);
    // With a root again, the next profile adds no report of its own, and the pattern used while
    // storing is the one misuse left.
    doc.AddNode(nullptr, "R", 2, 0);
    TXmlProfile storing(&doc, FALSE, 0);
    storing.Enumerate("I*", 1);
    // The whole list is compared, so the order counts and a misuse reported twice would fail too.
    EXPECT_EQ(catcher.Verifies(),
              (std::vector<std::string>{"m_hRoot!=NULL", "m_pPX!=NULL", "m_pPX->IsLoading()||!m_bLikeCompare"}));
}

}  // namespace
