/*
 * Checks RSA enciphering, signing and key generation on stored key files, damaged key records and
 * freshly made pairs. The buffer functions work in place, block by block of the modulus's length,
 * append a four-byte trailer with the plain length and return the new length, or -1 with the
 * buffer unchanged. The signature functions build on the same format but report failure as 0. What
 * one half of a pair enciphers or signs, the other half deciphers or checks, and both directions
 * are tested. Generated pairs go through a common check of their arithmetic before they are used.
 */
#include <cstring>
#include <string>
#include <vector>

#include "pavlet/crypto/trsa.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::FromHex;
using pavlet::test::ToHex;

// The layout doubles as the key file's format: FromKeyFile copies the bytes straight over it, so
// the order of the members and their sizes must not change.
struct KeyPair {
    R_RSA_PUBLIC_KEY publicKey;
    R_RSA_PRIVATE_KEY privateKey;
};

// The key files of the known answers: a public key record followed by a private one.
std::vector<std::vector<std::string>> Rows() {
    return pavlet::test::ReadTable("crypto/data/rsa.tsv");
}

KeyPair FromKeyFile(const std::string& hex) {
    const std::string file = FromHex(hex);
    // The copy below takes exactly one pair of records, so the file must have that length.
    EXPECT_EQ(file.size(), sizeof(KeyPair));
    KeyPair keys;
    std::memcpy(&keys, file.data(), sizeof(keys));
    return keys;
}

// The first row of the table holds a 512-bit key. Its blocks are 64 bytes long, which is where
// lengths such as 68 and 132 in the tests come from.
KeyPair Key512() {
    return FromKeyFile(Rows().at(0).at(0));
}

// Turns a key field, stored with its highest byte first, into digits with the lowest first. The
// result has MAX_NN_DIGITS digits whatever the field's size, so numbers from short and long fields
// can be compared directly.
std::vector<NN_DIGIT> Number(const unsigned char* field, UINT size) {
    std::vector<NN_DIGIT> digits(MAX_NN_DIGITS);
    NN_Decode(digits.data(), MAX_NN_DIGITS, field, size);
    return digits;
}

TEST(RsaTest, KnownAnswers) {
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        const KeyPair keys = FromKeyFile(row[0]);
        // Stored answers work only for a text that fills its blocks, since the tail of a partial
        // block is random and would change the output from run to run.
        const std::string plain = FromHex(row[1]);
        const auto size = static_cast<int>(plain.size());

        // The cipher text replaces the plain text and is longer, hence the spare 300 bytes.
        std::string buffer = plain + std::string(300, '\0');
        int sealed = RsaPublicEncrypt(buffer.data(), size, &keys.publicKey);
        // On failure the length is -1; without the guard it would turn into a huge count and the
        // whole buffer would be compared.
        EXPECT_EQ(ToHex(buffer.substr(0, sealed > 0 ? sealed : 0)), row[2]) << keys.publicKey.bits << " bits";
        EXPECT_EQ(RsaPrivateDecrypt(buffer.data(), sealed, &keys.privateKey), size);
        EXPECT_EQ(buffer.substr(0, plain.size()), plain);

        // The buffer is built anew for the other direction, because the first round trip has
        // overwritten more than the plain text.
        buffer = plain + std::string(300, '\0');
        sealed = RsaPrivateEncrypt(buffer.data(), size, &keys.privateKey);
        EXPECT_EQ(ToHex(buffer.substr(0, sealed > 0 ? sealed : 0)), row[3]) << keys.publicKey.bits << " bits";
        EXPECT_EQ(RsaPublicDecrypt(buffer.data(), sealed, &keys.publicKey), size);
        EXPECT_EQ(buffer.substr(0, plain.size()), plain);

        std::string signature(300, '\0');
        // Digest 9 has 64 bytes, so its hex text of 128 digits fills two blocks of a 512-bit key.
        // With no random tail, the signature can be compared with a stored one.
        const int signed_ = RsaPublicSignDigest(plain.data(), size, signature.data(), 300, &keys.publicKey, 9, 1);
        EXPECT_EQ(ToHex(signature.substr(0, signed_ > 0 ? signed_ : 0)), row[4]);
        EXPECT_EQ(RsaPrivateCheckDigest(plain.data(), size, signature.data(), signed_, &keys.privateKey, 9, 1), 1);
    }
}

