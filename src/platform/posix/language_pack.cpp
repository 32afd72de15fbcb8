#include <cstring>

#include "pavlet/platform/encoding.h"
#include "platform/posix/module.h"

namespace pavlet::posix {
namespace {

constexpr std::string_view kHeader = "PAVLET LANGUAGE PACK";

// The text of an entry with its escapes resolved; nothing for a broken escape.
std::optional<std::string> Unescape(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case '\\':
                bytes += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    return bytes;
}

std::optional<WORD> ParseId(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<WORD>(value);
}

std::string_view NextLine(std::string_view& text) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::unique_ptr<Module> Module::Parse(std::string_view pack, std::string path) {
    if (NextLine(pack) != kHeader) return nullptr;
    std::unique_ptr<Module> module(new Module(std::move(path)));
    while (!pack.empty()) {
        const std::string_view line = NextLine(pack);
        if (line.empty() || line[0] == '#') continue;
        // KIND ID TEXT, one blank between each.
        const size_t kindEnd = line.find(' ');
        const size_t idEnd = line.find(' ', kindEnd == line.npos ? line.npos : kindEnd + 1);
        if (idEnd == line.npos) return nullptr;
        const std::string_view kind = line.substr(0, kindEnd);
        const std::optional<WORD> id = ParseId(line.substr(kindEnd + 1, idEnd - kindEnd - 1));
        std::optional<std::string> text = Unescape(line.substr(idEnd + 1));
        if (!id || !text || !IsValidUtf8(*text)) return nullptr;
        if (kind == "STRING") {
            module->m_strings[*id] = AnsiFromUtf8(*text);
        } else if (kind == "HTML") {
            module->m_resources[{kHtmlType, *id}].bytes = std::move(*text);
        } else {
            return nullptr;
        }
    }
    module->BuildStringBlocks();
    return module;
}

void Module::BuildStringBlocks() {
    for (const auto& [id, text] : m_strings) {
        std::string& block = m_resources[{kStringType, static_cast<WORD>(id / 16 + 1)}].bytes;
        if (block.empty()) block.assign(16 * sizeof(WCHAR), '\0');
        // Each of the 16 entries is a length word followed by that many UTF-16 units, in the order of the ids.
        size_t offset = 0;
        for (unsigned entry = 0; entry < id % 16; ++entry) {
            WCHAR length;
            std::memcpy(&length, block.data() + offset, sizeof length);
            offset += (1 + length) * sizeof(WCHAR);
        }
        const WideString wide = ToWide(text);
        const auto length = static_cast<WCHAR>(std::min<size_t>(wide.size(), 0xFFFF));
        std::string entry(reinterpret_cast<const char*>(&length), sizeof length);
        entry.append(reinterpret_cast<const char*>(wide.data()), length * sizeof(WCHAR));
        block.replace(offset, sizeof(WCHAR), entry);
    }
}

const std::string* Module::FindString(WORD id) const {
    const auto found = m_strings.find(id);
    return found == m_strings.end() ? nullptr : &found->second;
}

const OpaqueResource* Module::FindResource(WORD type, WORD name) const {
    const auto found = m_resources.find({type, name});
    return found == m_resources.end() ? nullptr : &found->second;
}

}  // namespace pavlet::posix
