// A 512-bit private operation and key generation, beside the yardstick's.

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <cstring>
#include <vector>

#include "pavlet/crypto/trsa.h"

namespace {

struct KeyPair {
    R_RSA_PUBLIC_KEY publicKey;
    R_RSA_PRIVATE_KEY privateKey;
};

const KeyPair& Keys() {
    static const KeyPair keys = [] {
        KeyPair generated;
        RsaGenerateKeys(512, 1, &generated.publicKey, &generated.privateKey);
        return generated;
    }();
    return keys;
}

void Rsa512Private_Ours(benchmark::State& state) {
    std::vector<unsigned char> block(68, 0x11);
    for (auto _ : state) {
        std::memset(block.data(), 0x11, 64);
        benchmark::DoNotOptimize(RsaPrivateEncrypt(block.data(), 64, &Keys().privateKey));
    }
}

BIGNUM* Big(const unsigned char* field, int size) {
    return BN_bin2bn(field, size, nullptr);
}

void Rsa512Private_Theirs(benchmark::State& state) {
    const R_RSA_PRIVATE_KEY& key = Keys().privateKey;
    RSA* rsa = RSA_new();
    RSA_set0_key(rsa, Big(key.modulus, 128), Big(key.publicExponent, 128), Big(key.exponent, 128));
    RSA_set0_factors(rsa, Big(key.prime[0], 64), Big(key.prime[1], 64));
    RSA_set0_crt_params(rsa, Big(key.primeExponent[0], 64), Big(key.primeExponent[1], 64), Big(key.coefficient, 64));
    std::vector<unsigned char> in(64, 0x11), out(64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RSA_private_encrypt(64, in.data(), out.data(), rsa, RSA_NO_PADDING));
    }
    RSA_free(rsa);
}

void Rsa512Generate_Ours(benchmark::State& state) {
    KeyPair keys;
    for (auto _ : state) benchmark::DoNotOptimize(RsaGenerateKeys(512, 1, &keys.publicKey, &keys.privateKey));
}

void Rsa512Generate_Theirs(benchmark::State& state) {
    BIGNUM* e = BN_new();
    BN_set_word(e, 65537);
    for (auto _ : state) {
        RSA* rsa = RSA_new();
        benchmark::DoNotOptimize(RSA_generate_key_ex(rsa, 512, e, nullptr));
        RSA_free(rsa);
    }
    BN_free(e);
}

BENCHMARK(Rsa512Private_Ours);
BENCHMARK(Rsa512Private_Theirs);
BENCHMARK(Rsa512Generate_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Rsa512Generate_Theirs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
