/*
 * Runs the session key exchange, the session cipher calls and the server's RSA key file. The
 * fixture starts a server and generates a client key pair; the tests then call a connection slot
 * directly, with no socket. A client key goes in under Blowfish, and the new session key comes
 * back enciphered with it, so the client's private key opens the answer. Failure cases check both
 * the return value and that the slot keeps no key.
 */
#include <sys/stat.h>

#include <cstring>
#include <limits>

#include "pavlet/crypto/trsa.h"
#include "server/test_host.h"

namespace pavlet::test {
namespace {

class Keys : public SocketsTest {
protected:
    void SetUp() override {
        // Blob enciphers with the same text; if the two differ, the server cannot read the
        // client's key.
        m_server.SetBlowfishKey("exchange-key");
        ASSERT_TRUE(m_server.Start(1, 2));
        ASSERT_EQ(RsaGenerateKeys(512, 3, &m_public, &m_private), 0);
    }
    void TearDown() override {
        m_server.Shutdown(0);
        m_server.Clearup();
    }

    // The client's public key as the exchange takes it: its first 256 bytes under Blowfish.
    std::vector<BYTE> Blob(const R_RSA_PUBLIC_KEY& key) {
        std::vector<BYTE> blob(sizeof key);
        std::memcpy(blob.data(), &key, sizeof key);
        TBlowfish blowfish("exchange-key", 12);
        // Blowfish works on 8-byte blocks, so 256 bytes make 32 whole ones. The bytes of the
        // structure after them stay plain.
        blowfish.Encrypt(blob.data(), 256);
        return blob;
    }

    CIOCPConnect* Slot() { return m_server.GetConnects()[0]; }

