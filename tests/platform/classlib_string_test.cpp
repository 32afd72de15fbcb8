// CString, its arrays and its list.

#include <cstring>

#include "pavlet/platform/classlib.h"
#include "pavlet/platform/encoding.h"
#include "support/fixtures.h"

namespace {

// The second escape ends at "]", which is no hex digit, so the bytes are 81 5D 5D 78.
const char kTrailBracket[] = "\x81\x5D]x";  // a character whose trail byte is "]", then "]x"

TEST(CStringTest, EditsAndSearches) {
    CString text("  Hello, World  ");
    // Trimming changes the string it is called on, so each call gets a copy and text keeps its
    // spaces. The offsets below count them: "H" is at 2, the comma at 7 and "W" at 9.
    EXPECT_EQ(CString(text).Trim(), "Hello, World");
    EXPECT_EQ(CString(text).TrimLeft(), "Hello, World  ");
    EXPECT_EQ(CString(text).TrimRight(), "  Hello, World");
    EXPECT_EQ(CString("xxabcxx").Trim('x'), "abc");
    EXPECT_EQ(text.Mid(2, 5), "Hello");
    EXPECT_EQ(text.Mid(100), "");
    EXPECT_EQ(text.Left(3), "  H");
    EXPECT_EQ(text.Right(4), "ld  ");
    EXPECT_EQ(text.Find("World"), 9);
    // The search starts at 7 and so passes over the "o" at 6.
    EXPECT_EQ(text.Find('o', 7), 10);
    EXPECT_EQ(text.Find("absent"), -1);
    EXPECT_EQ(text.ReverseFind('o'), 10);
    EXPECT_EQ(text.FindOneOf(",W"), 7);

    CString replaced("a-b-c");
    // The result counts matches, and inserted text is not searched again; otherwise "-" to "--"
    // would never end.
    EXPECT_EQ(replaced.Replace("-", "--"), 2);
    EXPECT_EQ(replaced, "a--b--c");
    EXPECT_EQ(replaced.Remove('-'), 4);
    EXPECT_EQ(replaced, "abc");
    replaced.Insert(1, "XY");
    // The insertion gave "aXYbc"; taking two characters from the front leaves "Ybc".
    replaced.Delete(0, 2);
    EXPECT_EQ(replaced, "Ybc");
    EXPECT_EQ(CString("MiXeD").MakeLower(), "mixed");
    EXPECT_EQ(CString("MiXeD").MakeUpper(), "MIXED");
    EXPECT_EQ(CString("abc").CompareNoCase("ABD"), -1);
    EXPECT_TRUE(CString("abc") < CString("abd"));
}

TEST(CStringTest, DoubleByteCharactersStayWhole) {
    CString text(kTrailBracket);
    EXPECT_EQ(text.Find(']'), 2);  // not 1: that byte ends the first character
    EXPECT_EQ(text.Find("]x"), 2);
    EXPECT_EQ(text.Replace("]", "]]"), 1);
    EXPECT_EQ(text, "\x81\x5D]]x");

    // The trail byte 0x41 is an "A"; lower-casing must not turn the character into another.
    CString upper(
        "\xB0\x41"
        "A");
    // The literal is in two pieces because "A" is a hex digit and would lengthen the escape before
    // it.
    upper.MakeLower();
    EXPECT_EQ(upper,
              "\xB0\x41"
              "a");
    // The first 0x20 is a trail byte, the second a real space. Trimming byte by byte from the end
    // would take both and leave a lone lead byte.
    EXPECT_EQ(CString("\xB0\x20 ").TrimRight(), "\xB0\x20");
}

TEST(CStringTest, FormatsAndBuffers) {
    CString text;
    // Both numbers lie outside the signed 32-bit range, so a conversion of the wrong width or sign
    // would show.
    text.Format("%s=%I64d;%lu", "n", -9000000000LL, static_cast<DWORD>(4000000000u));
    EXPECT_EQ(text, "n=-9000000000;4000000000");
    text.AppendFormat("[%03d]", 7);
    EXPECT_EQ(text, "n=-9000000000;4000000000[007]");

    CString buffer;
    char* raw = buffer.GetBuffer(16);
    std::strcpy(raw, "written");
    // Without a length, ReleaseBuffer looks for the terminator that strcpy wrote. With one, as
    // below, it cuts the text there.
    buffer.ReleaseBuffer();
    EXPECT_EQ(buffer.GetLength(), 7);
    raw = buffer.GetBuffer(0);
    buffer.ReleaseBuffer(3);
    EXPECT_EQ(buffer, "wri");

    const CString chinese(PAV_TEXT("中文"));
    BSTR wide = chinese.AllocSysString();
    // Four bytes in the ANSI page become two UTF-16 units. The BSTR belongs to the caller, who
    // frees it.
    EXPECT_EQ(SysStringLen(wide), 2u);
    EXPECT_EQ(CString(wide), chinese);
    SysFreeString(wide);
}

TEST(CStringListTest, PositionsWalkAndSurviveRemovals) {
    CStringList list;
    list.AddTail("b");
    list.AddHead("a");
    POSITION c = list.AddTail("c");
    // Position c stays usable while its neighbours change: the list goes from a, b, c to a, b, b2,
    // c and then loses b.
    list.InsertBefore(c, "b2");
    list.RemoveAt(list.Find("b"));
    std::vector<std::string> seen;
    // GetNext returns the element at the position and moves the position on; it is null after the
    // tail, which ends the loop.
    for (POSITION at = list.GetHeadPosition(); at;) seen.push_back(list.GetNext(at).GetString());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b2", "c"}));
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), "c");
    EXPECT_EQ(list.RemoveHead(), "a");
    EXPECT_EQ(list.GetCount(), 2);

    CStringArray array;
    array.Add("one");
    // Growing from one element to index 3 fills 1 and 2 with empty strings.
    array.SetAtGrow(3, "four");
    EXPECT_EQ(array.GetSize(), 4);
    EXPECT_EQ(array[1], "");
    array.RemoveAt(0, 2);
    EXPECT_EQ(array.GetAt(1), "four");

    CByteArray bytes;
    bytes.SetSize(3);
    bytes[2] = 9;
    // Inserting at the front moves the 9 from index 2 to 3.
    bytes.InsertAt(0, 7);
    EXPECT_EQ(bytes.GetSize(), 4);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[3], 9);
}

TEST(CExceptionTest, DeletesOnlyWhenAutomatic) {
    CException* thrown = new CException();
    char text[8] = "x";
    // The base class has no message to give: it returns false and still empties the buffer.
    EXPECT_FALSE(thrown->GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(thrown->IsKindOf(&CObject::classCObject));
    thrown->Delete();  // freed: the sanitizer reports a leak otherwise

    CException kept(FALSE);
    kept.Delete();  // a stack object that Delete must leave alone
}

}  // namespace