TEST(RsaTest, BufferLengths) {
    const KeyPair keys = Key512();
    struct Case {
        int plain, sealed;
    };
    // Empty text gives a bare trailer of 4. 10 and 64 bytes both take one block, 64 + 4 = 68, and
    // 65 bytes take two, 128 + 4 = 132.
    for (const Case& c : {Case{0, 4}, Case{10, 68}, Case{64, 68}, Case{65, 132}}) {
        std::string buffer(200, '\0');
        // Counting from 1 starts the first block with 0x01 and the second with 0x41, which keeps
        // both numbers below the modulus.
        for (int i = 0; i < c.plain; ++i) buffer[i] = static_cast<char>(i + 1);
        const std::string plain = buffer.substr(0, c.plain);
        ASSERT_EQ(RsaPublicEncrypt(buffer.data(), c.plain, &keys.publicKey), c.sealed) << c.plain;
        std::string trailer(4, '\0');
        // The length is stored low byte first, and one byte is enough for the values used here.
        trailer[0] = static_cast<char>(c.plain);
        EXPECT_EQ(buffer.substr(c.sealed - 4, 4), trailer);
        EXPECT_EQ(RsaPrivateDecrypt(buffer.data(), c.sealed, &keys.privateKey), c.plain);
        EXPECT_EQ(buffer.substr(0, c.plain), plain);
    }
}

// The last block's tail is random: the same buffer, tail included, enciphers differently each time.
TEST(RsaTest, PartialBlockTakesNothingFromTheCallersMemory) {
    const KeyPair keys = Key512();
    // Both buffers are alike over their whole 68 bytes, so a difference afterwards can only come
    // from the filling of the 54 bytes behind the text.
    std::string first(68, 'T'), second(68, 'T');
    ASSERT_EQ(RsaPublicEncrypt(first.data(), 10, &keys.publicKey), 68);
    ASSERT_EQ(RsaPublicEncrypt(second.data(), 10, &keys.publicKey), 68);
    EXPECT_NE(first, second);
    EXPECT_EQ(RsaPrivateDecrypt(first.data(), 68, &keys.privateKey), 10);
    EXPECT_EQ(first.substr(0, 10), std::string(10, 'T'));
}

TEST(RsaTest, BlocksNotBelowTheModulusFail) {
    const KeyPair keys = Key512();
    // 64 bytes of 0xff make 2^512 - 1, above any 512-bit modulus, and RSA can only carry numbers
    // below the modulus.
    std::string buffer(200, '\xff');
    const std::string before = buffer;
    EXPECT_EQ(RsaPublicEncrypt(buffer.data(), 64, &keys.publicKey), -1);
    EXPECT_EQ(RsaPrivateEncrypt(buffer.data(), 100, &keys.privateKey), -1);
    EXPECT_EQ(buffer, before);

    // A good first block and a second at the modulus's top: nothing of the first is written back either.
    std::string sealed(200, '\0');
    // Byte 64 is the highest of the second block. The trailer at byte 128 claims 100, which two
    // blocks can hold, so the refusal is due to the block and not to the length.
    sealed[64] = '\xff';
    sealed[128] = 100;
    const std::string sealedBefore = sealed;
    EXPECT_EQ(RsaPrivateDecrypt(sealed.data(), 132, &keys.privateKey), -1);
    EXPECT_EQ(sealed, sealedBefore);
}

