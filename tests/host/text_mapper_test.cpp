// The text table: ids, look-ups, translations and their INI files.

#include <string>

#include "host/host_fixtures.h"
#include "pavlet/host/text_mapper.h"
#include "pavlet/platform/system_services.h"

namespace pavlet::test {
namespace {

// The low word of an id is its group and the high word its index there: 0x00010000 is text 1 of
// group 0, and 0x00000001 is text 0 of group 1.
TEST(TextMapperTest, IdsJoinTheIndexAndTheGroup) {
    CTextMapper mapper;
    const WORD menus = mapper.RegisterGroup("Menus");
    const WORD dialogs = mapper.RegisterGroup("Dialogs");
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(mapper.AddText(menus, "Open"), 0x00000000u);
    EXPECT_EQ(mapper.AddText(menus, "Close"), 0x00010000u);
    EXPECT_EQ(mapper.AddText(dialogs, "Cancel"), 0x00000001u);
    EXPECT_STREQ(mapper.LookupText(0x00010000), "Close");
    EXPECT_STREQ(mapper.LookupText(0x00000001), "Cancel");
    // Group 0 holds indexes 0 and 1, so index 2 finds nothing. A failed look-up gives an empty
    // string and not null, which EXPECT_STREQ would report as a mismatch.
    EXPECT_STREQ(mapper.LookupText(0x00020000), "");
    EXPECT_STREQ(mapper.LookupText(TEXTID_INVALID), "");
    EXPECT_EQ(mapper.AddText(2, "unregistered"), TEXTID_INVALID);
    EXPECT_EQ(mapper.AddText(TEXTGROUP_INVALID, "invalid"), TEXTID_INVALID);
}

// A full group refuses more texts: its 16-bit count used to wrap round, so that the next text replaced text 0.
TEST(TextMapperTest, AFullGroupRefusesMoreTexts) {
    CTextMapper mapper;
    const WORD group = mapper.RegisterGroup("Full");
    const WORD other = mapper.RegisterGroup("Other");
    // The shift binds tighter than the bitwise or, so the expected id is the index in the high
    // word joined with the group.
    for (DWORD i = 0; i < CTextMapper::kMaxGroupTexts; ++i) ASSERT_EQ(mapper.AddText(group, "text"), i << 16 | group);
    // A marker on text 0: had a refused text wrapped round to index 0, the look-up below would no
    // longer give "first".
    mapper.SetTranslate(0x00000000, "first");
    EXPECT_EQ(mapper.AddText(group, "one too many"), TEXTID_INVALID);
    EXPECT_EQ(mapper.AddText(group, "and another"), TEXTID_INVALID);
    EXPECT_STREQ(mapper.LookupText(0x00000000), "first");
    // Index 0xFFFE is in use, so a group takes at least 65535 texts.
    EXPECT_STREQ(mapper.LookupText(0xFFFE0000), "text");
    // The limit counts per group: the other group still starts at index 0.
    EXPECT_EQ(mapper.AddText(other, "still room"), 0x00000001u);
}

TEST(TextMapperTest, GroupsRunOutAfter256AndLongNamesAreCut) {
    CTextMapper mapper;
    const std::string longName(300, 'n');
    EXPECT_EQ(mapper.RegisterGroup(longName.c_str()), 0);
    // Names need not be unique: 255 groups called "same" get the ids 1 to 255 in turn.
    for (int i = 1; i < 256; ++i) ASSERT_EQ(mapper.RegisterGroup("same"), i);
    EXPECT_EQ(mapper.RegisterGroup("one too many"), TEXTGROUP_INVALID);
    EXPECT_EQ(mapper.RegisterGroup(nullptr), TEXTGROUP_INVALID);
    // The cut name is the section that the group's texts go to.
    TempFolder folder;
    mapper.AddText(0, "text");
    mapper.SaveTranslate(folder.Path("long.ini").c_str());
    char value[16] = {};
    // The section must go by the first 259 of the 300 characters. A cut at another length would
    // miss the section and leave the empty default.
    GetPrivateProfileStringA(longName.substr(0, 259).c_str(), "TEXT_0", "", value, sizeof value,
                             folder.Path("long.ini").c_str());
    EXPECT_STREQ(value, "text");
}

TEST(TextMapperTest, TranslationsReplaceTextsAndAreCopies) {
    CTextMapper mapper;
    mapper.RegisterGroup("Menus");
    mapper.AddText(0, "Open");
    std::string translated = "Ouvrir";
    mapper.SetTranslate(0, translated.c_str());
    translated = "changed";
    EXPECT_STREQ(mapper.LookupText(0), "Ouvrir");
    // Index 5 of group 7: no such group is registered, yet the translation is stored and found.
    mapper.SetTranslate(0x00050007, "never added");
    EXPECT_STREQ(mapper.LookupText(0x00050007), "never added");
}

TEST(TextMapperTest, SavedTranslationsLoadBackAndUnknownKeysAreIgnored) {
    TempFolder folder;
    const std::string path = folder.Path("texts.ini");
    {
        CTextMapper mapper;
        mapper.RegisterGroup("Menus");
        mapper.RegisterGroup("Dialogs");
        mapper.AddText(0, "Open");
        mapper.AddText(0, "Close");
        mapper.AddText(1, "Cancel");
        mapper.SetTranslate(0x00010000, "Fermer");
        // Saving writes the current text of each id, translated or not: Menus gets TEXT_0=Open and
        // TEXT_1=Fermer, Dialogs gets TEXT_0=Cancel.
        mapper.SaveTranslate(path.c_str());
    }
    WritePrivateProfileStringA("Menus", "TEXT_5", "beyond the group's texts", path.c_str());
    WritePrivateProfileStringA("Dialogs", "TEXT_0", "", path.c_str());
    WritePrivateProfileStringA("Nobody", "TEXT_0", "no such group", path.c_str());
    CTextMapper fresh;
    fresh.RegisterGroup("Menus");
    fresh.RegisterGroup("Dialogs");
    // These texts differ from the saved ones at least in case, so a loaded value can be told from
    // one that was kept.
    fresh.AddText(0, "open");
    fresh.AddText(0, "close");
    fresh.AddText(0, "quit");
    fresh.AddText(1, "cancel");
    fresh.LoadTranslate(path.c_str());
    EXPECT_STREQ(fresh.LookupText(0x00000000), "Open");
    EXPECT_STREQ(fresh.LookupText(0x00010000), "Fermer");
    EXPECT_STREQ(fresh.LookupText(0x00020000), "quit");    // no key for it
    EXPECT_STREQ(fresh.LookupText(0x00000001), "cancel");  // an empty value keeps the text
    // TEXT_5 in the file would be this id, but Menus has three texts here, and loading adds none.
    EXPECT_STREQ(fresh.LookupText(0x00050000), "");
    // A missing file leaves the translations loaded before as they were.
    fresh.LoadTranslate(folder.Path("missing.ini").c_str());
    EXPECT_STREQ(fresh.LookupText(0x00010000), "Fermer");
}

TEST(TextMapperTest, TheProcessHasOneTable) {
    CTextMapper* mapper = GetTextMapper();
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(GetTextMapper(), mapper);
}

}  // namespace
}  // namespace pavlet::test
