#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/des.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/wire/frames.h"
#include "support/fixtures.h"

namespace pavlet::test {
namespace {

using wire::BodyKeys;

constexpr char kSessionKey[] = "qPsEvD5NpbZPvp1O5TdMu6snU0q9E6wfTHQFpShpFVUYRx5ss0xnhFBEm2UVKnRf";

// The keys of the known answers.
struct VectorKeys {
    VectorKeys(UINT cipherId, UINT hashId, bool ofPlain, bool ofCipher)
        : blowfish("vector-blowfish", 15), des("vector-des", 3) {
        session.SetAlgorithm(cipherId);
        session.SetKey(kSessionKey, sizeof kSessionKey - 1);
        digest.SetHashType(hashId);
        keys.blowfish = &blowfish;
        keys.des = &des;
        keys.session = &session;
        keys.digest = &digest;
        keys.digests = {ofPlain, ofCipher};
    }

    TBlowfish blowfish;
    TDes des;
    TCipherRender session;
    THashRender digest;
    BodyKeys keys;
};

std::vector<BYTE> Bytes(const std::string& text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

struct Frame {
    DWORD bodyAt;
    DWORD packed;
    BYTE flags;
};

Frame RequestOf(const std::vector<BYTE>& frame) {
    tagSKEPREQHEAD head;
    std::memcpy(&head, frame.data(), sizeof head);
    return {wire::kRequestHead + head.m_cExtLen, head.m_wPackedLen, head.m_cFlags};
}

Frame AnswerOf(const std::vector<BYTE>& frame) {
    tagSKEPANSHEAD head;
    std::memcpy(&head, frame.data(), sizeof head);
    EXPECT_EQ(+head.m_dwTag, VORA_ANSWER_TAG);
    return {wire::kAnswerHead, head.m_wPackedLen, head.m_cFlags};
}

// Unpacks the frame's body, and packs the plain body again when the frame is not compressed.
void CheckBody(const std::vector<BYTE>& frame, const Frame& parts, const std::string& plain, VectorKeys& vector) {
    std::vector<BYTE> scratch(wire::kScratchSize);
    ASSERT_EQ(frame.size(), parts.bodyAt + parts.packed);
    std::vector<BYTE> body(frame.begin() + parts.bodyAt, frame.end());
    body.resize(4096);
    const int code = wire::EncryptionCode(parts.flags);
    const bool compressed = wire::IsCompressed(parts.flags);
    const long unpacked =
        wire::UnpackBody(body.data(), parts.packed, 4096, compressed, code, vector.keys, scratch.data());
    ASSERT_GE(unpacked, static_cast<long>(plain.size()));
    // Uncompressed Blowfish and DES bodies keep their padding, which is zero.
    EXPECT_EQ(std::string(body.begin(), body.begin() + plain.size()), plain);
    EXPECT_EQ(std::string(body.begin() + plain.size(), body.begin() + unpacked),
              std::string(unpacked - plain.size(), '\0'));
    if (compressed) return;

    std::vector<BYTE> packed(plain.begin(), plain.end());
    packed.resize(4096, 0xAA);
    const long length =
        wire::PackBody(packed.data(), static_cast<DWORD>(plain.size()), 4096, false, code, vector.keys, scratch.data());
    ASSERT_EQ(length, static_cast<long>(parts.packed));
    EXPECT_EQ(ToHex(std::string(packed.begin(), packed.begin() + length)),
              ToHex(std::string(frame.begin() + parts.bodyAt, frame.end())));
}

TEST(Frames, KnownFramesUnpackToTheirBodiesAndPackToTheirBytes) {
    const auto rows = ReadTable("wire/data/frames.tsv");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row[6]);
        VectorKeys vector(std::stoul(row[2]), std::stoul(row[3]), row[4] == "1", row[5] == "1");
        const std::string plain = FromHex(row[6]);
        const std::vector<BYTE> request = Bytes(FromHex(row[7]));
        const std::vector<BYTE> answer = Bytes(FromHex(row[8]));
        EXPECT_EQ(wire::RequestFrameSize(request.data(), static_cast<DWORD>(request.size())), request.size());
        EXPECT_EQ(wire::AnswerFrameSize(answer.data(), static_cast<DWORD>(answer.size())), answer.size());
        EXPECT_EQ(wire::EncryptionCode(request[0]), std::stoi(row[0]));
        CheckBody(request, RequestOf(request), plain, vector);
        CheckBody(answer, AnswerOf(answer), plain, vector);
    }
}

TEST(Frames, AnIncompleteHeadAsksForTheWholeHead) {
    const BYTE head[12] = {0, 0, 0, 0, 0, 2, 35, 0};
    EXPECT_EQ(wire::RequestFrameSize(head, 11), 12u);
    EXPECT_EQ(wire::RequestFrameSize(head, 12), 12u + 2 + 35);
    EXPECT_EQ(wire::AnswerFrameSize(head, 15), 16u);
}

class BodyCodec : public testing::Test {
protected:
    BodyCodec() : m_vector(9, 9, true, true), m_scratch(wire::kScratchSize), m_buffer(wire::kScratchSize, 0xAA) {}

