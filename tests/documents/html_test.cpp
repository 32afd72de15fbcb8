/*
 * Feeds small HTML pages to CHtmlElemTree and compares the item tree that comes out, flattened to
 * strings, with the one expected. Items flattens a tree and Render wraps it around one load, so
 * most parser cases are just a page and its expected lines. The later tests carry the tree
 * further: looking up cells, converting tables to CFreeTable, trimming and copying into other
 * trees, and exchanging items with an XML section. Exchange takes its direction from the profile:
 * it writes at first and reads once SetLoading(TRUE) has been called, so the order of those calls
 * matters.
 */
#include <string>
#include <vector>

#include "pavlet/documents/html/html_elem_tree.h"
#include "pavlet/documents/xml/xmlprofile.h"
#include "pavlet/platform/encoding.h"
#include "support/fixtures.h"

namespace {

// Each item as "kind|text", in pre-order, with its depth in leading dots.
std::vector<std::string> Items(CHtmlElemTree& tree) {
    // The depth is found by climbing from the item to the top, so "..1|x" is an item of kind 1
    // with two ancestors. The climb makes the cost grow with depth, which suits the shallow pages
    // used here.
    std::vector<std::string> items;
    for (HTITEM item = tree.GetChildItem(TVI_ROOT); item; item = tree.GetNextItem(item, TTree::kNextVisible)) {
        int depth = 0;
        for (HTITEM up = tree.GetParentItem(item); up; up = tree.GetParentItem(up)) ++depth;
        items.push_back(std::string(size_t(depth), '.') + std::to_string(tree.GetElem(item)->nKind) + "|" +
                        tree.GetItemText(item));
    }
    return items;
}

// A page with syntax errors must still load with 1, since its errors become items. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<std::string> Render(const std::string& page) {
    CHtmlElemTree tree;
    EXPECT_EQ(tree.LoadFromBufferAndParser(page.c_str()), 1);
    return Items(tree);
}

using Lines = std::vector<std::string>;

TEST(HtmlParser, TextsAndEntities) {
    EXPECT_EQ(Render("a &lt;b&gt; c"), Lines{"1|a <b> c"});
    // What &amp; yields is decoded once more, so &amp;quot; ends as a quote, while &reg; and
    // &nbsp; leave nothing behind.
    EXPECT_EQ(Render("&#60;&#62;&#64;&amp;quot;&copy;&reg;&nbsp;x"), Lines{"1|<>@\"(c)x"});
    // Blank text between tags makes no item, and <p> and </p> become two tag items side by side
    // instead of a parent and its end.
    EXPECT_EQ(Render("<p>  \r\n </p>"), Lines({"2|TAG:p PARAM:", "2|TAG:p PARAM:"}));
    // The full-width space is removed; the same bytes straddling two characters are not.
    EXPECT_EQ(Render(std::string("x\xA1\xA1y")), Lines{"1|xy"});
    EXPECT_EQ(Render(std::string("\xB0\xA1\xA1\xB0")), Lines{std::string("1|\xB0\xA1\xA1\xB0")});
}