TEST(RsaTest, MalformedTrailers) {
    const KeyPair keys = Key512();
    struct Case {
        int length;
        unsigned trailer;
    };
    // Shorter than a trailer; more than the buffer; more than its one whole block of 64.
    for (const Case& c : {Case{3, 0}, Case{68, 100}, Case{68, 65}, Case{100, 65}}) {
        std::string buffer(200, '\0');
        // The trailer goes into the last four bytes of the stated length. For a length of 3 there
        // is no room for one, and nothing is copied.
        std::memcpy(&buffer[c.length >= 4 ? c.length - 4 : 0], &c.trailer, c.length >= 4 ? 4 : 0);
        const std::string before = buffer;
        // With a length of 100, 96 bytes precede the trailer: one whole block of 64 and a
        // remainder that does not count, so a claim of 65 is too much.
        EXPECT_EQ(RsaPrivateDecrypt(buffer.data(), c.length, &keys.privateKey), -1) << c.length << "/" << c.trailer;
        EXPECT_EQ(buffer, before);
    }
}

// Key records come from peers and files: an unsound one fails every operation without touching the buffer.
TEST(RsaTest, UnsoundKeyRecords) {
    const KeyPair good = Key512();
    std::vector<KeyPair> bad(5, good);
    bad[0].publicKey.bits = bad[0].privateKey.bits = 0;
    // 1025 is one more than the largest size. The next one, 0xffffffff, would make (bits + 7) / 8
    // wrap round to 0 in 32 bits.
    bad[1].publicKey.bits = bad[1].privateKey.bits = 1025;
    bad[2].publicKey.bits = bad[2].privateKey.bits = 0xffffffff;
    std::memset(bad[3].publicKey.modulus, 0, MAX_RSA_MODULUS_LEN);
    std::memset(bad[3].privateKey.modulus, 0, MAX_RSA_MODULUS_LEN);
    // The public record has no primes, so the fifth pair pairs a zero prime on the private side
    // with a zero modulus on the public one.
    std::memset(bad[4].privateKey.prime[1], 0, MAX_RSA_PRIME_LEN);
    std::memset(bad[4].publicKey.modulus, 0, MAX_RSA_MODULUS_LEN);
    for (size_t i = 0; i < bad.size(); ++i) {
        std::string buffer(300, '\1');
        const std::string before = buffer;
        EXPECT_EQ(RsaPublicEncrypt(buffer.data(), 10, &bad[i].publicKey), -1) << i;
        EXPECT_EQ(RsaPrivateEncrypt(buffer.data(), 10, &bad[i].privateKey), -1) << i;
        EXPECT_EQ(RsaPublicDecrypt(buffer.data(), 132, &bad[i].publicKey), -1) << i;
        EXPECT_EQ(RsaPrivateDecrypt(buffer.data(), 132, &bad[i].privateKey), -1) << i;
        EXPECT_EQ(buffer, before) << i;
        // The signature functions report the same unsound keys as 0, not -1.
        EXPECT_EQ(RsaPrivateSignDigest("data", 4, buffer.data(), 300, &bad[i].privateKey, 9, 1), 0) << i;
        EXPECT_EQ(RsaPublicCheckDigest("data", 4, buffer.data(), 132, &bad[i].publicKey, 9, 1), 0) << i;
    }
}

TEST(RsaTest, SignAndCheck) {
    const KeyPair keys = Key512();
    const std::string data = "the data that is signed";
    const auto size = static_cast<int>(data.size());
    std::string signature(200, '\0');
    // The hex text of digest 9 has 128 characters: two blocks and the trailer make 132.
    ASSERT_EQ(RsaPublicSignDigest(data.data(), size, signature.data(), 200, &keys.publicKey, 9, 1), 132);
    EXPECT_EQ(RsaPrivateCheckDigest(data.data(), size, signature.data(), 132, &keys.privateKey, 9, 1), 1);
    std::string changed = data;
    changed[3] ^= 1;
    EXPECT_EQ(RsaPrivateCheckDigest(changed.data(), size, signature.data(), 132, &keys.privateKey, 9, 1), 0);
    // The checker must be given the hash id that was used for signing; id 7 yields another digest
    // of the same data.
    EXPECT_EQ(RsaPrivateCheckDigest(data.data(), size, signature.data(), 132, &keys.privateKey, 7, 1), 0);

    // The other direction, and other digests.
    for (int hash : {0, 1, 2, 3, 6, 7, 8}) {
        const int length = RsaPrivateSignDigest(data.data(), size, signature.data(), 200, &keys.privateKey, hash, 0);
        ASSERT_GT(length, 0) << hash;
        EXPECT_EQ(RsaPublicCheckDigest(data.data(), size, signature.data(), length, &keys.publicKey, hash, 0), 1);
    }
    // Ids 5 and 10 have no digest. Like the null buffer and the capacity of 0 below, they give 0
    // in place of a length.
    EXPECT_EQ(RsaPrivateSignDigest(data.data(), size, signature.data(), 200, &keys.privateKey, 5, 1), 0);
    EXPECT_EQ(RsaPrivateSignDigest(data.data(), size, signature.data(), 200, &keys.privateKey, 10, 1), 0);
    EXPECT_EQ(RsaPrivateSignDigest(data.data(), size, nullptr, 200, &keys.privateKey, 9, 1), 0);
    EXPECT_EQ(RsaPrivateSignDigest(data.data(), size, signature.data(), 0, &keys.privateKey, 9, 1), 0);
}

