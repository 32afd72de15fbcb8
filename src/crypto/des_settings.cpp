/*
 * Holds the default and fallback pass phrases that the whole process shares. The getters hand out
 * copies made under the lock, so a later change cannot disturb a caller. A new phrase reaches only
 * those objects that are keyed after it is set.
 */
#include <mutex>
#include <string>

#include "crypto/des_family.h"
#include "pavlet/crypto/des.h"

namespace pavlet::crypto {

namespace {

constexpr const char* kBuiltInDefault = "7*3-4=17qwertz!";
constexpr const char* kBuiltInFallback = "absent-code";

struct PassPhrases {
    std::mutex lock;
    std::string defaultText = kBuiltInDefault;    // guarded by lock
    std::string fallbackText = kBuiltInFallback;  // guarded by lock
};

// Never destroyed, so that objects made while the process ends still find their settings.
PassPhrases& Settings() {
    // The language runs this initialization once, even when several threads arrive together.
    static auto* settings = new PassPhrases;
    return *settings;
}

}  // namespace

std::string DesDefaultPassPhrase() {
    std::lock_guard<std::mutex> guard(Settings().lock);
    return Settings().defaultText;
}

std::string DesFallbackPassPhrase() {
    std::lock_guard<std::mutex> guard(Settings().lock);
    return Settings().fallbackText;
}

}  // namespace pavlet::crypto

void TDes::SetDefaultPassPhrase(const char* passPhrase) {
    auto& settings = pavlet::crypto::Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    // The text is copied, so the caller may release its own; null brings back the built-in phrase.
    settings.defaultText = passPhrase ? passPhrase : pavlet::crypto::kBuiltInDefault;
}

void TDes::SetFallbackPassPhrase(const char* passPhrase) {
    auto& settings = pavlet::crypto::Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    settings.fallbackText = passPhrase ? passPhrase : pavlet::crypto::kBuiltInFallback;
}
