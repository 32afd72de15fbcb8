// _bstr_t: one BSTR shared between copies, with its ANSI form made on demand.

#include <cstring>

#include "pavlet/platform/com_support.h"
#include "pavlet/platform/encoding.h"

struct _bstr_t::Data {
    explicit Data(BSTR owned) : text(owned) {}
    ~Data() { SysFreeString(text); }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    BSTR text;
    std::unique_ptr<std::string> ansi;
};

namespace {
const WCHAR kEmpty[1] = {0};
}

_bstr_t::_bstr_t(const char* ansi) {
    if (!ansi) return;
    const pavlet::WideString wide = pavlet::ToWide(ansi);
    m_data = std::make_shared<Data>(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
}

_bstr_t::_bstr_t(const WCHAR* wide) {
    if (wide) m_data = std::make_shared<Data>(SysAllocString(wide));
}

_bstr_t::_bstr_t(const std::basic_string<WCHAR>& wide)
    : m_data(std::make_shared<Data>(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())))) {}

_bstr_t::_bstr_t(BSTR text, bool copy) {
    if (!text) return;
    m_data = std::make_shared<Data>(copy ? SysAllocStringLen(text, SysStringLen(text)) : text);
}

const WCHAR* _bstr_t::wide() const {
    return m_data && m_data->text ? m_data->text : kEmpty;
}

_bstr_t::operator const char*() const {
    if (!m_data) return "";
    if (!m_data->ansi) {
        m_data->ansi = std::make_unique<std::string>(pavlet::FromWide(pavlet::WideStringView(wide(), length())));
    }
    return m_data->ansi->c_str();
}

UINT _bstr_t::length() const {
    return m_data ? SysStringLen(m_data->text) : 0;
}

BSTR _bstr_t::copy() const {
    return SysAllocStringLen(wide(), length());
}

bool _bstr_t::operator==(const _bstr_t& other) const {
    return length() == other.length() && std::memcmp(wide(), other.wide(), length() * sizeof(WCHAR)) == 0;
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& other) {
    pavlet::WideString joined(wide(), length());
    joined.append(other.wide(), other.length());
    m_data = std::make_shared<Data>(SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size())));
    return *this;
}
