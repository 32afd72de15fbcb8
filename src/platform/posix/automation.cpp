#include "pavlet/platform/automation.h"

namespace pavlet {

HRESULT CallAutomation(const char*, const char*, const std::vector<std::string>&) {
    return REGDB_E_CLASSNOTREG;  // no automation objects here
}

}  // namespace pavlet