// The kinds tell how an element ended: 5 was closed by its own end tag, 6 by the end tag of an
// element around it, and 4 was still open when the page ended. Kind 7 is an end tag that closed
// nothing; it hangs below whatever element is open at that point.
TEST(HtmlParser, NestingAndClosing) {
    EXPECT_EQ(Render("<HTML><BODY><TABLE><TR><TD>x</TD></TR></TABLE></BODY></HTML>"),
              Lines({"5|TOKEN:HTML PARAM:", ".5|TOKEN:BODY PARAM:", "..5|TOKEN:TABLE PARAM:", "...5|TOKEN:TR PARAM:",
                     "....5|TOKEN:TD PARAM:", ".....1|x"}));
    EXPECT_EQ(Render("<TABLE><TR><TD>x</TABLE>"),
              Lines({"5|TOKEN:TABLE PARAM:", ".6|TOKEN:TR PARAM:", "..6|TOKEN:TD PARAM:", "...1|x"}));
    EXPECT_EQ(Render("<TD>x</TR>"), Lines({"4|TOKEN:TD PARAM:", ".1|x", ".7|SKIP /TOKEN:TR PARAM:"}));
    EXPECT_EQ(Render("<tr><td>a</td></tr></td>"),
              Lines({"5|TOKEN:tr PARAM:", ".5|TOKEN:td PARAM:", "..1|a", "7|SKIP /TOKEN:td PARAM:"}));
    // End tags that close nothing, below open elements of lower and of higher level, then ones that close through.
    EXPECT_EQ(Render("<table><b><i>y</td></table x></i>"),
              Lines({"5|TOKEN:table PARAM:", ".6|TOKEN:b PARAM:", "..6|TOKEN:i PARAM:", "...1|y",
                     "...7|SKIP /TOKEN:td PARAM:", "7|SKIP /TOKEN:i PARAM:"}));
    // An open td exists here, but </td> cannot close through the tr inside it, so both are skipped
    // below b. </tr> does close through b, which gets kind 6, and w then lands directly under td.
    EXPECT_EQ(Render("<td><tr><b>z</td></td></tr>w</td>"),
              Lines({"5|TOKEN:td PARAM:", ".5|TOKEN:tr PARAM:", "..6|TOKEN:b PARAM:", "...1|z",
                     "...7|SKIP /TOKEN:td PARAM:", "...7|SKIP /TOKEN:td PARAM:", ".1|w"}));
    EXPECT_EQ(Render("<b><i>x</table></i>y</b></html>"),
              Lines({"5|TOKEN:b PARAM:", ".5|TOKEN:i PARAM:", "..1|x", "..7|SKIP /TOKEN:table PARAM:", ".1|y",
                     "7|SKIP /TOKEN:html PARAM:"}));
}

TEST(HtmlParser, ErrorsCommentsAndRawBlocks) {
    const std::string error = std::string("0|") + PAV_TEXT("语法错误");
    // A slash needs a blank before it: <br/> is an error, while <br /> is a tag whose parameter is
    // the slash.
    EXPECT_EQ(Render("<br/><br /><blah x=1><>"), Lines({error, "2|TAG:br PARAM:/", error, error}));
    // An end tag inside a closed pair of quotes does not count, so this block runs on to the
    // second </SCRIPT>.
    EXPECT_EQ(Render("<SCRIPT>if (a<b) x='</SCRIPT>';</SCRIPT>z"),
              Lines({"3|BLOCK:SCRIPT PARAM:<SCRIPT>if (a<b) x='</SCRIPT>';</SCRIPT>", "1|z"}));
    EXPECT_EQ(Render("<style>a</ style >b"), Lines({"3|BLOCK:style PARAM:<style>a</ style >", "1|b"}));
    // A block without an end tag becomes a single error item, which takes its text along.
    EXPECT_EQ(Render("<SCRIPT>never closed"), Lines{error});
    // A quote or a comment that does not close ends no block: the block still ends at its end tag.
    EXPECT_EQ(Render("<script>// don't\r\nx=1;</script><td>a</td>"),
              Lines({"3|BLOCK:script PARAM:<script>// don't\r\nx=1;</script>", "5|TOKEN:td PARAM:", ".1|a"}));
    EXPECT_EQ(Render("<style>p { x: \"y }</style>b<script>'</script>'</script>"),
              Lines({"3|BLOCK:style PARAM:<style>p { x: \"y }</style>", "1|b",
                     "3|BLOCK:script PARAM:<script>'</script>'</script>"}));
    EXPECT_EQ(Render("<script><!-- open</script>c"), Lines({"3|BLOCK:script PARAM:<script><!-- open</script>", "1|c"}));
    EXPECT_EQ(Render("<!-- a > b -->x"), Lines({"2|TAG:!-- PARAM:<!-- a > b -->", "1|x"}));
    // A quoted > does not end the tag, and the tag cut off at the end of the page leaves no item.
    EXPECT_EQ(Render("one<b title='>'>two<i"), Lines({"1|one", "4|TOKEN:b PARAM:title='>'", ".1|two"}));

    CHtmlElemTree tree;
    tree.LoadFromBufferAndParser("<blah x=1>");
    EXPECT_EQ(tree.GetElem(tree.GetChildItem(TVI_ROOT))->nError, -2);
    EXPECT_EQ(tree.GetElem(tree.GetChildItem(TVI_ROOT))->nTagIndex, -1);
    // A parser that has loaded no page fails to render, yet it still empties the tree, which held
    // the error item until now.
    CHtmlParser parser;
    EXPECT_EQ(parser.RenderParser(&tree), 0);
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(parser.LoadFromBuffer(""), 0);
}

