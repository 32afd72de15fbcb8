/*
 * Checks Blowfish and DES at two levels: cipher objects that work in place on whole blocks and
 * return 1 or 0, and functions that turn text into hex digits under a pass phrase. Apart from one
 * stored Blowfish answer, the tests compare relations: two ways of keying give equal output, or
 * decryption brings the plain text back. The pass phrases set through TDes's static functions are
 * shared state, so the test that changes them also resets them.
 */
#include <cstring>
#include <string>

#include "pavlet/crypto/cipher_hex.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::ToHex;

// The by-value parameter is the working copy: encryption overwrites it and the caller's text stays
// as it was. Nothing is padded here, so the length must be a multiple of the cipher's block.
std::string Enciphered(const TBlowfish& cipher, std::string data) {
    EXPECT_EQ(cipher.Encrypt(data.data(), static_cast<UINT>(data.size())), 1);
    return data;
}

std::string Enciphered(TDes& cipher, std::string data) {
    EXPECT_EQ(cipher.Encrypt(data.data(), static_cast<UINT>(data.size())), 1);
    return data;
}

TEST(BlowfishTest, HalvesReadLittleEndian) {
    const unsigned char zeros[8] = {};
    const TBlowfish cipher(zeros, 8);
    // Both 32-bit halves come out low byte first: 0x4ef99745 is written as 45 97 f9 4e and
    // 0x6198dd78 as 78 dd 98 61. A plain text of zeros reads alike in either order, so this pins
    // the output side.
    EXPECT_EQ(ToHex(Enciphered(cipher, std::string(8, '\0'))), "4597f94e78dd9861");
}

TEST(BlowfishTest, RefusalsLeaveTheBuffer) {
    TBlowfish keyless;
    std::string data(12, 'd');
    EXPECT_EQ(keyless.Encrypt(data.data(), 8), 0);
    // Without a key even a length of 0 is refused, whereas the keyed object below accepts it as
    // success with nothing to do.
    EXPECT_EQ(keyless.Encrypt(data.data(), 0), 0);
    EXPECT_EQ(data, std::string(12, 'd'));

    const TBlowfish keyed("key", 3);
    // 12 bytes are one block of 8 and a half. The call must refuse before the first block is
    // touched, or the comparison below fails.
    EXPECT_EQ(keyed.Encrypt(data.data(), 12), 0);
    EXPECT_EQ(keyed.Decrypt(data.data(), 12), 0);
    EXPECT_EQ(data, std::string(12, 'd'));
    EXPECT_EQ(keyed.Encrypt(data.data(), 0), 1);

    TBlowfish emptied("key", 3);
    // An empty key does not keep the former one: the object goes back to refusing like one that
    // had no key.
    emptied.SetKey("", 0);
    EXPECT_EQ(emptied.Encrypt(data.data(), 8), 0);
}

TEST(BlowfishTest, SecondKeyReplacesTheFirst) {
    TBlowfish twice("first key", 9);
    // The key schedule has to start afresh; anything left from the first key would change the
    // output.
    twice.SetKey("second", 6);
    const TBlowfish once("second", 6);
    const std::string plain = "sixteen bytes...";
    EXPECT_EQ(Enciphered(twice, plain), Enciphered(once, plain));
    std::string sealed = Enciphered(once, plain);
    EXPECT_EQ(once.Decrypt(sealed.data(), 16), 1);
    EXPECT_EQ(sealed, plain);
}

