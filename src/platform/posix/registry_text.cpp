// The text form of the registry's store.

#include <algorithm>
#include <cstdlib>

#include "platform/posix/registry_store.h"

namespace pavlet::posix {
namespace {

constexpr std::string_view kHeader = "PAVREG 1";
constexpr char kHexDigits[] = "0123456789abcdef";

// Names are written with the bytes that would end a field or a path escaped as %XX.
void AppendEscaped(std::string& out, std::string_view name) {
    for (const char byte : name) {
        const auto code = static_cast<unsigned char>(byte);
        if (code <= 0x20 || code == 0x7F || byte == '%' || byte == '\\') {
            out += '%';
            out += kHexDigits[code >> 4];
            out += kHexDigits[code & 15];
        } else {
            out += byte;
        }
    }
}

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

bool DecodeHex(std::string_view digits, std::string& out) {
    if (digits.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexValue(digits[i]);
        const int low = HexValue(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high << 4 | low);
    }
    return true;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        std::string byte;
        if (i + 2 >= text.size()) return false;
        if (!DecodeHex(text.substr(i + 1, 2), byte)) return false;
        out += byte;
        i += 2;
    }
    return true;
}

bool ParsePath(std::string_view text, KeyPath& path) {
    path.clear();
    while (!text.empty()) {
        const size_t end = std::min(text.find('\\'), text.size());
        std::string name;
        if (end == 0 || !Unescape(text.substr(0, end), name)) return false;
        path.push_back(std::move(name));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return !path.empty();
}

RegistryKey& EnsurePath(RegistryKey& root, const KeyPath& path) {
    RegistryKey* key = &root;
    for (const std::string& name : path) {
        RegistryKey* next = key->FindSubKey(name);
        if (!next) {
            key->subKeys.push_back(RegistryKey{name, {}, {}});
            next = &key->subKeys.back();
        }
        key = next;
    }
    return *key;
}

// "V <type> <hex data or -> <name>"
bool ParseValue(std::string_view line, RegistryValue& value) {
    const size_t typeEnd = line.find(' ', 2);
    if (typeEnd == std::string_view::npos) return false;
    const size_t dataEnd = line.find(' ', typeEnd + 1);
    if (dataEnd == std::string_view::npos) return false;
    const std::string type(line.substr(2, typeEnd - 2));
    char* rest = nullptr;
    const unsigned long number = std::strtoul(type.c_str(), &rest, 10);
    if (type.empty() || *rest != '\0' || number > 0xFFFFFFFFul) return false;
    value.type = static_cast<DWORD>(number);
    const std::string_view data = line.substr(typeEnd + 1, dataEnd - typeEnd - 1);
    if (data != "-" && !DecodeHex(data, value.data)) return false;
    return Unescape(line.substr(dataEnd + 1), value.name);
}

void SerializeKey(std::string& out, const RegistryKey& key, std::string& path) {
    const size_t mark = path.size();
    for (const RegistryKey& sub : key.subKeys) {
        if (mark != 0) path += '\\';
        AppendEscaped(path, sub.name);
        out.append("K ").append(path).append("\n");
        for (const RegistryValue& value : sub.values) {
            out.append("V ").append(std::to_string(value.type)).append(" ");
            if (value.data.empty()) out += '-';
            for (const char byte : value.data) {
                out += kHexDigits[static_cast<unsigned char>(byte) >> 4];
                out += kHexDigits[byte & 15];
            }
            out += ' ';
            AppendEscaped(out, value.name);
            out += '\n';
        }
        SerializeKey(out, sub, path);
        path.resize(mark);
    }
}

}  // namespace

std::string SerializeRegistry(const RegistryKey& root) {
    std::string out(kHeader);
    out += '\n';
    std::string path;
    SerializeKey(out, root, path);
    return out;
}

RegistryKey ParseRegistry(std::string_view text) {
    RegistryKey root;
    RegistryKey* current = nullptr;
    KeyPath path;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.size() > 2 && line.substr(0, 2) == "K ") {
            // A key that cannot be read takes its values with it, rather than giving them to the key before it.
            current = ParsePath(line.substr(2), path) ? &EnsurePath(root, path) : nullptr;
        } else if (line.size() > 2 && line.substr(0, 2) == "V " && current) {
            RegistryValue value;
            if (!ParseValue(line, value)) continue;
            if (RegistryValue* known = current->FindValue(value.name)) {
                *known = std::move(value);
            } else {
                current->values.push_back(std::move(value));
            }
        }
    }
    return root;
}

}  // namespace pavlet::posix