// A page read from a file may hold zero bytes: each text, tag and block ends at the first one it holds.
TEST(HtmlParser, ZeroBytesEndWhatHoldsThem) {
    pavlet::test::TempFolder folder;
    // The length has to be given: without it the string would end at its first zero byte, right
    // after x. The 36 bytes include all three zeros. The page goes through a file because the
    // buffer call takes a plain C string and would stop there too.
    const std::string page("x\0y<td a\0b>z </td><style>s\0t</style>", 36);
    CHtmlElemTree tree;
    ASSERT_EQ(tree.LoadFromFileAndParser(folder.Write("zero.html", page).c_str()), 1);
    EXPECT_EQ(Items(tree), Lines({"1|x", "5|TOKEN:td PARAM:a", ".1|z", "3|BLOCK:style PARAM:<style>s"}));
    EXPECT_STREQ(tree.GetElem(tree.GetChildItem(TVI_ROOT))->pszParam, "");
}

TEST(HtmlParser, TokenOptions) {
    CHtmlTokenOption options;
    // Names without a value are dropped, so b is not counted, while d= is kept with an empty
    // value.
    options.AddOptions("a=1 b c='x y' d=");
    ASSERT_EQ(options.GetOptionCount(), 3);
    EXPECT_STREQ(options.GetOption("A"), "1");
    EXPECT_STREQ(options.GetOption("c"), "x y");
    EXPECT_STREQ(options.GetOption("d"), "");
    EXPECT_EQ(options.FindOption("b"), -1);
    options.ResetOptions();
    options.AddOptions("href = \"a b\" nowrap");
    EXPECT_EQ(options.GetOptionCount(), 1);
    EXPECT_STREQ(options.GetOptionValue(0), "a b");
    EXPECT_EQ(options.GetOptionName(1), nullptr);
    // AddParam makes one option from a pair of parameters: the value of name becomes the option's
    // name and value its value. Without a name it adds nothing and returns 0.
    EXPECT_EQ(options.AddParam("name=speed value=fast"), 1);
    EXPECT_STREQ(options.GetOption("speed"), "fast");
    EXPECT_EQ(options.AddParam("value=x"), 0);
    // href and speed are there already, so the 40 new names bring the count to 42. Cutting down to
    // 10 keeps the first ones, href, speed and n0 to n7, which puts n7 at index 9.
    for (int i = 0; i < 40; ++i) options.SetOption(("n" + std::to_string(i)).c_str(), "v");
    EXPECT_EQ(options.ReallocOptions(10), 42);
    EXPECT_EQ(options.GetOptionCount(), 10);
    // What shrinking dropped is gone, what it kept is found by its name in any case, and names stay unique.
    EXPECT_EQ(options.FindOption("N7"), 9);
    EXPECT_EQ(options.FindOption("n8"), -1);
    // The list grows again after the cut: n8 returns as a new entry at index 10, whereas HREF
    // below overwrites entry 0 and leaves the count at 11.
    EXPECT_EQ(options.SetOption("n8", "w"), 1);
    EXPECT_EQ(options.FindOption("N8"), 10);
    options.SetOption("HREF", "z");
    EXPECT_EQ(options.GetOptionCount(), 11);
    EXPECT_STREQ(options.GetOptionValue(0), "z");
    EXPECT_EQ(options.FindOption(nullptr), -1);
    options.ResetOptions();
    EXPECT_EQ(options.FindOption("href"), -1);
    // Names that differ only in case are one option, and the later value wins.
    options.AddOptions("x=1 X=2 y=3");
    EXPECT_EQ(options.GetOptionCount(), 2);
    EXPECT_STREQ(options.GetOption("x"), "2");
}

