/*
 * Checks a selector object that takes an algorithm id, then a key, and enciphers whole buffers,
 * and compares it with the cipher classes used one block at a time. The order counts: choosing an
 * algorithm discards the keyed cipher, so SetKey has to follow SetAlgorithm. An enciphered buffer
 * consists of whole blocks and a four-byte trailer with the plain length, low byte first.
 * Decryption returns that length, and several tests probe what happens when input is empty or the
 * trailer does not fit.
 */
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pavlet/crypto/cipher_render.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::FromHex;
using pavlet::test::ToHex;

// Enciphers with room for padding and trailer; the result's size is the returned length.
std::string Encrypt(TCipherRender& render, std::string plain) {
    const size_t length = plain.size();
    // EncryptBuffer writes its padding behind the text in the input itself, so the input needs
    // spare room too. With blocks of 16 that is up to 15 bytes, and the output needs 4 more for
    // the trailer.
    plain.resize(length + 32);
    std::string out(length + 32, '\0');
    const int result = render.EncryptBuffer(plain.data(), static_cast<int>(length), out.data());
    // A result of 0 or below becomes an empty string, which keeps a negative number from turning
    // into a huge size.
    out.resize(result > 0 ? static_cast<size_t>(result) : 0);
    return out;
}

std::unique_ptr<TCipherRender> Render(UINT id, const std::string& key) {
    auto render = std::make_unique<TCipherRender>();
    // The id must be set first, because SetKey builds the cipher for the id chosen at that moment.
    render->SetAlgorithm(id);
    EXPECT_EQ(render->SetKey(key.data(), static_cast<int>(key.size())), 1);
    return render;
}

TEST(CipherTest, KnownAnswersOfEveryId) {
    // The columns are the id, the key as plain characters, the plain text in hex and the expected
    // output in hex, trailer included.
    const auto rows = pavlet::test::ReadTable("crypto/data/ciphers.tsv");
    ASSERT_EQ(rows.size(), 20u);
    for (const auto& row : rows) {
        auto render = Render(std::stoul(row[0]), row[1]);
        const std::string plain = FromHex(row[2]);
        const std::string sealed = Encrypt(*render, plain);
        EXPECT_EQ(ToHex(sealed), row[3]) << "id " << row[0] << ", " << plain.size() << " bytes";
        // The destination is as long as the sealed data, not the plain text, so that the padded
        // last block fits as well.
        std::string back(sealed.size(), '\0');
        ASSERT_EQ(render->DecryptBuffer(sealed.data(), static_cast<int>(sealed.size()), back.data()),
                  static_cast<int>(plain.size()))
            << "id " << row[0];
        EXPECT_EQ(back.substr(0, plain.size()), plain) << "id " << row[0];
    }
}

TEST(CipherTest, PaddingGoesIntoTheInput) {
    auto render = Render(9, "session key");
    unsigned char input[16], output[20];
    // The 0xee filling makes the padding visible: the three bytes behind the 13 of text must turn
    // to zero.
    std::memset(input, 0xee, sizeof(input));
    // 13 bytes round up to 16, and the trailer brings the total to 20. The trailer holds 13, not
    // 16, which is how decryption knows where the text ends.
    EXPECT_EQ(render->EncryptBuffer(input, 13, output), 20);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(output) + 16, 4)), "0d000000");
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(input) + 13, 3)), "000000");
}

TEST(CipherTest, EmptyInput) {
    struct Case {
        UINT id;
        int result;
    };
    // On empty input ids 0, 2, 3 and 4 write a bare trailer and return 4, while ids 5, 8 and 9
    // return 0.
    for (const Case& c : {Case{0, 4}, Case{2, 4}, Case{3, 4}, Case{4, 4}, Case{5, 0}, Case{8, 0}, Case{9, 0}}) {
        auto render = Render(c.id, "0123456789abcdef");
        unsigned char input[8] = {}, output[8];
        std::memset(output, 0xee, sizeof(output));
        EXPECT_EQ(render->EncryptBuffer(input, 0, output), c.result) << "id " << c.id;
        // The first byte tells the two groups apart: 0 comes from a trailer of length 0, and 0xee
        // means that nothing was written there.
        EXPECT_EQ(output[0], c.result ? 0 : 0xee) << "id " << c.id;
        EXPECT_EQ(render->DecryptBuffer(input, 0, output), 0) << "id " << c.id;
    }
}