// A signature buffer one byte short, or a text that is not below the modulus: 0, and the buffer as it was.
TEST(RsaTest, FailedSignaturesLeaveTheBuffer) {
    const KeyPair keys = Key512();
    std::string signature(200, 's');
    // The signature needs 132 bytes, so 131 must fail before anything is written.
    EXPECT_EQ(RsaPublicSignDigest("abc", 3, signature.data(), 131, &keys.publicKey, 9, 1), 0);
    const std::string high(64, '\xff');
    // With hash id -1 and a last argument of 0 the bytes are signed as they are, which lets the
    // test offer a block that is not below the modulus.
    EXPECT_EQ(RsaPublicSignDigest(high.data(), 64, signature.data(), 200, &keys.publicKey, -1, 0), 0);
    EXPECT_EQ(RsaPrivateSignDigest(high.data(), 64, signature.data(), 200, &keys.privateKey, -1, 0), 0);
    EXPECT_EQ(signature, std::string(200, 's'));
}

// Hash id -1 signs the data's own hex text, or the data as it is.
TEST(RsaTest, SigningTheDataItself) {
    const KeyPair keys = Key512();
    std::string signature(200, '\0');
    // Three bytes become six hex digits in upper case, which fit one block: 64 + 4 = 68.
    ASSERT_EQ(RsaPublicSignDigest("\x01\xab\xff", 3, signature.data(), 200, &keys.publicKey, -1, 1), 68);
    // Deciphering the signature brings back the signed text itself. It also overwrites the
    // signature, so the next step signs again.
    EXPECT_EQ(RsaPrivateDecrypt(signature.data(), 68, &keys.privateKey), 6);
    EXPECT_EQ(signature.substr(0, 6), "01ABFF");
    ASSERT_EQ(RsaPublicSignDigest("raw", 3, signature.data(), 200, &keys.publicKey, -1, 0), 68);
    EXPECT_EQ(RsaPrivateCheckDigest("raw", 3, signature.data(), 68, &keys.privateKey, -1, 0), 1);
    // The check now expects the hex text 726177, but the signature holds the three letters.
    EXPECT_EQ(RsaPrivateCheckDigest("raw", 3, signature.data(), 68, &keys.privateKey, -1, 1), 0);
}

TEST(RsaTest, NullKeysAreVerifyReports) {
    char signature[200] = {};
    pavlet::test::MessageCatcher catcher;
    EXPECT_EQ(RsaPrivateSignDigest("abc", 3, signature, 200, nullptr, 9, 1), 0);
    EXPECT_EQ(RsaPublicSignDigest("abc", 3, signature, 200, nullptr, 9, 1), 0);
    EXPECT_EQ(RsaPublicCheckDigest("abc", 3, signature, 132, nullptr, 9, 1), 0);
    EXPECT_EQ(RsaPrivateCheckDigest("abc", 3, signature, 132, nullptr, 9, 1), 0);
    // The reports are compared in call order: private, public, public, private.
    EXPECT_THAT(catcher.Verifies(),
                testing::ElementsAre("pPriKey!=NULL", "pPubKey!=NULL", "pPubKey!=NULL", "pPriKey!=NULL"));
}