TEST(HtmlElemTree, TablesCellsAndSearch) {
    CHtmlElemTree tree;
    tree.LoadFromBufferAndParser(
        "<html><body><table><tr><td>a<b>x</b>b</td><td rowspan=3 colspan=0>c</td><th>h</th><td><blah>z</td></tr>"
        "</table></body></html>");
    EXPECT_EQ(tree.IsHtmlFullOK(), 1);
    const HTITEM table = tree.FindElem(HTMLTAG_TABLE, nullptr, nullptr, 0);
    ASSERT_NE(table, 0u);
    EXPECT_EQ(tree.GetHtmlRowCount(table), 1);
    // Only TD cells count as columns: the TH between them is passed over, so cell 2 is the one
    // that holds <blah>.
    EXPECT_EQ(tree.GetHtmlColCount(table, 0), 3);
    EXPECT_EQ(tree.GetHtmlColCount(table, 1), 0);
    char text[16];
    // The text is joined from the cell's direct children, which leaves out the x inside <b>.
    EXPECT_STREQ(tree.GetHtmlCellText(table, 0, 0, text, sizeof(text)), "ab");
    // An error item counts by its name.
    EXPECT_STREQ(tree.GetHtmlCellText(table, 0, 2, text, sizeof(text)), "blahz");
    EXPECT_EQ(tree.GetHtmlCellText(table, 0, 3, text, sizeof(text)), nullptr);
    EXPECT_STREQ(tree.GetHtmlCellParam(table, 0, 1), "rowspan=3 colspan=0");
    EXPECT_EQ(tree.GetHtmlCellId(table, 2, 0), 0u);
    // Name and parameters are matched without regard to case.
    EXPECT_EQ(tree.FindElem(HTMLTAG_TD, "TD", "rowspan=3 COLSPAN=0", 0), tree.GetHtmlCellId(table, 0, 1));
    // The search begins after the item given. That item is the last TD, so nothing is found.
    EXPECT_EQ(tree.FindElem(HTMLTAG_TD, nullptr, nullptr, tree.GetHtmlCellId(table, 0, 2)), 0u);

    CFreeTable free;
    tree.ConvertToFreeTable(&free, table);
    EXPECT_EQ(free.GetColCount(), 3);
    EXPECT_EQ(free.GetCell(0, 1)->nRow, 3);
    // A colspan of 0 is raised to 1, since a cell covers at least its own column.
    EXPECT_EQ(free.GetCell(0, 1)->nCol, 1);

    // The page above passed in spite of its unknown tag; this one fails because <html> is never
    // closed.
    CHtmlElemTree open;
    open.LoadFromBufferAndParser("<html><body>x</body>");
    EXPECT_EQ(open.IsHtmlFullOK(), 0);
}

TEST(HtmlElemTree, ConvertsOnlyTablesThatAreLargeEnough) {
    CHtmlElemTree tree;
    // Three tables: one row of five cells, three rows of three inside a TBODY, and a single cell
    // nested in the second table's first cell. With a minimum of 2 by 2 the first fails on its
    // rows, however many columns it has.
    tree.LoadFromBufferAndParser(
        "<table><tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td></tr></table>"
        "<table><tbody><tr><td>a<table><tr><td>in</td></tr></table></td><td>b</td><td>c</td></tr><tr><td>d</td>"
        "<td>e</td><td>f</td></tr><tr><td>g</td><td>h</td><td>i</td></tr></tbody></table>");
    CFreeTableList list;
    tree.ConvertToFreeTables(2, 2, 0, &list);
    // Rows are direct children only: the table's TBODY hides them until TrimTree takes it out.
    EXPECT_EQ(list.m_lstTables.GetCount(), 0);
    CHtmlElemTree trimmed;
    tree.TrimTree(&trimmed);
    trimmed.ConvertToFreeTables(2, 2, 0, &list);
    ASSERT_EQ(list.m_lstTables.GetCount(), 1);
    auto* table = static_cast<CFreeTable*>(list.m_lstTables.GetHead());
    EXPECT_EQ(table->GetRowCount(), 3);
    EXPECT_STREQ(table->GetCellText(2, 2), "i");
    // The list is added to, not cleared: the table from the last call stays, and the 1 by 5, the 3
    // by 3 and the nested 1 by 1 join it.
    trimmed.ConvertToFreeTables(1, 1, 1, &list);
    EXPECT_EQ(list.m_lstTables.GetCount(), 4);
}