// The trailer is the result unless it is malformed; it may not promise more bytes than the whole blocks hold.
TEST(CipherTest, DecryptTrailers) {
    struct Case {
        const char* hex;
        int result;
    };
    // The last four bytes are the claimed length. 09000000 claims 9 bytes where one block holds 8.
    // In the ten-byte case 6 bytes precede the trailer, which make no block, so even a claim of 1
    // is refused.
    const Case cases[] = {
        {"000000000000000020000000", -1},  // more than the 12 bytes
        {"000000000000000009000000", -1},  // more than the one block of 8
        {"0000000000000000feffffff", -2},  // negative: returned as it is
        {"000000000000000005000000", 5},  {"000000000000000008000000", 8}, {"000000", -1},
        {"00000000000001000000", -1},  // no whole block, so nothing to claim
    };
    auto render = Render(9, "key");
    for (const Case& c : cases) {
        const std::string input = FromHex(c.hex);
        std::string output(16, 'u');
        EXPECT_EQ(render->DecryptBuffer(input.data(), static_cast<int>(input.size()), output.data()), c.result)
            << c.hex;
        // A negative result must leave the output alone, so the trailer has to be judged before
        // any block is written.
        if (c.result < 0) {
            EXPECT_EQ(output, std::string(16, 'u')) << c.hex;
        }
    }
}

TEST(CipherTest, SixteenByteBlocksOfRc6) {
    auto render = Render(3, "rc6 key");
    const std::string plain = "sixteen bytes!!!";
    const std::string sealed = Encrypt(*render, plain);
    // Text that ends on a block boundary gets no extra block: 16 + 4 = 20.
    ASSERT_EQ(sealed.size(), 20u);
    std::string back(20, '\0');
    EXPECT_EQ(render->DecryptBuffer(sealed.data(), 20, back.data()), 16);
    EXPECT_EQ(back.substr(0, 16), plain);
}

TEST(CipherTest, IdsThatShareACipher) {
    const std::string plain(40, 'p');
    auto rc2 = Render(0, "shared");
    auto rc4 = Render(1, "shared");
    EXPECT_EQ(Encrypt(*rc2, plain), Encrypt(*rc4, plain));
    auto ddes = Render(7, "shared");
    auto des = Render(8, "shared");
    EXPECT_EQ(Encrypt(*ddes, plain), Encrypt(*des, plain));
    auto d2des = Render(6, "shared");
    // The first 16 bytes are cipher blocks, clear of the trailer, so the difference lies in the
    // cipher itself.
    EXPECT_NE(Encrypt(*d2des, plain).substr(0, 16), Encrypt(*des, plain).substr(0, 16));
}

TEST(CipherTest, SelectorStates) {
    TCipherRender render;
    EXPECT_EQ(render.GetAlgorithm(), 0u);
    EXPECT_STREQ(render.GetKeyText(), "");
    unsigned char buffer[16] = {};
    EXPECT_EQ(render.EncryptBuffer(buffer, 8, buffer), 0);  // no key yet

    // Choosing an id that has no cipher succeeds; it is SetKey that reports the failure by
    // returning 0.
    EXPECT_EQ(render.SetAlgorithm(12), 1);
    EXPECT_EQ(render.SetKey("key", 3), 0);
    EXPECT_EQ(render.EncryptBuffer(buffer, 8, buffer), 0);
    EXPECT_STREQ(render.GetAlgorithmName(), "\xc6\xe4\xcb\xfc\xbc\xd3\xc3\xdc\xcb\xe3\xb7\xa8");

    render.SetAlgorithm(9);
    EXPECT_STREQ(render.GetAlgorithmName(), "BLOWFIS\xbc\xd3\xc3\xdc\xcb\xe3\xb7\xa8");
    const std::string longKey(200, 'k');
    EXPECT_EQ(render.SetKey(longKey.data(), 200), 1);
    // The kept key text stops at 128 characters although SetKey was given 200 and succeeded.
    EXPECT_EQ(std::string(render.GetKeyText()), longKey.substr(0, 128));
    // Input and output are the same buffer. 8 bytes need no padding, and with the trailer 12 of
    // the 16 bytes are used.
    EXPECT_EQ(render.EncryptBuffer(buffer, 8, buffer), 12);

    // SetAlgorithm drops the object until the next SetKey; a null or empty key makes none.
    render.SetAlgorithm(9);
    EXPECT_EQ(render.EncryptBuffer(buffer, 8, buffer), 0);
    EXPECT_EQ(render.SetKey(nullptr, 5), 0);
    // A refused key also clears the text of the former one.
    EXPECT_STREQ(render.GetKeyText(), "");
    EXPECT_EQ(render.SetKey("key", 0), 0);
    EXPECT_EQ(render.EncryptBuffer(buffer, 8, buffer), 0);
}

