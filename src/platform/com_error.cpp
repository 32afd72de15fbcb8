// _com_error and its standard message texts.

#include "pavlet/platform/com_support.h"
#include "pavlet/platform/format.h"

_com_error::_com_error(HRESULT result, const _bstr_t& description, const _bstr_t& source)
    : m_result(result), m_description(description), m_source(source) {}

const char* _com_error::ErrorMessage() const {
    if (m_message.empty()) {
        m_message = pavlet::SystemResultMessage(m_result);
        const auto code = static_cast<DWORD>(m_result);
        const DWORD dispatch = (code - 0x200) & 0xFFFF;
        if (!m_message.empty()) {
        } else if (code >= 0x80040200 && code <= 0x8004FFFF && dispatch != 0) {
            m_message = pavlet::Format("IDispatch error #%d", static_cast<int>(dispatch));
        } else {
            m_message = pavlet::Format("Unknown error 0x%0lX", static_cast<DWORD>(code));
        }
    }
    return m_message.c_str();
}

void _com_issue_error(HRESULT result) {
    throw _com_error(result);
}

namespace pavlet {

void RaiseComError(HRESULT result, const char* description, const char* source) {
    throw _com_error(result, _bstr_t(description), _bstr_t(source));
}

}  // namespace pavlet