    TestServer m_server;
    R_RSA_PUBLIC_KEY m_public{};
    R_RSA_PRIVATE_KEY m_private{};
};

TEST_F(Keys, TheExchangeInstallsASessionKeyThatOnlyTheClientCanRead) {
    std::vector<BYTE> blob = Blob(m_public);
    BYTE out[512] = {};
    WORD length = 0;
    ASSERT_EQ(Slot()->ExchangeSessionKey(blob.data(), static_cast<int>(blob.size()), nullptr, 0, out, &length), 1);
    EXPECT_TRUE(Slot()->GetConnFlag() & IOCPCF_SESSIONKEY);
    // The plain text replaces the cipher text in the same buffer, so the key is read from out
    // below.
    const int plain = RsaPrivateDecrypt(out, length, &m_private);
    ASSERT_EQ(plain, 64);
    const std::string key(reinterpret_cast<char*>(out), 64);
    EXPECT_EQ(key, Slot()->PeekSessionKey());
    // Letters and digits only means no zero byte, so comparing with PeekSessionKey's C string
    // covers all 64 characters.
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
              std::string::npos);
}

TEST_F(Keys, AnUnusableClientKeyOrBlobInstallsNothing) {
    BYTE out[512];
    WORD length = 0;
    std::vector<BYTE> blob = Blob(m_public);
    // The blob itself is good; a length one byte short of 260 is enough to refuse it.
    EXPECT_EQ(Slot()->ExchangeSessionKey(blob.data(), 259, nullptr, 0, out, &length), 0);
    R_RSA_PUBLIC_KEY zero = m_public;
    std::memset(zero.modulus, 0, sizeof zero.modulus);
    blob = Blob(zero);
    EXPECT_EQ(Slot()->ExchangeSessionKey(blob.data(), 260, nullptr, 0, out, &length), 0);
    R_RSA_PUBLIC_KEY huge = m_public;
    // The modulus is still the good one and only the claimed size is wrong. A 2048-bit modulus
    // alone would take 256 of the 260 bytes.
    huge.bits = 2048;
    blob = Blob(huge);
    EXPECT_EQ(Slot()->ExchangeSessionKey(blob.data(), 260, nullptr, 0, out, &length), 0);
    EXPECT_FALSE(Slot()->GetConnFlag() & IOCPCF_SESSIONKEY);
    EXPECT_STREQ(Slot()->PeekSessionKey(), "");
}

// A failed exchange leaves no session key behind, even where an earlier one had succeeded.
TEST_F(Keys, AFailedBlowfishStepOrEncipheringLeavesNoSessionKey) {
    BYTE out[512];
    WORD length = 0;
    TestServer keyless;
    ASSERT_TRUE(keyless.Start(1, 1));
    // The blob is a valid one, so the missing key on this server is the only reason for the
    // refusal.
    std::vector<BYTE> blob = Blob(m_public);
    EXPECT_EQ(keyless.GetConnects()[0]->ExchangeSessionKey(blob.data(), 260, nullptr, 0, out, &length), 0)
        << "without a Blowfish key the client's key cannot be read";
    EXPECT_FALSE(keyless.GetConnects()[0]->GetConnFlag() & IOCPCF_SESSIONKEY);
    // The fixture's TearDown stops only m_server, so this server is stopped and cleared here.
    keyless.Shutdown(0);
    keyless.Clearup();

    // Installs a key first, so that the failure below has one to remove.
    ASSERT_EQ(Slot()->ExchangeSessionKey(blob.data(), 260, nullptr, 0, out, &length), 1);
    // A modulus of 1 passes every check on the key, yet no block of the key text lies below it.
    R_RSA_PUBLIC_KEY tiny = m_public;
    std::memset(tiny.modulus, 0, sizeof tiny.modulus);
    // The modulus is stored with its highest byte first, so setting the last byte gives the value
    // 1.
    tiny.modulus[sizeof tiny.modulus - 1] = 1;
    blob = Blob(tiny);
    EXPECT_EQ(Slot()->ExchangeSessionKey(blob.data(), 260, nullptr, 0, out, &length), 0);
    EXPECT_FALSE(Slot()->GetConnFlag() & IOCPCF_SESSIONKEY);
    EXPECT_STREQ(Slot()->PeekSessionKey(), "");
}

// The session cipher calls take a signed length and room from the host: a negative one, or one beyond what a body may
// hold, is refused before any byte is read or written.
TEST_F(Keys, SessionCipherCallsRefuseLengthsThatNoBodyHas) {
    // Gives slot 0 a key without an exchange.
    m_server.GenRandClientSessionKey(0);
    ASSERT_STRNE(m_server.PeekSessionKeyOfClient(0), "");
    std::vector<BYTE> body(256, 'b');
    // Shows that a valid call succeeds and grows the data, so the -1 results below come from the
    // lengths and not from a missing key. It changes the body, which is therefore refilled.
    ASSERT_GT(m_server.SessionEncryptForClient(0, body.data(), 16, 256), 16) << "the key works";
    body.assign(256, 'b');
    // The row 16, -1 has only its room wrong. 0x10000 is one more than 0xFFFF and comes with ample
    // room, so its length alone must refuse it.
    const struct {
        long length, room;
    } cases[] = {{-1, 256}, {-100, 256}, {16, -1}, {0x10000, 0x20000}, {std::numeric_limits<long>::max(), 256}};
    for (const auto& bad : cases) {
        EXPECT_EQ(m_server.SessionEncryptForClient(0, body.data(), bad.length, bad.room), -1) << bad.length;
        EXPECT_EQ(Slot()->SessionEncrypt(body.data(), bad.length, bad.room), -1) << bad.length;
        // Decrypting takes no room, so the row with the valid length 16 is left out here.
        if (bad.length < 0 || bad.length > 0xFFFF) {
            EXPECT_EQ(m_server.SessionDecryptForClient(0, body.data(), bad.length), -1) << bad.length;
            EXPECT_EQ(Slot()->SessionDecrypt(body.data(), bad.length), -1) << bad.length;
        }
    }
    EXPECT_EQ(body, std::vector<BYTE>(256, 'b')) << "nothing was written";
}

TEST_F(Keys, TheKeyFileIsWrittenWholeForItsOwnerAndSizesAreChecked) {
    TempFolder folder;
    const std::string path = folder.Path("server.key");
    EXPECT_EQ(m_server.SetRSAOptions(5, 0, 3, 1, 0, 0, path.c_str()), 0) << "only five sizes exist";
    ASSERT_EQ(m_server.SetRSAOptions(2, 4, 3, 1, 0, 0, path.c_str()), 1);
    EXPECT_EQ(folder.Read("server.key").size(), 968u);
    if (!IsWindows()) {
        struct stat facts {};
        ASSERT_EQ(stat(path.c_str(), &facts), 0);
        // The mask 077 keeps the rights of the group and of others: mode 0600 gives 0, while 0644
        // would give 044.
        EXPECT_EQ(facts.st_mode & 077, 0u) << "the private key is for its owner only";
    }
    R_RSA_PUBLIC_KEY first;
    ASSERT_EQ(m_server.GetServerPublicKey(&first), 1);
    // The same arguments with the file now present: a newly generated pair would make the
    // comparison below fail.
    ASSERT_EQ(m_server.SetRSAOptions(2, 4, 3, 1, 0, 0, path.c_str()), 1);
    R_RSA_PUBLIC_KEY again;
    m_server.GetServerPublicKey(&again);
    EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0) << "the file's pair is loaded";
    // A pair of another size is replaced.
    ASSERT_EQ(m_server.SetRSAOptions(1, 4, 3, 1, 0, 0, path.c_str()), 1);
    m_server.GetServerPublicKey(&again);
    EXPECT_EQ(+again.bits, 256u);
}

}  // namespace
}  // namespace pavlet::test
