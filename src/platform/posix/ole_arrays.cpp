// Safe arrays of the value types, BSTR and VARIANT elements: one block of elements, first dimension fastest.

#include <cstdlib>
#include <cstring>
#include <new>

#include "pavlet/platform/variant_conversion.h"

namespace {

constexpr USHORT kFeatureBstr = 0x100;
constexpr USHORT kFeatureVariant = 0x800;

ULONG TotalElements(const SAFEARRAY* array) {
    ULONG total = 1;
    for (USHORT i = 0; i < array->cDims; ++i) total *= array->rgsabound[i].cElements;
    return array->cDims ? total : 0;
}

// Bounds are stored last dimension first; the index gives the first dimension first.
bool Offset(const SAFEARRAY* array, const LONG* index, size_t* offset) {
    size_t position = 0;
    size_t stride = 1;
    for (USHORT dimension = 0; dimension < array->cDims; ++dimension) {
        const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - 1 - dimension];
        const LONG relative = index[dimension] - bound.lLbound;
        if (relative < 0 || static_cast<ULONG>(relative) >= bound.cElements) return false;
        position += static_cast<size_t>(relative) * stride;
        stride *= bound.cElements;
    }
    *offset = position * array->cbElements;
    return true;
}

void ClearElements(SAFEARRAY* array) {
    const ULONG count = TotalElements(array);
    if (array->fFeatures & kFeatureBstr) {
        auto* texts = static_cast<BSTR*>(array->pvData);
        for (ULONG i = 0; i < count; ++i) SysFreeString(texts[i]);
    } else if (array->fFeatures & kFeatureVariant) {
        auto* values = static_cast<VARIANT*>(array->pvData);
        for (ULONG i = 0; i < count; ++i) VariantClear(&values[i]);
    }
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, SAFEARRAYBOUND* bounds) {
    const ULONG size = pavlet::VariantTypeSize(type);
    if (size == 0 || dimensions == 0 || !bounds) return nullptr;
    const size_t header = sizeof(SAFEARRAY) + (dimensions - 1) * sizeof(SAFEARRAYBOUND);
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, header));
    if (!array) return nullptr;
    array->cDims = static_cast<USHORT>(dimensions);
    array->cbElements = size;
    array->fFeatures = type == VT_BSTR ? kFeatureBstr : type == VT_VARIANT ? kFeatureVariant : 0;
    // The caller gives the bounds first dimension first; they are kept in reverse.
    for (UINT i = 0; i < dimensions; ++i) array->rgsabound[dimensions - 1 - i] = bounds[i];
    const size_t count = TotalElements(array);
    array->pvData = std::calloc(count ? count : 1, size);
    if (!array->pvData) {
        std::free(array);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements) {
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(type, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    if (array->cLocks) return DISP_E_ARRAYISLOCKED;
    ClearElements(array);
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** target) {
    if (!target) return E_INVALIDARG;
    *target = nullptr;
    if (!source) return S_OK;
    const size_t header = sizeof(SAFEARRAY) + (source->cDims - 1) * sizeof(SAFEARRAYBOUND);
    auto* copy = static_cast<SAFEARRAY*>(std::malloc(header));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, source, header);
    copy->cLocks = 0;
    const ULONG count = TotalElements(source);
    copy->pvData = std::calloc(count ? count : 1, source->cbElements);
    if (!copy->pvData) {
        std::free(copy);
        return E_OUTOFMEMORY;
    }
    if (source->fFeatures & kFeatureBstr) {
        auto* from = static_cast<BSTR*>(source->pvData);
        auto* to = static_cast<BSTR*>(copy->pvData);
        for (ULONG i = 0; i < count; ++i)
            to[i] = from[i] ? SysAllocStringByteLen(reinterpret_cast<const char*>(from[i]), SysStringByteLen(from[i]))
                            : nullptr;
    } else if (source->fFeatures & kFeatureVariant) {
        auto* from = static_cast<VARIANT*>(source->pvData);
        auto* to = static_cast<VARIANT*>(copy->pvData);
        for (ULONG i = 0; i < count; ++i) pavlet::CopyVariant(&to[i], from[i]);
    } else {
        std::memcpy(copy->pvData, source->pvData, size_t{count} * source->cbElements);
    }
    *target = copy;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims) return DISP_E_BADINDEX;
    *bound = array->rgsabound[array->cDims - dimension].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& range = array->rgsabound[array->cDims - dimension];
    *bound = range.lLbound + static_cast<LONG>(range.cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* index, void* element) {
    if (!array || !index || !element) return E_INVALIDARG;
    size_t offset;
    if (!Offset(array, index, &offset)) return DISP_E_BADINDEX;
    const char* source = static_cast<const char*>(array->pvData) + offset;
    if (array->fFeatures & kFeatureBstr) {
        BSTR text = *reinterpret_cast<const BSTR*>(source);
        *static_cast<BSTR*>(element) =
            text ? SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text)) : nullptr;
    } else if (array->fFeatures & kFeatureVariant) {
        auto* target = static_cast<VARIANT*>(element);
        VariantInit(target);
        return pavlet::CopyVariant(target, *reinterpret_cast<const VARIANT*>(source));
    } else {
        std::memcpy(element, source, array->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* index, void* element) {
    if (!array || !index) return E_INVALIDARG;
    size_t offset;
    if (!Offset(array, index, &offset)) return DISP_E_BADINDEX;
    char* target = static_cast<char*>(array->pvData) + offset;
    if (array->fFeatures & kFeatureBstr) {
        auto* slot = reinterpret_cast<BSTR*>(target);
        BSTR text = static_cast<BSTR>(element);
        BSTR copy = text ? SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text)) : nullptr;
        if (text && !copy) return E_OUTOFMEMORY;
        SysFreeString(*slot);
        *slot = copy;
    } else if (array->fFeatures & kFeatureVariant) {
        auto* slot = reinterpret_cast<VARIANT*>(target);
        VariantClear(slot);
        return pavlet::CopyVariant(slot, *static_cast<const VARIANT*>(element));
    } else {
        if (!element) return E_INVALIDARG;
        std::memcpy(target, element, array->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data) return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}
