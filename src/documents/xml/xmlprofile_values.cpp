// The profile's value families, made from the table of value types.

#include <cstring>

#include "documents/xml/xml_value_types.h"

namespace {

namespace values = pavlet::xml_values;

constexpr char kValueAttribute[] = "Val";
constexpr int kNestedFlags = 2;

// "F<index>" from the index's low 16 bits.
struct IndexName {
    explicit IndexName(int index) { SafeSprintf(text, sizeof(text), "F%d", index & 0xFFFF); }
    char text[16];
};

const char* OrValue(const char* attribute) {
    return attribute ? attribute : kValueAttribute;
}

}  // namespace

#define PAVLET_XML_DEFINE_VALUE(Name, Type)                                             \
    Type TXmlSection::GetDefault##Name(const char* name, Type fallback) const {         \
        return values::DefaultOf<values::Name>(*this, name, fallback);                  \
    }                                                                                   \
    BOOL TXmlSection::Read##Name(const char* name, Type& value, Type fallback) const {  \
        return values::ReadOf<values::Name>(*this, name, value, fallback);              \
    }                                                                                   \
    int TXmlSection::Write##Name(const char* name, Type value) {                        \
        return values::WriteOf<values::Name>(*this, name, value);                       \
    }                                                                                   \
    int PX_##Name(TXmlSection* section, const char* name, Type& value, Type fallback) { \
        return values::ExchangeOf<values::Name>(section, name, value, fallback);        \
    }
PAVLET_XML_VALUE_TYPES(PAVLET_XML_DEFINE_VALUE)
#undef PAVLET_XML_DEFINE_VALUE

#define PAVLET_XML_DEFINE_INDEXED(Name, Type)                                          \
    BOOL TXmlSection::ReadIndexed##Name(int index, Type& value, Type fallback) const { \
        return Read##Name(IndexName(index).text, value, fallback);                     \
    }                                                                                  \
    int TXmlSection::WriteIndexed##Name(int index, Type value) {                       \
        return Write##Name(IndexName(index).text, value);                              \
    }
PAVLET_XML_INDEXED_TYPES(PAVLET_XML_DEFINE_INDEXED)
#undef PAVLET_XML_DEFINE_INDEXED

#define PAVLET_XML_DEFINE_NESTED_READ(Name, Type)                                                                   \
    BOOL TXmlSection::ReadNestedVal##Name(const char* child, const char* grandchild, Type& value, Type fallback)    \
        const {                                                                                                     \
        return GetSubSection(child, kNestedFlags)                                                                   \
            .GetSubSection(grandchild, kNestedFlags)                                                                \
            .Read##Name(kValueAttribute, value, fallback);                                                          \
    }                                                                                                               \
    BOOL TXmlSection::ReadChild##Name(const char* child, const char* attribute, Type& value, Type fallback) const { \
        return GetSubSection(child, kNestedFlags).Read##Name(OrValue(attribute), value, fallback);                  \
    }
PAVLET_XML_NESTED_READ_TYPES(PAVLET_XML_DEFINE_NESTED_READ)
#undef PAVLET_XML_DEFINE_NESTED_READ

#define PAVLET_XML_DEFINE_NESTED_WRITE(Name, Type)                                                       \
    int TXmlSection::WriteNestedVal##Name(const char* child, const char* grandchild, Type value) {       \
        TXmlSection target = GetSubSection(child, kNestedFlags).GetSubSection(grandchild, kNestedFlags); \
        return target.Write##Name(kValueAttribute, value);                                               \
    }
PAVLET_XML_NESTED_WRITE_TYPES(PAVLET_XML_DEFINE_NESTED_WRITE)
#undef PAVLET_XML_DEFINE_NESTED_WRITE

#define PAVLET_XML_DEFINE_CHILD_WRITE(Name, Type)                                             \
    int TXmlSection::WriteChild##Name(const char* child, const char* attribute, Type value) { \
        TXmlSection target = GetSubSection(child, kNestedFlags);                              \
        return target.Write##Name(OrValue(attribute), value);                                 \
    }
PAVLET_XML_CHILD_WRITE_TYPES(PAVLET_XML_DEFINE_CHILD_WRITE)
#undef PAVLET_XML_DEFINE_CHILD_WRITE

const char* TXmlSection::GetDefaultString(const char* name, const char* fallback) const {
    return GetDefaultValue(name, fallback);
}

BOOL TXmlSection::ReadString(const char* name, char* buffer, int size, const char* fallback) const {
    return ReadText(name, buffer, size, fallback);
}

int TXmlSection::WriteString(const char* name, const char* value) {
    return WriteText(name, value ? value : "");
}

BOOL TXmlSection::ReadIndexedString(int index, char* buffer, int size, const char* fallback) const {
    return ReadString(IndexName(index).text, buffer, size, fallback);
}

int TXmlSection::WriteIndexedString(int index, const char* value) {
    return WriteString(IndexName(index).text, value);
}

BOOL TXmlSection::ReadNestedValString(const char* child, const char* grandchild, char* buffer, int size,
                                      const char* fallback) const {
    return GetSubSection(child, kNestedFlags)
        .GetSubSection(grandchild, kNestedFlags)
        .ReadString(kValueAttribute, buffer, size, fallback);
}

BOOL TXmlSection::ReadChildString(const char* child, const char* attribute, char* buffer, int size,
                                  const char* fallback) const {
    return GetSubSection(child, kNestedFlags).ReadString(OrValue(attribute), buffer, size, fallback);
}

int TXmlSection::WriteNestedValString(const char* child, const char* grandchild, const char* value) {
    TXmlSection target = GetSubSection(child, kNestedFlags).GetSubSection(grandchild, kNestedFlags);
    return target.WriteString(kValueAttribute, value);
}

int TXmlSection::WriteChildString(const char* child, const char* attribute, const char* value) {
    TXmlSection target = GetSubSection(child, kNestedFlags);
    return target.WriteString(OrValue(attribute), value);
}

int PX_String(TXmlSection* section, const char* name, char* buffer, int size, const char* fallback) {
    if (section == nullptr) return 0;
    if (section->IsLoading()) return section->ReadText(name, buffer, size, fallback);
    const char* preset = section->GetDefaultValue(name, fallback ? fallback : "");
    if (section->IsDefaultCompare() && std::strcmp(buffer ? buffer : "", preset) == 0)
        return section->StoreDefault(name);
    return section->WriteText(name, buffer ? buffer : "");
}
