#pragma once

#include "pavlet/host/registry.h"

namespace pavlet::host {

// Closes a registry key, when there is one, at the end of the scope.
struct KeyCloser {
    HKEY key;
    ~KeyCloser() {
        if (key) RegCloseKey(key);
    }
};

}  // namespace pavlet::host
