/*
 * Builds triple DES and its wide-block forms from the single pass of the core. DesFamilySchedules
 * prepares three schedules, DesFamilyBlock applies them to one block, and DesDeriveKey uses both
 * on a fixed seed to turn a pass phrase into a key. The direction lives in the schedules alone, so
 * the block function is the same for encryption and decryption.
 */
#include "crypto/des_family.h"

#include <cstring>
#include <utility>

#include "crypto/bytes.h"
#include "crypto/des_core.h"
#include "crypto/secure.h"

namespace pavlet::crypto {

void DesFamilySchedules(const unsigned char* key, int keyBytes, bool decrypt, uint32_t* first, uint32_t* second,
                        uint32_t* third) {
    if (keyBytes == 8) {
        DesBuildSchedule(key, decrypt, first);
        // Mode 1's second and third passes run with zero schedules and so cancel each other.
        std::memset(second, 0, kDesScheduleWords * sizeof(uint32_t));
        std::memset(third, 0, kDesScheduleWords * sizeof(uint32_t));
        return;
    }
    // The middle pass runs against the direction of the outer two, as in the usual
    // encrypt-decrypt-encrypt scheme.
    DesBuildSchedule(key + 8, !decrypt, second);
    if (keyBytes == 16) {
        DesBuildSchedule(key, decrypt, first);
        DesBuildSchedule(key, decrypt, third);
        return;
    }
    // Decryption must undo the last pass first, so the outer keys change places; with 16 bytes
    // both outer passes share one key.
    DesBuildSchedule(decrypt ? key + 16 : key, decrypt, first);
    DesBuildSchedule(decrypt ? key : key + 16, decrypt, third);
}

void DesFamilyBlock(unsigned char* block, int blockBytes, const uint32_t* first, const uint32_t* second,
                    const uint32_t* third) {
    const int words = blockBytes / 4;
    uint32_t w[6];
    for (int i = 0; i < words; ++i) w[i] = LoadBe32(block + 4 * i);
    if (words == 2) {
        DesPass(w[0], w[1], first);
        DesPass(w[0], w[1], second);
        DesPass(w[0], w[1], third);
    } else {
        // The halves trade words between the stages, so that each stage mixes the whole wide block.
        const uint32_t* stages[3] = {first, second, third};
        for (int stage = 0; stage < 3; ++stage) {
            for (int i = 0; i < words; i += 2) DesPass(w[i], w[i + 1], stages[stage]);
            // No trade follows the last stage. Each trade undoes itself, so the stages taken in
            // reverse with opposite schedules restore the block.
            if (stage == 2) break;
            // For six words the pairs become (0,2), (1,4) and (3,5).
            std::swap(w[1], w[2]);
            if (words == 6) std::swap(w[3], w[4]);
        }
    }
    for (int i = 0; i < words; ++i) StoreBe32(block + 4 * i, w[i]);
    SecureWipe(w, sizeof(w));
}

void DesDeriveKey(const char* passPhrase, int keyBytes, unsigned char* key) {
    static constexpr unsigned char kSeed[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98,
                                                0x76, 0x54, 0x32, 0x10, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};
    // The seed's schedules: two-key for keys of 8 and 16 bytes, three-key for 24.
    uint32_t schedules[3][kDesScheduleWords];
    // Passing 8 on would clear the second and third schedules, so short keys use the two-key form
    // here.
    DesFamilySchedules(kSeed, keyBytes == 24 ? 24 : 16, false, schedules[0], schedules[1], schedules[2]);
    // Writes 24 bytes whatever keyBytes is, so the caller's array must hold that many; those
    // beyond keyBytes stay zero.
    std::memset(key, 0, 24);
    std::memcpy(key, kSeed, keyBytes);
    size_t remaining = strnlen(passPhrase, 259);
    const char* next = passPhrase;
    // Each piece is XORed into the key, which is then enciphered, so later pieces build on earlier
    // ones: 20 characters with a 16-byte key take two turns, of 16 and 4. The body runs once even
    // for an empty phrase.
    do {
        const size_t chunk = remaining < static_cast<size_t>(keyBytes) ? remaining : keyBytes;
        for (size_t i = 0; i < chunk; ++i) key[i] ^= static_cast<unsigned char>(next[i] & 0x7f);
        next += chunk;
        remaining -= chunk;
        DesFamilyBlock(key, keyBytes, schedules[0], schedules[1], schedules[2]);
    } while (remaining > 0);
    SecureWipe(schedules, sizeof(schedules));
}

}  // namespace pavlet::crypto