// Round counts beyond the published range are refused: near INT_MAX the table size wrapped to nothing and the key
// schedule divided by zero, and around 2^30 the table took gigabytes. The ends of the range still work both ways.
TEST(CipherTest, RcCiphersRefuseExtremeRoundCounts) {
    const char key[] = "rounds";
    for (int rounds : {kMaxRcRounds + 1, 1 << 30, INT_MAX, INT_MAX - 1}) {
        EXPECT_THROW(TCipherRc5(key, 6, rounds), std::invalid_argument) << rounds;
        EXPECT_THROW(TCipherRc6(key, 6, rounds), std::invalid_argument) << rounds;
    }
    // The low end is not refused: -5, 0 and 1 construct, and their ciphers must still undo
    // themselves.
    for (int rounds : {-5, 0, 1, kMaxRcRounds}) {
        TCipherRc5 rc5(key, 6, rounds);
        TCipherRc6 rc6(key, 6, rounds);
        for (TCipher* cipher : {static_cast<TCipher*>(&rc5), static_cast<TCipher*>(&rc6)}) {
            const unsigned char plain[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            unsigned char sealed[16], back[16];
            cipher->EncryptBlock(plain, sealed);
            cipher->DecryptBlock(sealed, back);
            // Only the cipher's own block is compared; with a block shorter than 16 the rest of
            // the arrays is never set.
            const size_t block = static_cast<size_t>(cipher->BlockSize());
            EXPECT_NE(std::memcmp(sealed, plain, block), 0) << rounds;
            EXPECT_EQ(std::memcmp(back, plain, block), 0) << rounds;
        }
    }
}

// RC2 enciphers several blocks side by side; the result must equal the one block at a time.
TEST(CipherTest, BufferCallsMatchTheBlockFunctions) {
    const std::string key = "block key";
    std::vector<std::unique_ptr<TCipher>> ciphers;
    ciphers.emplace_back(new TCipherRc2(key.data(), static_cast<int>(key.size()), 1024));
    ciphers.emplace_back(new TCipherRc5(key.data(), static_cast<int>(key.size()), 12));
    ciphers.emplace_back(new TCipherRc6(key.data(), static_cast<int>(key.size()), 20));
    ciphers.emplace_back(new TCipherDes(3, key.data(), static_cast<int>(key.size())));
    ciphers.emplace_back(new TCipherBlowfish(key.data(), static_cast<int>(key.size())));
    // 37 * 48 = 1776 bytes divide evenly by 8, 16 and 24, so no padding disturbs the comparison.
    // They make 222 blocks of 8, a count that groups of four or eight do not divide, so left-over
    // blocks are covered too.
    std::string plain(37 * 48, '\0');
    // The pattern makes neighbouring blocks differ, so blocks swapped in the output would show.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7 + 3);
    TCipherRender render;
    // The ids run in step with the list above. The key bits, round counts and DES mode given there
    // must match what the selector uses for these ids.
    const UINT ids[] = {0, 2, 3, 5, 9};
    for (size_t c = 0; c < ciphers.size(); ++c) {
        TCipher& cipher = *ciphers[c];
        const size_t block = static_cast<size_t>(cipher.BlockSize());
        std::string expected(plain.size(), '\0');
        for (size_t o = 0; o < plain.size(); o += block) {
            cipher.EncryptBlock(reinterpret_cast<const unsigned char*>(plain.data()) + o,
                                reinterpret_cast<unsigned char*>(expected.data()) + o);
        }
        render.SetAlgorithm(ids[c]);
        render.SetKey(key.data(), static_cast<int>(key.size()));
        // The cut removes the trailer, which the block functions do not produce.
        EXPECT_EQ(Encrypt(render, plain).substr(0, plain.size()), expected) << "id " << ids[c];
        std::string back(block, '\0');
        cipher.DecryptBlock(reinterpret_cast<const unsigned char*>(expected.data()),
                            reinterpret_cast<unsigned char*>(back.data()));
        EXPECT_EQ(back, plain.substr(0, block)) << "id " << ids[c];
    }
}

// A short IDEA key is read no further than its length and counts as filled up with zeros.
TEST(CipherTest, IdeaShortKey) {
    // Exactly three bytes on the heap, without a terminator, so that a memory checker can catch a
    // read beyond them.
    std::unique_ptr<char[]> shortKey(new char[3]{'k', 'e', 'y'});
    // The initializer leaves the other 13 bytes zero, which is the filled-up form of the short
    // key.
    const char padded[16] = {'k', 'e', 'y'};
    TCipherRender a, b;
    a.SetAlgorithm(4);
    b.SetAlgorithm(4);
    ASSERT_EQ(a.SetKey(shortKey.get(), 3), 1);
    ASSERT_EQ(b.SetKey(padded, 16), 1);
    EXPECT_EQ(Encrypt(a, "idea plain text"), Encrypt(b, "idea plain text"));
}

}  // namespace
