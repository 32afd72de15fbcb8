/*
 * Implements SHA-256 and SHA-224 as one digest class over a shared SHA-2 frame. The two variants
 * use the same compression and differ in their initial state and digest size. The frame receives
 * Compress as a template argument, and Compress chooses between processor instructions and
 * portable code at each call.
 */
#include <cstring>

#include "crypto/secure.h"
#include "crypto/sha2_core.h"
#include "crypto/sha2_frame.h"
#include "crypto/sha2_tables.h"
#include "crypto/sha_instructions.h"
#include "pavlet/crypto/digest.h"

namespace pavlet::crypto {

namespace {

struct Traits {
    using Word = uint32_t;
    static constexpr int kRounds = 64;
    static constexpr unsigned kBig0[3] = {2, 13, 22}, kBig1[3] = {6, 11, 25};
    // The first two numbers are rotations, but the third is a plain right shift.
    static constexpr unsigned kSmall0[3] = {7, 18, 3}, kSmall1[3] = {17, 19, 10};
    static constexpr const Word* kConstants = kSha256Rounds;
    static Word Load(const unsigned char* p) { return LoadBe32(p); }
};

void Compress(uint32_t* state, const unsigned char* blocks, size_t count) {
    if (ShaInstructionsInUse())
        Sha256CompressWithInstructions(state, blocks, count);
    else
        Sha2Core<Traits>::Compress(state, blocks, count);
}

using Frame = Sha2Frame<TDigestSha256::Context, uint32_t, Compress>;

}  // namespace

}  // namespace pavlet::crypto

using pavlet::crypto::Frame;

// A digest finished without an Update is the empty message's, so the state starts as an empty Update leaves it.
TDigestSha256::TDigestSha256(BOOL sha224) : m_bShort(sha224) {
    std::memset(&m_context, 0, sizeof(m_context));
    Frame::Start(m_context, m_bShort ? pavlet::crypto::kSha224Initial : pavlet::crypto::kSha256Initial, nullptr, 0);
}

TDigestSha256::~TDigestSha256() {
    pavlet::crypto::SecureWipe(&m_context, sizeof(m_context));
}

void TDigestSha256::Update(const void* data, UINT length) {
    // The initial values go along with each call, because the constructor and Update share
    // Frame::Start.
    Frame::Start(m_context, m_bShort ? pavlet::crypto::kSha224Initial : pavlet::crypto::kSha256Initial, data, length);
}

int TDigestSha256::Final(void* out) {
    // DigestSize() tells the frame how much to write, so out must have room for that many bytes.
    Frame::Finish(m_context, out, DigestSize());
    return 1;
}
