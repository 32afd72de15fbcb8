/*
 * Checks digests chosen by id through one selector object, and the MD5 and SHA-1 code called
 * directly. With the selector the id comes first, since it fixes the digest size, then Update,
 * then Final. Ids 0 to 2 add up successive updates, while the other ids with a digest keep just
 * the last one, so long data must reach those in a single call. Stored answers, published values
 * and comparisons between two ways of computing the same digest back each other up.
 */
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "crypto/sha_instructions.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/crypto/md5.h"
#include "pavlet/crypto/tsha1.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::FromHex;
using pavlet::test::ToHex;

std::string Digest(UINT id, const std::string& data) {
    THashRender render;
    render.SetHashType(id);
    // The output is sized from the chosen id, so SetHashType has to come before this line.
    std::string out(render.DigestSize(), '\0');
    EXPECT_EQ(render.Update(data.data(), static_cast<UINT>(data.size())), 1);
    EXPECT_EQ(render.Final(out.data()), 1);
    return ToHex(out);
}

TEST(DigestTest, KnownAnswersOfEverySelectorId) {
    const auto rows = pavlet::test::ReadTable("crypto/data/digests.tsv");
    ASSERT_EQ(rows.size(), 24u);
    for (const auto& row : rows) {
        // A dash in the table stands for the empty message.
        const std::string data = row[1] == "-" ? "" : FromHex(row[1]);
        EXPECT_EQ(Digest(std::stoul(row[0]), data), row[2]) << "hash " << row[0] << ", " << data.size() << " bytes";
    }
}

// SHA-1 and SHA-256 run on the processor's SHA instructions where it has them: both paths give the published answers
// and agree with each other on every length round the block size, in one Update and split.
TEST(DigestTest, ShaInstructionsAndPortableCodeGiveTheSameAnswers) {
    const auto rows = pavlet::test::ReadTable("crypto/data/digests.tsv");
    std::string data(700, '\0');
    // i * 131 alone repeats every 256 bytes. The shifted term adds 1 for every 128, so byte 256 is
    // 2 where byte 0 is 0, and blocks that far apart differ.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 7));
    std::map<std::pair<UINT, size_t>, std::string> portable;
    bool instructions = false;
    // The portable pass must run first: it fills the map that the second pass compares with.
    for (const bool use : {false, true}) {
        instructions = pavlet::crypto::UseShaInstructions(use);
        // The call returns whether the instructions are now in use. False after asking for them
        // ends the loop, and the test is reported as skipped below.
        if (use && !instructions) break;
        for (const auto& row : rows) {
            const UINT id = static_cast<UINT>(std::stoul(row[0]));
            if (id != 2 && id != 3 && id != 6 && id != 7) continue;
            EXPECT_EQ(Digest(id, row[1] == "-" ? "" : FromHex(row[1])), row[2]) << "hash " << id << " on " << use;
        }
        for (UINT id : {2u, 3u, 6u, 7u}) {
            // Lengths 0 to 199 are tried one by one, which takes in 55, 56, 63 and 64, where SHA
            // padding spills into another 64-byte block. From 200 on the step is 61, up to 688.
            for (size_t length = 0; length < data.size(); length += length < 200 ? 1 : 61) {
                const std::string digest = Digest(id, data.substr(0, length));
                if (!use) {
                    portable[std::make_pair(id, length)] = digest;
                } else {
                    EXPECT_EQ(digest, portable[std::make_pair(id, length)])
                        << "hash " << id << ", " << length << " bytes";
                }
            }
        }
    }
    // The choice outlives this test, so it is switched back on for those that follow.
    pavlet::crypto::UseShaInstructions(true);
    if (!instructions) GTEST_SKIP() << "this processor has no SHA instructions: only the portable code was tried";
}

TEST(DigestTest, OwnWordOrdersAndPublishedValuesOfAbc) {
    // Ids 2 and 3 both give 20 bytes but different ones; id 3 gives the published SHA-1 of the
    // same text. The two are not interchangeable.
    EXPECT_EQ(Digest(2, "abc"), "3c15c2d697b44d24e3472b1773b8b636adf9ab5d");
    EXPECT_EQ(Digest(2, ""), "1ef84498ecf608147d1332b9cfd7be33a318f5dc");
    EXPECT_EQ(Digest(1, "abc"), "142d0f234a271aa946ed858ff3a7af3e");
    EXPECT_EQ(Digest(1, ""), "227b7f48d21283f63bc9bbc15b44ea1a");
    EXPECT_EQ(Digest(3, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Digest(0, "abc"), "da853b0d3f88d99b30283a69e6ded6bb");
}

// Ids 0-2 add up their calls (and start afresh after Final); for the others only the last call counts.
TEST(DigestTest, WhichUpdatesCount) {
    const std::string whole(200, 'x');
    for (UINT id : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u}) {
        THashRender render;
        ASSERT_EQ(render.SetHashType(id), 1);
        std::string split(render.DigestSize(), '\0');
        // 63 bytes stop one short of a 64-byte block, so an accumulating digest has to carry them
        // over and complete the block from the next call.
        render.Update(whole.data(), 63);
        render.Update(whole.data() + 63, 137);
        render.Final(split.data());
        const bool accumulates = id <= 2;
        // For the ids that do not accumulate, the expected value covers just the last 137 bytes.
        EXPECT_EQ(ToHex(split), Digest(id, accumulates ? whole : whole.substr(63))) << "hash " << id;
        std::string again(render.DigestSize(), '\0');
        // The object is used again without another SetHashType, so Final must leave it ready for a
        // new message.
        render.Update("abc", 3);
        render.Final(again.data());
        EXPECT_EQ(ToHex(again), Digest(id, "abc")) << "hash " << id << " after Final";
    }
}