TEST(DesTest, BlockSizesOfTheModes) {
    struct Case {
        int mode, block;
    };
    for (const Case& c : {Case{0, 8}, Case{1, 8}, Case{2, 16}, Case{3, 24}, Case{7, 24}, Case{-1, 24}}) {
        TDes des("phrase", c.mode);
        EXPECT_EQ(des.BlockSize(), c.block) << "mode " << c.mode;
        // Two whole blocks and 4 bytes over, 20 for a block of 8, so that a refusal made only
        // after some blocks were written would show.
        std::string data(2 * c.block + 4, 'd');
        EXPECT_EQ(des.Encrypt(data.data(), static_cast<UINT>(data.size())), 0) << "mode " << c.mode;
        EXPECT_EQ(data, std::string(2 * c.block + 4, 'd'));
        EXPECT_EQ(des.Encrypt(data.data(), static_cast<UINT>(2 * c.block)), 1) << "mode " << c.mode;
    }
    // Any other mode is the three-key mode.
    TDes seven("phrase", 7), three("phrase", 3);
    // 48 bytes are two blocks of 24; equal output shows the same keys at work, not merely the same
    // block size.
    EXPECT_EQ(Enciphered(seven, std::string(48, 'x')), Enciphered(three, std::string(48, 'x')));
}

TEST(DesTest, ModeOneEqualsModeZero) {
    TDes zero("same phrase", 0);
    const std::string expected = Enciphered(zero, "8 bytes!16 bytes");
    for (int before : {1, 2, 3}) {
        TDes one("another", before);
        // Rekeying from mode 2 or 3 must leave nothing of the wider key behind, or mode 1 would
        // not match a fresh mode 0.
        one.SetKey("same phrase", 1);
        EXPECT_EQ(Enciphered(one, "8 bytes!16 bytes"), expected) << "after mode " << before;
    }
}

TEST(DesTest, DecryptUndoesEncryptWhileDirectionsAlternate) {
    // 48 is a multiple of 8, 16 and 24, so one text suits all four modes.
    const std::string plain(48, 'p');
    for (int mode : {0, 1, 2, 3}) {
        TDes des("alternating", mode);
        std::string a = plain, b = plain;
        ASSERT_EQ(des.Encrypt(a.data(), 48), 1);
        ASSERT_EQ(des.Decrypt(a.data(), 48), 1);
        ASSERT_EQ(des.Encrypt(b.data(), 48), 1);
        // Text a has now been enciphered, deciphered and enciphered again, b enciphered once. They
        // match only if decrypting left the encryption keys intact.
        ASSERT_EQ(des.Encrypt(a.data(), 48), 1);
        EXPECT_EQ(a, b) << "mode " << mode;
        ASSERT_EQ(des.Decrypt(b.data(), 48), 1);
        EXPECT_EQ(b, plain) << "mode " << mode;
        EXPECT_NE(a, plain) << "mode " << mode;
    }
}

TEST(DesTest, PassPhrases) {
    const std::string data(24, 'x');
    // Null stands for the fallback phrase and a missing argument for the default one, while an
    // empty string is a phrase of its own.
    TDes empty("", 3), null(nullptr, 3), fallback("absent-code", 3), byDefault(3), builtIn("7*3-4=17qwertz!", 3);
    EXPECT_NE(Enciphered(empty, data), Enciphered(null, data));
    EXPECT_EQ(Enciphered(null, data), Enciphered(fallback, data));
    EXPECT_EQ(Enciphered(byDefault, data), Enciphered(builtIn, data));

    // Only the first 259 characters count; key bytes end at their first zero.
    const std::string longPhrase(259, 'L');
    TDes cut((longPhrase + "tail").c_str(), 2), whole(longPhrase.c_str(), 2);
    EXPECT_EQ(Enciphered(cut, data.substr(0, 16)), Enciphered(whole, data.substr(0, 16)));
    // This phrase differs from the other in its 259th character, the last that counts, so the
    // output must differ.
    TDes shorter((longPhrase.substr(0, 258) + "M").c_str(), 2);
    EXPECT_NE(Enciphered(shorter, data.substr(0, 16)), Enciphered(whole, data.substr(0, 16)));
    TDes bytes("abc\0def", 7, 0), text("abc", 0);
    EXPECT_EQ(Enciphered(bytes, data.substr(0, 8)), Enciphered(text, data.substr(0, 8)));
}

