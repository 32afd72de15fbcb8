// The system message table's texts for the result codes that the library raises.

#include "pavlet/platform/com_support.h"

namespace pavlet {

std::string SystemResultMessage(HRESULT result) {
    struct Entry {
        HRESULT code;
        const char* text;
    };
    static const Entry kMessages[] = {
        {S_OK, "The operation completed successfully."},
        {E_NOTIMPL, "Not implemented"},
        {E_NOINTERFACE, "No such interface supported"},
        {E_POINTER, "Invalid pointer"},
        {E_ABORT, "Operation aborted"},
        {E_FAIL, "Unspecified error"},
        {E_UNEXPECTED, "Catastrophic failure"},
        {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
        {E_INVALIDARG, "The parameter is incorrect."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {DISP_E_OVERFLOW, "Out of present range."},
        {DISP_E_BADINDEX, "Invalid index."},
        {DISP_E_BADVARTYPE, "Bad variable type."},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {CO_E_CLASSSTRING, "Invalid class string"},
    };
    for (const Entry& entry : kMessages) {
        if (entry.code == result) return entry.text;
    }
    return std::string();
}

}  // namespace pavlet
