#pragma once

// What the host services' tests share.

#include <string>

#include "support/fixtures.h"

namespace pavlet::test {

// Points this process's registry at a folder of the test's own, where the platform lets it choose; the system's
// registry is used as it is elsewhere.
void UseRegistryFolder(const std::string& folder);

// A registry folder for one test; the keys that a test writes go below a company of its own.
class RegistryFixture : public testing::Test {
protected:
    void SetUp() override { UseRegistryFolder(m_folder.Path("registry")); }

    TempFolder m_folder;
};

}  // namespace pavlet::test