// Checks a generated pair: the layout of its records, the relations between its numbers and a round trip.
void ExpectSoundPair(const KeyPair& keys, DWORD bits, NN_DIGIT exponent) {
    EXPECT_EQ(keys.publicKey.bits, bits);
    EXPECT_EQ(keys.privateKey.bits, bits);
    EXPECT_EQ(std::memcmp(keys.publicKey.modulus, keys.privateKey.modulus, MAX_RSA_MODULUS_LEN), 0);
    EXPECT_EQ(std::memcmp(keys.publicKey.exponent, keys.privateKey.publicExponent, MAX_RSA_MODULUS_LEN), 0);
    const auto n = Number(keys.publicKey.modulus, MAX_RSA_MODULUS_LEN);
    const auto e = Number(keys.publicKey.exponent, MAX_RSA_MODULUS_LEN);
    const auto p = Number(keys.privateKey.prime[0], MAX_RSA_PRIME_LEN);
    const auto q = Number(keys.privateKey.prime[1], MAX_RSA_PRIME_LEN);
    const auto qInv = Number(keys.privateKey.coefficient, MAX_RSA_PRIME_LEN);
    EXPECT_EQ(e[0], exponent);
    // One significant digit, together with the comparison of e[0], pins the whole exponent and not
    // just its low 32 bits.
    EXPECT_EQ(NN_Digits(e.data(), MAX_NN_DIGITS), 1u);
    EXPECT_EQ(NN_Bits(n.data(), MAX_NN_DIGITS), bits);
    // The larger prime must come first, because the coefficient is the inverse of the second prime
    // modulo the first.
    EXPECT_GT(NN_Cmp(p.data(), q.data(), MAX_NN_DIGITS), 0);
    std::vector<NN_DIGIT> product(2 * MAX_NN_DIGITS), t(MAX_NN_DIGITS);
    // 16 digits of 32 bits hold a prime of up to 512 bits, and the product takes twice as many.
    NN_Mult(product.data(), p.data(), q.data(), 16);
    EXPECT_EQ(NN_Cmp(product.data(), n.data(), 32), 0);
    // The coefficient times q must leave 1 modulo p. With p = 7 and q = 5 it would be 3, as 3 * 5
    // = 15 = 2 * 7 + 1.
    NN_ModMult(t.data(), qInv.data(), q.data(), p.data(), 16);
    EXPECT_EQ(NN_Digits(t.data(), 16), 1u);
    EXPECT_EQ(t[0], 1u);

    std::string buffer(300, '\0');
    // The tightest case is 301 bits: the modulus takes 38 bytes and the highest has 5 bits, so it
    // is at least 16. Blocks start at bytes 0, 38 and 76, which hold 0, 6 and 4.
    for (int i = 0; i < 100; ++i) buffer[i] = static_cast<char>(i % 8);  // every block far below the modulus
    const std::string plain = buffer.substr(0, 100);
    const int sealed = RsaPublicEncrypt(buffer.data(), 100, &keys.publicKey);
    ASSERT_GT(sealed, 100);
    EXPECT_EQ(RsaPrivateDecrypt(buffer.data(), sealed, &keys.privateKey), 100);
    EXPECT_EQ(buffer.substr(0, 100), plain);

    // Two whole blocks of the highest value that every modulus of the key's size lies above, 2^(bits-1) - 1: a
    // modulus a bit short fails them, as it failed signatures of hex digests whose first digit was high.
    const size_t k = (bits + 7) / 8;
    std::string high(2 * k, '\0');
    for (size_t block = 0; block < 2; ++block) {
        // Bit 0 belongs in the last byte of a block and higher bits further forward. For 512 bits
        // the loop ends at bit 510, making the first byte 0x7f; for 301 it ends at bit 299, making
        // it 0x0f.
        for (DWORD bit = 0; bit + 1 < bits; ++bit)
            high[block * k + k - 1 - bit / 8] |= static_cast<char>(1 << (bit % 8));
    }
    std::string sealed2(high);
    // The text fills two blocks exactly, so the trailer is the only growth.
    sealed2.resize(2 * k + 4);
    ASSERT_EQ(RsaPrivateEncrypt(sealed2.data(), static_cast<int>(2 * k), &keys.privateKey),
              static_cast<int>(2 * k + 4));
    EXPECT_EQ(RsaPublicDecrypt(sealed2.data(), static_cast<int>(2 * k + 4), &keys.publicKey), static_cast<int>(2 * k));
    EXPECT_EQ(sealed2.substr(0, 2 * k), high);
}