TEST(DesTest, PassPhrasesAreSettings) {
    const std::string data(16, 'x');
    TDes::SetDefaultPassPhrase("configured default");
    TDes::SetFallbackPassPhrase("configured fallback");
    TDes byDefault(2), null(nullptr, 2), named("configured default", 2), fallback("configured fallback", 2);
    EXPECT_EQ(Enciphered(byDefault, data), Enciphered(named, data));
    EXPECT_EQ(Enciphered(null, data), Enciphered(fallback, data));
    // Null puts the built-in phrase back. Without this reset a later test that relies on the
    // built-in default, such as PassPhrases when tests are repeated, would fail.
    TDes::SetDefaultPassPhrase(nullptr);
    TDes::SetFallbackPassPhrase(nullptr);
    TDes restored(2), builtIn("7*3-4=17qwertz!", 2);
    EXPECT_EQ(Enciphered(restored, data), Enciphered(builtIn, data));
}

TEST(CipherHexTest, BlowfishText) {
    char out[64];
    ASSERT_EQ(BlowfishEncryptHexWithKey("abc", out, sizeof(out), "hex key"), 1);
    // Three characters fill up one block of 8 bytes, and a byte takes two digits.
    EXPECT_EQ(std::strlen(out), 16u);
    EXPECT_EQ(std::string(out).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    char back[16];
    ASSERT_EQ(BlowfishDecryptHexWithKey(out, back, sizeof(back), "hex key"), 1);
    EXPECT_STREQ(back, "abc");

    // Hex digits are read leniently: lower case serves as well.
    for (char* c = out; *c; ++c) *c = static_cast<char>(std::tolower(*c));
    ASSERT_EQ(BlowfishDecryptHexWithKey(out, back, sizeof(back), "hex key"), 1);
    EXPECT_STREQ(back, "abc");

    ASSERT_EQ(BlowfishEncryptHexWithKey("12345678", out, sizeof(out), "hex key"), 1);
    // Text that fills its block exactly still gets another: 8 / 8 + 1 = 2 blocks, 16 bytes, 32
    // digits.
    EXPECT_EQ(std::strlen(out), 32u);
}

TEST(CipherHexTest, FailuresEmptyTheOutput) {
    char out[64] = "untouched";
    EXPECT_EQ(BlowfishDecryptHexWithKey("0123456789ABCDE", out, sizeof(out), "k"), 0);
    EXPECT_STREQ(out, "");
    // The buffer is refilled before the next failure, since it is already empty from the last one.
    std::strcpy(out, "untouched");
    EXPECT_EQ(BlowfishEncryptHexWithKey("abc", out, 16, "k"), 0);  // needs 17
    EXPECT_STREQ(out, "");
    char sealed[64];
    ASSERT_EQ(BlowfishEncryptHexWithKey("abcdef", sealed, sizeof(sealed), "k"), 1);
    std::strcpy(out, "untouched");
    EXPECT_EQ(BlowfishDecryptHexWithKey(sealed, out, 6, "k"), 0);  // 6 characters need 7
    EXPECT_STREQ(out, "");
    EXPECT_EQ(BlowfishDecryptHexWithKey(sealed, out, 0, "k"), 1);
    TBlowfish keyless;
    std::strcpy(out, "untouched");
    EXPECT_EQ(BlowfishEncryptHex("abc", out, sizeof(out), keyless), 0);
    EXPECT_STREQ(out, "");
}

TEST(CipherHexTest, DesTextInEveryMode) {
    for (int mode : {0, 1, 2, 3}) {
        char out[128], back[64];
        ASSERT_EQ(DesEncryptHexWithKey("a text of some length", out, sizeof(out), "pass", mode), 1);
        const size_t block = mode <= 1 ? 8 : mode == 2 ? 16 : 24;
        // The text has 21 characters. Blocks of 8 give (2 + 1) * 8 = 24 bytes or 48 digits, 16
        // gives 32 bytes or 64 digits, and 24 gives 48 digits again.
        EXPECT_EQ(std::strlen(out), 2 * ((21 / block + 1) * block)) << "mode " << mode;
        ASSERT_EQ(DesDecryptHexWithKey(out, back, sizeof(back), "pass", mode), 1);
        EXPECT_STREQ(back, "a text of some length");
    }
}

}  // namespace
