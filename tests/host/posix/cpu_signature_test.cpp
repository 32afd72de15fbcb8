// The processor's signature against what the kernel tells of the same processor.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "host/host_fixtures.h"
#include "pavlet/host/hardware_id.h"

namespace pavlet::test {
namespace {

// The fields of the first processor in /proc/cpuinfo.
std::map<std::string, std::string> FirstProcessor() {
    std::map<std::string, std::string> fields;
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line) && !line.empty();) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        fields[key] = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    }
    return fields;
}

// Family, model and stepping as the kernel works them out from the same signature: the extended family adds to
// family 15, and the extended model goes above the model from family 6 on.
TEST(CpuSignatureTest, DecodesToTheKernelsFamilyModelAndStepping) {
    std::map<std::string, std::string> kernel = FirstProcessor();
    if (!kernel.count("cpu family") || !kernel.count("model") || !kernel.count("stepping"))
        GTEST_SKIP() << "the kernel tells no family, model and stepping of this processor";
    char text[16];
    ASSERT_TRUE(ReadCpuInfo(0, text, sizeof text));
    const unsigned long signature = std::strtoul(text, nullptr, 16);
    unsigned family = (signature >> 8) & 0xF;
    unsigned model = (signature >> 4) & 0xF;
    if (family == 0xF) family += (signature >> 20) & 0xFF;
    if (family >= 6) model |= ((signature >> 16) & 0xF) << 4;
    EXPECT_EQ(std::to_string(family), kernel["cpu family"]) << text;
    EXPECT_EQ(std::to_string(model), kernel["model"]) << text;
    EXPECT_EQ(std::to_string(signature & 0xF), kernel["stepping"]) << text;
}

}  // namespace
}  // namespace pavlet::test