TEST(RsaKeyTest, OrdinaryPairOf512Bits) {
    KeyPair keys;
    // The second constructor argument selects the public exponent: 1 gives 65537, and 0 gives 3 in
    // the tests below.
    ASSERT_EQ(TRsa(512, 1).GenerateKeys(&keys.publicKey, &keys.privateKey), 0);
    ExpectSoundPair(keys, 512, 65537);
    // Numbers sit at the end of fields 128 bytes wide. A 512-bit modulus leaves the first 64 bytes
    // zero, and the exponent leaves 125, which is 250 hex digits.
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(keys.publicKey.modulus), 64)), std::string(128, '0'));
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(keys.publicKey.exponent), 128)),
              std::string(250, '0') + "010001");
}

TEST(RsaKeyTest, SizesOutsideTheRangeBecome512) {
    // The class replaces a size out of range by 512, whereas the free functions tested further
    // down refuse it with a status.
    for (int bits : {0, 2048}) {
        KeyPair keys;
        ASSERT_EQ(TRsa(bits, 1).GenerateKeys(&keys.publicKey, &keys.privateKey), 0);
        EXPECT_EQ(keys.publicKey.bits, 512u) << bits;
    }
    TRsa rsa(1024, 0);
    // A bad size also replaces a good one set before, while the choice of exponent 3 stays.
    rsa.SetBits(-5);
    KeyPair keys;
    ASSERT_EQ(rsa.GenerateKeys(&keys.publicKey, &keys.privateKey), 0);
    ExpectSoundPair(keys, 512, 3);
}

TEST(RsaKeyTest, PairOf1024BitsWithExponent3) {
    KeyPair keys;
    ASSERT_EQ(TRsa(1024, 0).GenerateKeys(&keys.publicKey, &keys.privateKey), 0);
    ExpectSoundPair(keys, 1024, 3);
}

// Strong pairs have moduli of the full size as ordinary ones do: their primes used to sit just above 2^(k-1), so
// that every modulus was a bit short. Several pairs, since one short modulus in a few would still slip through.
TEST(RsaKeyTest, StrongPairs) {
    for (int bits : {512, 512, 512, 301, 301, 1024}) {
        KeyPair keys;
        ASSERT_EQ(TRsa(bits, 1).GenerateStrongKeys(&keys.publicKey, &keys.privateKey), 0);
        ExpectSoundPair(keys, static_cast<DWORD>(bits), 65537);
        const auto p = Number(keys.privateKey.prime[0], MAX_RSA_PRIME_LEN);
        const auto q = Number(keys.privateKey.prime[1], MAX_RSA_PRIME_LEN);
        // With an odd size the first prime takes the extra bit: 301 splits into 151 and 150, and
        // 512 into 256 and 256.
        EXPECT_EQ(NN_Bits(p.data(), MAX_NN_DIGITS), static_cast<UINT>(bits + 1) / 2);
        EXPECT_EQ(NN_Bits(q.data(), MAX_NN_DIGITS), static_cast<UINT>(bits) / 2);
    }
}

