// Reads any text as a language pack and looks up what it may hold.

#include <cstdint>
#include <string_view>

#include "platform/posix/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto module = pavlet::posix::Module::Parse(text, "pack");
    if (!module) return 0;
    for (WORD id = 0; id < 64; ++id) {
        module->FindString(id);
        module->FindResource(pavlet::posix::kStringType, static_cast<WORD>(id + 1));
        module->FindResource(pavlet::posix::kHtmlType, id);
    }
    return 0;
}