// A digest finished before any Update is the empty message's; SHA-2 used to digest an all-zero state.
TEST(DigestTest, FinalWithoutUpdateIsTheEmptyMessage) {
    for (UINT id : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u}) {
        THashRender render;
        ASSERT_EQ(render.SetHashType(id), 1);
        std::string out(render.DigestSize(), '\0');
        EXPECT_EQ(render.Final(out.data()), 1);
        // Digest makes an Update of length 0, so making no call and an empty call must come to the
        // same.
        EXPECT_EQ(ToHex(out), Digest(id, "")) << "hash " << id;
    }
    // The published SHA-256 of the empty message anchors the loop, which by itself only compares
    // the code with itself.
    EXPECT_EQ(Digest(7, ""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(DigestTest, IdsWithoutADigest) {
    for (UINT id : {4u, 5u, 10u, 0xffffffffu}) {
        THashRender render;
        EXPECT_EQ(render.SetHashType(id), 0);
        // A refused id is still remembered and reported, but it has no size, and Update and Final
        // return 0.
        EXPECT_EQ(render.GetHashType(), id);
        EXPECT_EQ(render.DigestSize(), 0u);
        EXPECT_EQ(render.Update("abc", 3), 0);
        unsigned char out[64];
        EXPECT_EQ(render.Final(out), 0);
        EXPECT_STREQ(render.GetHashName(), "\xc6\xe4\xcb\xfc\xbc\xd3\xc3\xdc\xcb\xe3\xb7\xa8");  // in code page 936
    }
    THashRender sha;
    sha.SetHashType(9);
    EXPECT_STREQ(sha.GetHashName(), "SHA-512 Hash\xcb\xe3\xb7\xa8");
}

TEST(DigestTest, Sha1WithNullOutputIsAVerifyReport) {
    TSha1 sha;
    sha.Update("abc", 3);
    // The catcher has to exist before the call, as it collects the report that Final makes about
    // the null pointer.
    pavlet::test::MessageCatcher catcher;
    EXPECT_EQ(sha.Final(nullptr), 0);
    EXPECT_THAT(catcher.Verifies(), testing::ElementsAre("digest!=NULL"));
    unsigned char out[20];
    sha.Update(nullptr, 3);
    sha.Final(out);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(out), 20)), std::string(40, '0'));
}

TEST(DigestTest, Md5Functions) {
    char hex[33];
    Md5BufferHex("abc", 3, hex);
    EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    // The hex functions give the real MD5 of an empty message, whereas the binary ones below give
    // 16 zero bytes for null data or length 0. Callers cannot swap one for the other on empty
    // input.
    Md5BufferHex(nullptr, 0, hex);
    EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
    Md5StringHex("", hex);
    EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");

    tagMD5BIN a, b, zero = {};
    Md5Buffer(nullptr, 5, &a);
    EXPECT_EQ(std::memcmp(a.data, zero.data, 16), 0);
    Md5Buffer("abc", 0, &a);
    EXPECT_EQ(std::memcmp(a.data, zero.data, 16), 0);
    Md5String(nullptr, &a);
    EXPECT_EQ(std::memcmp(a.data, zero.data, 16), 0);

    Md5String("abc", &a);
    Md5Buffer("abc", 3, &b);
    EXPECT_EQ(Md5Equal(&a, &b), 1);
    // One bit in the last byte is changed, so a comparison that stopped early would miss it.
    b.data[15] ^= 1;
    EXPECT_EQ(Md5Equal(&a, &b), 0);
    EXPECT_EQ(Md5Equal(&a, nullptr), 0);
    EXPECT_EQ(Md5Equal(nullptr, &a), 0);
}

// A long message fed in uneven steps crosses every buffering path.
TEST(DigestTest, MillionLetters) {
    const std::string letters(1000000, 'a');
    tagMD5CONTEXT context;
    Md5Init(&context);
    // The steps run 1, 4, 13, 40, 121, 364, 93 and on, staying between 1 and 1000, so updates
    // start at many offsets within a block. The minimum below cuts the last step to what is left.
    for (size_t done = 0, step = 1; done < letters.size(); done += step, step = step * 3 % 1000 + 1) {
        Md5Update(&context, letters.data() + done, static_cast<UINT>(std::min(step, letters.size() - done)));
    }
    unsigned char md5[16];
    Md5Final(md5, &context);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(md5), 16)), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(Digest(9, letters),
              "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
              "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
    EXPECT_EQ(Digest(7, letters), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(Digest(3, letters), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

}  // namespace
