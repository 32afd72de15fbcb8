#pragma once

#include "pavlet/platform/system.h"

// The common root of the cipher and digest objects: deleting any of them through this class is safe.
class PAVLET_API TSecurityObject {
public:
    TSecurityObject() = default;
    virtual ~TSecurityObject();
    TSecurityObject(const TSecurityObject&) = delete;
    TSecurityObject& operator=(const TSecurityObject&) = delete;
};