// Sizes that are out of range or too small for two distinct primes: the status, nothing written, and no hang.
TEST(RsaKeyTest, UnsupportedSizes) {
    struct Case {
        int bits;
        DWORD flag;
        bool strong;
    };
    // With the top two bits set, 13 is the only 4-bit prime, so 8 bits cannot give two distinct
    // ones. At 10 bits the choice is 29 and 31, but exponent 3 rules out 31 because 31 - 1 is a
    // multiple of 3.
    const Case cases[] = {{0, 1, false}, {1025, 1, false}, {-1, 1, false},  {1, 1, false}, {7, 1, false},
                          {8, 1, false}, {10, 0, false},   {1025, 1, true}, {16, 1, true}, {0, 0, true}};
    for (const Case& c : cases) {
        KeyPair keys;
        // The pattern fills both records beforehand, so a write to any byte that changes it shows
        // in the comparison below.
        std::memset(&keys, 0x5a, sizeof(keys));
        const int status = c.strong ? RsaGenerateStrongKeys(c.bits, c.flag, &keys.publicKey, &keys.privateKey)
                                    : RsaGenerateKeys(c.bits, c.flag, &keys.publicKey, &keys.privateKey);
        EXPECT_EQ(status, RE_MODULUS_LEN) << c.bits << (c.strong ? " strong" : "");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&keys), sizeof(keys)), std::string(sizeof(keys), '\x5a'));
    }
}

TEST(RsaKeyTest, SmallestSizesStillMakeWorkingPairs) {
    for (int bits : {12, 16, 33}) {
        KeyPair keys;
        ASSERT_EQ(RsaGenerateKeys(bits, 1, &keys.publicKey, &keys.privateKey), 0) << bits;
        std::string buffer(64, '\0');
        // The text is one block holding the number 5. For 12 bits that is (12 + 7) / 8 = 2 bytes,
        // 00 05, well below the modulus.
        buffer[(bits + 7) / 8 - 1] = 5;
        const int sealed = RsaPublicEncrypt(buffer.data(), (bits + 7) / 8, &keys.publicKey);
        ASSERT_GT(sealed, 0) << bits;
        EXPECT_EQ(RsaPrivateDecrypt(buffer.data(), sealed, &keys.privateKey), (bits + 7) / 8) << bits;
        EXPECT_EQ(buffer[(bits + 7) / 8 - 1], 5) << bits;
    }
}

TEST(RsaKeyTest, GeneratePrimeKeepsTheTopBitsAndStopsOnAnEmptyRange) {
    NN_DIGIT start[2] = {0x12345678, 0}, e[1] = {65537}, prime[2];
    GeneratePrime(prime, 40, start, 2, e, 1);
    EXPECT_EQ(NN_Bits(prime, 2), 40u);
    // The upper digit holds 40 - 32 = 8 bits, and the shift leaves the top two, both set. Two such
    // primes are at least 3/4 of their power of two, and 9/16 is above 1/2, so their product has
    // the full number of bits.
    EXPECT_EQ(prime[1] >> 6, 3u);
    // 4 bits with exponent 3: 13 and 15 are the only candidates, and 13 - 1 shares the factor 3.
    NN_DIGIT three[1] = {3};
    GeneratePrime(prime, 4, start, 1, three, 1);
    // Zero is the sign that no prime was found, so a caller has to test for it before using the
    // result.
    EXPECT_EQ(prime[0], 0u);
}

// 49981 = 151 * 331 passes one Fermat test with base 2 and has no factor up to 11; the search steps past it.
TEST(RsaKeyTest, GeneratePrimeStepsOverAPseudoprime) {
    // The start value is 49981 - 49152 = 829. Setting the top two of 16 bits adds 49152 again,
    // which makes 49981 the first candidate.
    NN_DIGIT start[1] = {49981 - 3 * (1u << 14)}, e[1] = {65537}, prime[1];
    GeneratePrime(prime, 16, start, 1, e, 1);
    // The odd numbers in between fall to small factors: 49983 and 49989 divide by 3, 49985 by 5
    // and 49987 by 7.
    EXPECT_EQ(prime[0], 49991u);
}

TEST(RsaKeyTest, AddSecondsToHms) {
    tagHMS time = {0, 59, 40};
    // 3725 seconds are 1:02:05. Added to 0:59:40 that gives 45 seconds and 61 minutes, so one hour
    // is carried and the result is 2:01:45.
    AddSecondsToHms(3725, &time);
    EXPECT_EQ(time.hours, 2u);
    EXPECT_EQ(time.minutes, 1u);
    EXPECT_EQ(time.seconds, 45u);
}

}  // namespace