    long Pack(DWORD length, DWORD room, int code, bool compress = false) {
        return wire::PackBody(m_buffer.data(), length, room, compress, code, m_vector.keys, m_scratch.data());
    }
    long Unpack(DWORD length, DWORD room, int code, bool compressed = false) {
        return wire::UnpackBody(m_buffer.data(), length, room, compressed, code, m_vector.keys, m_scratch.data());
    }

    VectorKeys m_vector;
    std::vector<BYTE> m_scratch;
    std::vector<BYTE> m_buffer;
};

TEST_F(BodyCodec, PaddingIsZeroedAndRoundedPerCode) {
    // Bytes of an earlier use of the buffer lie behind the body; none of them may go out as padding.
    EXPECT_EQ(Pack(9, 100, VORA_ENCRYPT_BLOWFISH), 16);
    EXPECT_EQ(Unpack(16, 100, VORA_ENCRYPT_BLOWFISH), 16);
    EXPECT_EQ(std::string(m_buffer.begin() + 9, m_buffer.begin() + 16), std::string(7, '\0'));
    EXPECT_EQ(Pack(1, 100, VORA_ENCRYPT_DES3), 48);
    EXPECT_EQ(Pack(1, 47, VORA_ENCRYPT_DES3), -1);
    EXPECT_EQ(Unpack(12, 100, VORA_ENCRYPT_BLOWFISH), -1);
}

TEST_F(BodyCodec, TheSessionBodyCarriesBothDigestsAndRefusesTampering) {
    const std::string plain(100, 'p');
    std::memcpy(m_buffer.data(), plain.data(), plain.size());
    // 100 + 64 plain digest, rounded to 8, + 4 trailer + 64 cipher digest.
    const DWORD needed = 168 + 4 + 64;
    EXPECT_EQ(Pack(100, needed - 1, VORA_ENCRYPT_SESSION), -1);
    EXPECT_EQ(m_buffer[100], 0xAA) << "nothing is written when the room is too small";
    ASSERT_EQ(Pack(100, needed, VORA_ENCRYPT_SESSION), static_cast<long>(needed));
    const std::vector<BYTE> packed(m_buffer.begin(), m_buffer.begin() + needed);
    EXPECT_EQ(Unpack(needed, needed, VORA_ENCRYPT_SESSION), 100);
    EXPECT_EQ(std::string(m_buffer.begin(), m_buffer.begin() + 100), plain);

    for (DWORD at : {DWORD{0}, DWORD{170}, needed - 1}) {
        std::copy(packed.begin(), packed.end(), m_buffer.begin());
        m_buffer[at] ^= 1;
        EXPECT_EQ(Unpack(needed, needed, VORA_ENCRYPT_SESSION), -1) << at;
    }
    m_vector.keys.session = nullptr;
    std::copy(packed.begin(), packed.end(), m_buffer.begin());
    EXPECT_EQ(Unpack(needed, needed, VORA_ENCRYPT_SESSION), -1);
}

TEST_F(BodyCodec, ATrailerClaimingBytesThatWereNeverDecipheredIsRefused) {
    m_vector.keys.digests = {false, false};
    ASSERT_EQ(Pack(8, 100, VORA_ENCRYPT_SESSION), 12);
    m_buffer[8] = 9;  // the trailer now claims one byte more than the block holds
    EXPECT_EQ(Unpack(12, 100, VORA_ENCRYPT_SESSION), -1);
}

TEST_F(BodyCodec, BombsOversizeBodiesAndUnknownCodesFail) {
    std::vector<BYTE> zeros(200000, 0);
    uLongf size = static_cast<uLongf>(m_buffer.size());
    ASSERT_EQ(compress(m_buffer.data(), &size, zeros.data(), static_cast<uLong>(zeros.size())), Z_OK);
    EXPECT_EQ(Unpack(static_cast<DWORD>(size), 4096, VORA_ENCRYPT_NONE, true), -1);

    std::memset(m_buffer.data(), 'z', 70000);
    EXPECT_EQ(Pack(70000, 100000, VORA_ENCRYPT_NONE), -1);
    EXPECT_GT(Pack(4000, 4000, VORA_ENCRYPT_NONE, true), 0);
    unsigned seed = 1;
    for (DWORD i = 0; i < 1024; ++i) m_buffer[i] = static_cast<BYTE>((seed = seed * 1103515245 + 12345) >> 16);
    EXPECT_EQ(Pack(1024, 1024, VORA_ENCRYPT_NONE, true), -1) << "noise grows when compressed";
    for (int code : {4, 5, 7}) {
        EXPECT_EQ(Pack(10, 100, code), -1);
        EXPECT_EQ(Unpack(16, 100, code), -1);
    }
}

}  // namespace
}  // namespace pavlet::test
