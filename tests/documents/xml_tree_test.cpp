/*
 * Checks the node tree by itself, mostly through TXmlTree and in places through a TXmlDoc loaded
 * from text. A null parent stands for the top level, where one root element is kept: adding an
 * element there renames it, and deleting it brings it back empty. Only after AllNodes is deleted
 * does a test find the top level bare. The tests build small trees, then compare node pointers to
 * tell a found node from a new one, and names in order to check the links.
 */
#include <cstring>
#include <string>
#include <vector>

#include "documents/xml_test_support.h"
#include "support/fixtures.h"

namespace {

// Lists the top level in order, instructions such as xml included, so a test sees at once whether
// a second element got in.
std::vector<std::string> TopNames(TXmlTree& tree) {
    std::vector<std::string> names;
    for (tagXMLNODE* node = tree.FirstChild(nullptr); node != nullptr; node = tree.NextSibling(node))
        names.emplace_back(tree.GetName(node));
    return names;
}

TEST(XmlTree, KeepsOneRootElementThatTakesTheLatestName) {
    // Without a name the root is called ROOT.
    TXmlTree tree(nullptr);
    tagXMLNODE* root = tree.FirstChild(nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(tree.GetName(root), "ROOT");
    EXPECT_EQ(tree.GetType(root), XMLNODE_ELEMENT);
    EXPECT_EQ(tree.FirstChild(root), nullptr);

    EXPECT_EQ(tree.AddNode(nullptr, "Config", 2, 0), root);
    EXPECT_EQ(tree.FindChild(nullptr, "config"), root);
    // Even XMLADD_NEW makes no second element at the top level: the root is renamed and its
    // pointer stays valid.
    EXPECT_EQ(tree.AddNode(nullptr, "Other", 2, XMLADD_NEW), root);
    EXPECT_STREQ(tree.GetName(root), "Other");
    EXPECT_EQ(TopNames(tree), std::vector<std::string>{"Other"});
}

// A root name over 255 characters is cut once: the root takes the cut name, stays the one top-level element, and
// is found by the cut name, whether the tree, the reader or a fresh tree made it.
TEST(XmlTree, LongRootNamesAreCutOnce) {
    const std::string name(300, 'n'), cut(255, 'n');
    TXmlTree tree(nullptr);
    tagXMLNODE* root = tree.FirstChild(nullptr);
    EXPECT_EQ(tree.AddNode(nullptr, name.c_str(), 2, 0), root);
    // The second call passes 300 characters while the root holds 255, so the name must be cut
    // before it is compared.
    EXPECT_EQ(tree.AddNode(nullptr, name.c_str(), 2, 0), root);
    EXPECT_EQ(TopNames(tree), std::vector<std::string>{cut});
    EXPECT_EQ(tree.FindChild(nullptr, cut.c_str()), root);
    tree.DeleteNode(TXmlTree::AllNodes());
    EXPECT_STREQ(tree.GetName(tree.AddNode(nullptr, name.c_str(), 2, 0)), cut.c_str());

    TXmlDoc doc;
    ASSERT_EQ(pavlet::test::Load(doc, "<" + name + " a='1'/>"), 1);
    EXPECT_EQ(TopNames(doc), std::vector<std::string>{cut});
    EXPECT_EQ(doc.FindPath("//"), doc.GetRootElement());
    // Its end tag closes it, and so does a file that it was saved into.
    ASSERT_EQ(pavlet::test::Load(doc, "<" + name + "><" + name + "/></" + name + ">"), 1);
    EXPECT_EQ(TopNames(doc), std::vector<std::string>{cut});
    // The inner element was opened with 300 characters, and an end tag of 255 does not close it,
    // so the load fails.
    EXPECT_EQ(pavlet::test::Load(doc, "<" + name + "><" + name + "></" + cut + "></" + name + ">"), 0);
    // The child makes the root come out with an end tag, so the saved text has the cut name at
    // both ends.
    doc.AddNode(doc.GetRootElement(), "c", 2, 0);
    const std::string saved = pavlet::test::Saved(doc);
    ASSERT_EQ(pavlet::test::Load(doc, saved), 1);
    // Saving put a declaration in front, and it comes back as the top-level node xml.
    EXPECT_EQ(TopNames(doc), (std::vector<std::string>{"xml", cut}));
    TXmlTree fresh(name.c_str());
    EXPECT_EQ(TopNames(fresh), std::vector<std::string>{cut});
}

TEST(XmlTree, AddNodeFindsCreatesAndPromotes) {
    TXmlTree tree("r");
    tagXMLNODE* root = tree.FirstChild(nullptr);
    tagXMLNODE* a = tree.AddNode(root, "a", XMLNODE_EMPTY, 0);
    // The lookup ignores case, so the existing node is returned and no second one is made.
    EXPECT_EQ(tree.AddNode(root, "A", XMLNODE_EMPTY, 0), a);
    tagXMLNODE* second = tree.AddNode(root, "a", XMLNODE_EMPTY, XMLADD_NEW);
    EXPECT_NE(second, a);
    tagXMLNODE* first = tree.AddNode(root, "z", XMLNODE_EMPTY, XMLADD_FIRST);
    EXPECT_EQ(tree.FirstChild(root), first);

    tree.AddNode(a, "child", XMLNODE_EMPTY, 0);
    // An empty element that gets a child becomes a full element.
    EXPECT_EQ(tree.GetType(a), XMLNODE_ELEMENT);
    tree.SetText(second, "words");
    // The first child of second is now its text node, which cannot take children. Had SetText made
    // no node, the null parent would mean the top level and the root would come back.
    EXPECT_EQ(tree.AddNode(tree.FirstChild(second), "x", 2, 0), nullptr);

    tree.SetAttribute(a, "k", "v");
    // XMLADD_EMPTY returns the node it finds, here the first a, stripped of its children and
    // attributes.
    EXPECT_EQ(tree.AddNode(root, "a", 2, XMLADD_EMPTY), a);
    EXPECT_EQ(tree.FirstChild(a), nullptr);
    EXPECT_EQ(tree.FirstAttribute(a), nullptr);
}

TEST(XmlTree, DeletionsRestoreTheRootUnlessEverythingGoes) {
    TXmlTree tree("Keep");
    tree.AddNode(tree.FirstChild(nullptr), "a", 2, 0);
    // Clearing the top level brings back an empty root under its old name. The root is looked up
    // again after each deletion, since an older pointer may be to a freed node.
    tree.DeleteChildren(nullptr, nullptr);
    EXPECT_EQ(TopNames(tree), std::vector<std::string>{"Keep"});
    EXPECT_EQ(tree.FirstChild(tree.FirstChild(nullptr)), nullptr);

    tree.DeleteNode(tree.FirstChild(nullptr));
    EXPECT_EQ(TopNames(tree), std::vector<std::string>{"Keep"});
    EXPECT_EQ(tree.DeleteNode(nullptr), 0);

    tree.DeleteNode(TXmlTree::AllNodes());
    EXPECT_EQ(tree.FirstChild(nullptr), nullptr);
    tagXMLNODE* root = tree.AddNode(nullptr, "New", 2, 0);
    EXPECT_EQ(TopNames(tree), std::vector<std::string>{"New"});

    for (const char* kind : {"x", "y", "x"}) {
        tagXMLNODE* child = tree.AddNode(root, "item", 1, XMLADD_NEW);
        tree.SetAttribute(child, "kind", kind);
    }
    tree.AddNode(root, "other", 1, 0);
    // This node has the attribute but not the name item, so the deletion below must pass it by.
    tree.SetAttribute(tree.FindChild(root, "other"), "kind", "X");
    // Attribute name and value both match in any case: KIND and X remove the two items of kind x
    // and leave y.
    tree.DeleteChildrenByAttribute(root, "item", "KIND", "X");
    std::vector<std::string> left;
    for (tagXMLNODE* node = tree.FirstChild(root); node; node = tree.NextSibling(node))
        left.push_back(std::string(tree.GetName(node)) + "=" + tree.GetAttribute(node, "kind"));
    EXPECT_EQ(left, (std::vector<std::string>{"item=y", "other=X"}));
    // The last child is still known after deleting it: appending goes to the end.
    tree.DeleteChildren(root, "other");
    tree.AddNode(root, "tail", 1, XMLADD_NEW);
    // Only item=y was left, so tail has to be its next sibling. A last-child link still pointing
    // at the deleted node would lose it.
    EXPECT_STREQ(tree.GetName(tree.NextSibling(tree.FirstChild(root))), "tail");
}

TEST(XmlTree, PathsCreateFindAndRefuseEmptyElements) {
    TXmlTree tree(nullptr);
    // The type given goes to the last segment; those on the way, here a, become full elements so
    // that they can hold it.
    tagXMLNODE* b = tree.CreatePath("//a/b", XMLNODE_EMPTY, 0);
    ASSERT_NE(b, nullptr);
    tagXMLNODE* a = tree.GetParent(b);
    EXPECT_EQ(tree.GetParent(a), tree.FirstChild(nullptr));
    EXPECT_EQ(tree.GetType(a), XMLNODE_ELEMENT);
    EXPECT_EQ(tree.GetType(b), XMLNODE_EMPTY);
    EXPECT_EQ(tree.CreatePath("//a/b", XMLNODE_EMPTY, 0), b);
    // A path does not promote: b is an empty element, so the call returns null, whereas AddNode
    // would have turned b into a full element.
    EXPECT_EQ(tree.CreatePath("//a/b/c", XMLNODE_ELEMENT, 0), nullptr);
    EXPECT_EQ(tree.FindPath("  // a / b "), b);
    // The bare slashes name the root element, while an empty or null path names nothing.
    EXPECT_EQ(tree.FindPath("//"), tree.FirstChild(nullptr));
    EXPECT_EQ(tree.FindPath(""), nullptr);
    EXPECT_EQ(tree.FindPath(nullptr), nullptr);
    EXPECT_EQ(tree.FindPath("//a/missing"), nullptr);

    // Instructions join the run at the head of the top level; other first segments make top-level nodes.
    tree.CreatePath("xml", XMLNODE_INSTRUCTION, 0);
    tree.CreatePath("style", XMLNODE_INSTRUCTION, 0);
    tree.CreatePath("extra", XMLNODE_EMPTY, 0);
    EXPECT_EQ(TopNames(tree), (std::vector<std::string>{"xml", "style", "ROOT", "extra"}));
}

TEST(XmlTree, TextsAndAttributes) {
    TXmlTree tree("r");
    tagXMLNODE* root = tree.FirstChild(nullptr);
    tagXMLNODE* e = tree.AddNode(root, "e", 2, 0);
    EXPECT_EQ(tree.GetText(e), nullptr);
    EXPECT_EQ(tree.SetText(e, "one"), 1);
    // The new text is the node's own old text, so it must be copied before the old one is
    // released.
    EXPECT_EQ(tree.SetText(e, tree.GetText(e)), 1);
    EXPECT_STREQ(tree.GetText(e), "one");
    // Text is refused for the root, which holds the element e, and for a null node.
    EXPECT_EQ(tree.SetText(root, "no"), 0);
    EXPECT_EQ(tree.SetText(nullptr, "x"), 0);

    // Two lengths on either side of the pool's limit: 15 characters and a terminator fill 16 bytes
    // and are pooled, while 16 characters are not, and must still be kept whole.
    const std::string fifteen(15, 'f'), sixteen(16, 's');
    tree.SetAttribute(e, fifteen.c_str(), sixteen.c_str());
    tagXMLATTR* attr = tree.FindAttribute(e, fifteen.c_str());
    EXPECT_EQ(attr->name.bPooled, 1u);
    EXPECT_EQ(attr->value.bPooled, 0u);
    EXPECT_EQ(std::strlen(attr->value.pszText), 16u);

    tree.SetAttribute(e, "k", "1");
    // Adding a name that exists in another case finds that attribute and empties its value.
    tree.AddAttribute(e, "K");
    EXPECT_STREQ(tree.GetAttribute(e, "k"), "");
    // A null name leaves the name as it is and changes the value alone.
    tree.SetAttributeNameValue(tree.FindAttribute(e, "k"), nullptr, "2");
    EXPECT_STREQ(tree.GetAttribute(e, "K"), "2");
    tree.AddAttributeAfter(e, nullptr);
    tree.DeleteAttribute(e, "k");
    int count = 0;
    for (tagXMLATTR* a = tree.FirstAttribute(e); a; a = tree.NextAttribute(a)) ++count;
    // The long name and k made two, the attribute added without a name made three, and deleting k
    // leaves two.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(tree.SetAttribute(e, "x", nullptr), 0);
    tree.DeleteAllAttributes(e);
    EXPECT_EQ(tree.FirstAttribute(e), nullptr);
}

TEST(XmlTree, ChildUnderAForeignParentIsReported) {
    pavlet::test::MessageCatcher catcher;
    TXmlTree tree("r");
    TXmlTree other("o");
    // An empty tree cannot own the parent passed next, and that is what gets reported. The node is
    // still added, as the last check shows.
    tree.DeleteNode(TXmlTree::AllNodes());
    tree.AddNodeN(other.FirstChild(nullptr), nullptr, "x", 1, 1);
    EXPECT_EQ(catcher.Verifies(), std::vector<std::string>{"pParentNode==NULL"});
    EXPECT_NE(tree.FirstChild(nullptr), nullptr);
    // The node hangs in both lists now; the other tree must not free it.
    other.FirstChild(nullptr)->pFirstChild = nullptr;
    // Locals are destroyed in reverse order, other before tree, so both links must be cleared
    // before the test ends.
    other.FirstChild(nullptr)->pLastChild = nullptr;
}

}  // namespace
