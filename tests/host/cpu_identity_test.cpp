// The processor's signature and what it says.

#include <cctype>
#include <cstring>

#include "host/cpu_identity.h"
#include "host/host_fixtures.h"
#include "pavlet/host/hardware_id.h"

namespace pavlet::test {
namespace {

TEST(CpuIdentityTest, SignaturesSplitIntoTheirFields) {
    struct Case {
        DWORD signature;
        const char* text;
        WORD type, family, extFamily, model, extModel, stepping;
    } cases[] = {
        {0x000306C3, "000306c3", 0, 6, 0, 0xC, 0, 3},
        {0x00A60F12, "00a60f12", 0, 0xF, 0xA0, 1, 0, 2},
        {0x000F3FF0, "000f3ff0", 3, 0xF, 0, 0xF, 0xF0, 0},
    };
    const DWORD vendor[3] = {0x756E6547, 0x49656E69, 0x6C65746E};  // EBX, EDX, ECX
    for (const Case& test : cases) {
        CCpuIdInfo info;
        info.Decode(vendor, test.signature);
        EXPECT_STREQ(info.GetSignature(), test.text);
        EXPECT_STREQ(info.GetVendor(), "GenuineIntel");
        EXPECT_EQ(info.GetType(), test.type) << test.text;
        EXPECT_EQ(info.GetFamily(), test.family) << test.text;
        EXPECT_EQ(info.GetExtFamily(), test.extFamily) << test.text;
        EXPECT_EQ(info.GetModel(), test.model) << test.text;
        EXPECT_EQ(info.GetExtModel(), test.extModel) << test.text;
        EXPECT_EQ(info.GetStepping(), test.stepping) << test.text;
    }
}

TEST(CpuIdentityTest, TheSignatureIsEightLowerCaseDigitsWhateverTheProcessorNumber) {
    if (!IsCpuIdSupported()) GTEST_SKIP() << "this processor has no CPUID";
    char first[16] = {}, other[16] = {};
    ASSERT_TRUE(ReadCpuInfo(0, first, sizeof first));
    ASSERT_TRUE(ReadCpuInfo(57, other, sizeof other));
    EXPECT_STREQ(first, other);
    ASSERT_EQ(std::strlen(first), 8u);
    for (const char c : std::string(first)) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f')) << first;
    char small[4] = "xyz";
    ASSERT_TRUE(ReadCpuInfo(0, small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(first, 3));
}

}  // namespace
}  // namespace pavlet::test
