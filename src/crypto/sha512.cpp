/*
 * Computes SHA-512 and, with the constructor's flag set, SHA-384, both over one context and one
 * 80-round core. The two differ only in the initial state that Frame::Start loads and in the
 * DigestSize() that Frame::Finish is given. Finish works on a copy of the context, so Final can be
 * called again and gives the same digest until the next Update.
 */
#include <cstring>

#include "crypto/secure.h"
#include "crypto/sha2_core.h"
#include "crypto/sha2_frame.h"
#include "crypto/sha2_tables.h"
#include "pavlet/crypto/digest.h"

namespace pavlet::crypto {

namespace {

// The order within each triple matters: in SHA-512 the third amount of the small functions is a
// shift, the others are rotations.
struct Traits {
    using Word = uint64_t;
    static constexpr int kRounds = 80;
    static constexpr unsigned kBig0[3] = {28, 34, 39}, kBig1[3] = {14, 18, 41};
    static constexpr unsigned kSmall0[3] = {1, 8, 7}, kSmall1[3] = {19, 61, 6};
    static constexpr const Word* kConstants = kSha512Rounds;
    static Word Load(const unsigned char* p) { return LoadBe64(p); }
};

using Frame = Sha2Frame<TDigestSha512::Context, uint64_t, Sha2Core<Traits>::Compress>;

}  // namespace

}  // namespace pavlet::crypto

using pavlet::crypto::Frame;

// A digest finished without an Update is the empty message's, so the state starts as an empty Update leaves it.
TDigestSha512::TDigestSha512(BOOL sha384) : m_bShort(sha384) {
    // Start leaves the held-bytes block untouched for an empty message, so it is cleared here.
    std::memset(&m_context, 0, sizeof(m_context));
    Frame::Start(m_context, m_bShort ? pavlet::crypto::kSha384Initial : pavlet::crypto::kSha512Initial, nullptr, 0);
}

TDigestSha512::~TDigestSha512() {
    pavlet::crypto::SecureWipe(&m_context, sizeof(m_context));
}

void TDigestSha512::Update(const void* data, UINT length) {
    Frame::Start(m_context, m_bShort ? pavlet::crypto::kSha384Initial : pavlet::crypto::kSha512Initial, data, length);
}

int TDigestSha512::Final(void* out) {
    Frame::Finish(m_context, out, DigestSize());
    return 1;
}