TEST(HtmlElemTree, CopiesAndTrims) {
    CHtmlElemTree tree;
    tree.LoadFromBufferAndParser(
        "<html><head><title>t</title></head><body><p>para<font>loose</font><table><tr><td><font>in</font></td>"
        "</tr></table><script>x</script></body></html>");
    CHtmlElemTree trimmed;
    tree.TrimTree(&trimmed);
    // Trimming keeps texts and the table structure. What stood in p, font or body moves up to the
    // nearest item kept, while the title and the script go together with their contents.
    EXPECT_EQ(Items(trimmed), Lines({"1|para", "1|loose",
                                     "5|TOKEN:table PARAM:", ".5|TOKEN:tr PARAM:", "..5|TOKEN:td PARAM:", "...1|in"}));

    const HTITEM td = trimmed.FindElem(HTMLTAG_TD, nullptr, nullptr, 0);
    // Source and target are the same tree, so the branch has to be copied before the old items are
    // deleted. The given item comes along and becomes the new top.
    trimmed.CpyTree(&trimmed, td, TRUE);
    EXPECT_EQ(Items(trimmed), Lines({"5|TOKEN:td PARAM:", ".1|in"}));
    // Without a target the call leaves the tree as it is.
    trimmed.CpyTree(nullptr, TVI_ROOT, FALSE);
    EXPECT_EQ(trimmed.GetCount(), 2);

    CHtmlElemTree mid;
    // The result is what lies between the first TR and the next text after it, without either end.
    // The texts before the TR do not count.
    tree.MidTree(&mid, HTMLTAG_TR, "", HTMLTAG_TEXT, "");
    EXPECT_EQ(Items(mid), Lines({"5|TOKEN:td PARAM:", ".5|TOKEN:font PARAM:"}));
}

TEST(HtmlElemTree, DeepPagesCostNoStack) {
    // The elements are never closed, so each lies inside the one before. A method that called
    // itself once per level could run out of stack here; loading, copying, trimming, exchanging
    // and deleting all have to cope.
    std::string page;
    for (int i = 0; i < 100000; ++i) page += "<div>";
    page += "x";
    CHtmlElemTree tree;
    ASSERT_EQ(tree.LoadFromBufferAndParser(page.c_str()), 1);
    EXPECT_EQ(tree.GetCount(), 100001);
    CHtmlElemTree copy;
    tree.CpyTree(&copy, TVI_ROOT, FALSE);
    EXPECT_EQ(copy.GetCount(), 100001);
    tree.TrimTree(&copy);
    // Each div is trimmed away, which leaves the text alone at the top.
    EXPECT_EQ(copy.GetCount(), 1);
    TXmlProfile profile("R", 936, FALSE, 0);
    TXmlSection section = profile.GetSection("Page");
    ASSERT_EQ(tree.Exchange(TVI_ROOT, &section), 1);
    // From here the same section is read instead of written. The copy's single item is replaced by
    // the stored ones, so the count is 100001 and not one more.
    profile.SetLoading(TRUE);
    ASSERT_EQ(copy.Exchange(TVI_ROOT, &section), 1);
    EXPECT_EQ(copy.GetCount(), 100001);
    tree.DeleteItem(tree.GetChildItem(TVI_ROOT));
    EXPECT_EQ(tree.GetCount(), 0);
}

}  // namespace

namespace {

TEST(HtmlElemTree, ExchangesItemsButNotRecords) {
    CHtmlElemTree tree;
    tree.LoadFromBufferAndParser("<b>x</b><i>");
    TXmlProfile profile("R", 936, FALSE, 0);
    TXmlSection section = profile.GetSection("Page");
    EXPECT_EQ(tree.Exchange(TVI_ROOT, &section), 1);
    EXPECT_STREQ(profile.GetDocument()->GetPathAttribute("//Page/ITEM/ITEM", "TEXT"), "x");
    // An item's record is not stored; a fixed word stands in its place.
    EXPECT_STREQ(profile.GetDocument()->GetPathAttribute("//Page/ITEM/ITEM", "VALUE"), "NotSupport");
    profile.SetLoading(TRUE);
    CHtmlElemTree back;
    back.Exchange(TVI_ROOT, &section);
    ASSERT_EQ(back.GetCount(), 3);
    const HTITEM first = back.GetChildItem(TVI_ROOT);
    EXPECT_STREQ(back.GetItemText(first), "TOKEN:b PARAM:");
    // Only the texts come back. A kind of 0 is also what error items carry, so after loading the
    // kind says nothing about the item.
    EXPECT_EQ(back.GetElem(first)->nKind, 0);
    EXPECT_EQ(back.GetElem(first)->pszName, nullptr);
}

}  // namespace
