// The symmetric ciphers and digests over 16 KiB buffers, each beside the yardstick's same algorithm in the same run.
// The yardstick's legacy algorithms (Blowfish, DES, RC2, IDEA) come from its legacy provider.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <string>
#include <vector>

#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/crypto/md5.h"

namespace {

constexpr int kBufferSize = 16 * 1024;
const std::string kKey = "0123456789abcdef";

std::vector<unsigned char> Buffer(size_t size) {
    std::vector<unsigned char> buffer(size);
    for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<unsigned char>(i * 131 + 7);
    return buffer;
}

void Ours(benchmark::State& state, UINT id) {
    TCipherRender render;
    render.SetAlgorithm(id);
    render.SetKey(kKey.data(), static_cast<int>(kKey.size()));
    auto in = Buffer(kBufferSize + 32), out = Buffer(kBufferSize + 32);
    for (auto _ : state) {
        benchmark::DoNotOptimize(render.EncryptBuffer(in.data(), kBufferSize, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBufferSize);
}

void Theirs(benchmark::State& state, const char* name, int keyLength, int rc2Bits) {
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)standard;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (!cipher) {
        state.SkipWithError("the yardstick lacks this cipher");
        return;
    }
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, cipher, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(context, keyLength);
    if (rc2Bits) EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_SET_RC2_KEY_BITS, rc2Bits, nullptr);
    std::vector<unsigned char> key(keyLength, 0x5a);
    EVP_EncryptInit_ex(context, nullptr, nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    auto in = Buffer(kBufferSize), out = Buffer(kBufferSize + 64);
    for (auto _ : state) {
        int written = 0;
        EVP_EncryptUpdate(context, out.data(), &written, in.data(), kBufferSize);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBufferSize);
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
}

void Blowfish_Ours(benchmark::State& state) {
    Ours(state, 9);
}
void Blowfish_Theirs(benchmark::State& state) {
    Theirs(state, "BF-ECB", 16, 0);
}
void Des_Ours(benchmark::State& state) {
    Ours(state, 8);
}
void Des_Theirs(benchmark::State& state) {
    Theirs(state, "DES-ECB", 8, 0);
}
void TripleDes_Ours(benchmark::State& state) {
    Ours(state, 5);
}
void TripleDes_Theirs(benchmark::State& state) {
    Theirs(state, "DES-EDE3-ECB", 24, 0);
}
void Rc2_Ours(benchmark::State& state) {
    Ours(state, 0);
}
void Rc2_Theirs(benchmark::State& state) {
    Theirs(state, "RC2-ECB", 16, 1024);
}
void Idea_Ours(benchmark::State& state) {
    Ours(state, 4);
}
void Idea_Theirs(benchmark::State& state) {
    Theirs(state, "IDEA-ECB", 16, 0);
}
void Rc5_Ours(benchmark::State& state) {
    Ours(state, 2);
}
void Rc6_Ours(benchmark::State& state) {
    Ours(state, 3);
}

BENCHMARK(Blowfish_Ours);
BENCHMARK(Blowfish_Theirs);
BENCHMARK(Des_Ours);
BENCHMARK(Des_Theirs);
BENCHMARK(Rc2_Ours);
BENCHMARK(Rc2_Theirs);
BENCHMARK(TripleDes_Ours);
BENCHMARK(TripleDes_Theirs);
BENCHMARK(Idea_Ours);
BENCHMARK(Idea_Theirs);
BENCHMARK(Rc5_Ours);
BENCHMARK(Rc6_Ours);

void DigestOurs(benchmark::State& state, UINT id) {
    THashRender render;
    render.SetHashType(id);
    auto in = Buffer(kBufferSize);
    unsigned char out[64];
    for (auto _ : state) {
        render.Update(in.data(), kBufferSize);
        render.Final(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * kBufferSize);
}

void DigestTheirs(benchmark::State& state, const char* name) {
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (!md) {
        state.SkipWithError("the yardstick lacks this digest");
        return;
    }
    auto in = Buffer(kBufferSize);
    unsigned char out[64];
    unsigned int size = 0;
    for (auto _ : state) {
        EVP_Digest(in.data(), kBufferSize, out, &size, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * kBufferSize);
    EVP_MD_free(md);
}

void Md5_Ours(benchmark::State& state) {
    auto in = Buffer(kBufferSize);
    tagMD5BIN out;
    for (auto _ : state) {
        Md5Buffer(in.data(), kBufferSize, &out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * kBufferSize);
}
void Md5_Theirs(benchmark::State& state) {
    DigestTheirs(state, "MD5");
}
void Sha512_Ours(benchmark::State& state) {
    DigestOurs(state, 9);
}
void Sha512_Theirs(benchmark::State& state) {
    DigestTheirs(state, "SHA512");
}
void Sha256_Ours(benchmark::State& state) {
    DigestOurs(state, 7);
}
void Sha256_Theirs(benchmark::State& state) {
    DigestTheirs(state, "SHA256");
}
void Sha1_Ours(benchmark::State& state) {
    DigestOurs(state, 3);
}
void Sha1_Theirs(benchmark::State& state) {
    DigestTheirs(state, "SHA1");
}
void Md5BigEndianWords_Ours(benchmark::State& state) {
    DigestOurs(state, 1);
}
void Md2_Ours(benchmark::State& state) {
    DigestOurs(state, 0);
}
void Md2_Theirs(benchmark::State& state) {
    DigestTheirs(state, "MD2");
}

BENCHMARK(Md5_Ours);
BENCHMARK(Md5_Theirs);
BENCHMARK(Sha512_Ours);
BENCHMARK(Sha512_Theirs);
BENCHMARK(Sha256_Ours);
BENCHMARK(Sha256_Theirs);
BENCHMARK(Sha1_Ours);
BENCHMARK(Sha1_Theirs);
BENCHMARK(Md5BigEndianWords_Ours);
BENCHMARK(Md2_Ours);
BENCHMARK(Md2_Theirs);

}  // namespace
