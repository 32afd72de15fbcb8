// Reading and changing INI text line by line.

#include "platform/posix/profile_document.h"

#include "platform/posix/registry_store.h"

namespace pavlet::posix {
namespace {

constexpr size_t npos = std::string::npos;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

ProfileDocument::Line ProfileDocument::Classify(std::string text) {
    Line line;
    const std::string_view body = Trim(text);
    if (!body.empty() && body.front() == '[') {
        const size_t close = body.find(']');
        line.isSection = true;
        line.section = std::string(Trim(body.substr(1, close == npos ? npos : close - 1)));
    } else if (!body.empty() && body.front() != ';') {
        const size_t equals = body.find('=');
        if (equals != npos) {
            line.isKey = true;
            line.key = std::string(Trim(body.substr(0, equals)));
        }
    }
    line.text = std::move(text);
    return line;
}

ProfileDocument::ProfileDocument(std::string_view text) {
    const size_t firstEnd = text.find('\n');
    if (firstEnd != npos && (firstEnd == 0 || text[firstEnd - 1] != '\r')) m_lineEnd = "\n";
    m_endsWithLineEnd = text.empty() || text.back() == '\n';
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == npos) end = text.size();
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_lines.push_back(Classify(std::string(line)));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

std::string ProfileDocument::Text() const {
    std::string text;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        text += m_lines[i].text;
        if (i + 1 < m_lines.size() || m_endsWithLineEnd) text += m_lineEnd;
    }
    return text;
}

size_t ProfileDocument::FindSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].isSection && SameName(m_lines[i].section, section)) return i;
    }
    return npos;
}

size_t ProfileDocument::SectionEnd(size_t header) const {
    size_t end = header + 1;
    while (end < m_lines.size() && !m_lines[end].isSection) ++end;
    return end;
}

size_t ProfileDocument::FindKey(size_t header, std::string_view key) const {
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        if (m_lines[i].isKey && SameName(m_lines[i].key, key)) return i;
    }
    return npos;
}

std::vector<std::string> ProfileDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        if (line.isSection) names.push_back(line.section);
    }
    return names;
}

std::vector<std::string> ProfileDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const size_t header = FindSection(section);
    if (header == npos) return names;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        if (m_lines[i].isKey) names.push_back(m_lines[i].key);
    }
    return names;
}

std::optional<std::string> ProfileDocument::Value(std::string_view section, std::string_view key) const {
    const size_t header = FindSection(section);
    const size_t found = header == npos ? npos : FindKey(header, key);
    if (found == npos) return std::nullopt;
    const std::string& text = m_lines[found].text;
    std::string_view value = Trim(std::string_view(text).substr(text.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

void ProfileDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    std::string text = std::string(key).append("=").append(value);
    size_t header = FindSection(section);
    if (header == npos) {
        m_lines.push_back(Classify("[" + std::string(section) + "]"));
        m_lines.push_back(Classify(std::move(text)));
        m_endsWithLineEnd = true;
        return;
    }
    if (const size_t found = FindKey(header, key); found != npos) {
        m_lines[found] = Classify(std::move(text));
        return;
    }
    // A new key goes after the section's last key, so that blank lines and comments before the next section stay
    // with that section.
    size_t at = header + 1;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        if (m_lines[i].isKey) at = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Classify(std::move(text)));
    if (at == m_lines.size() - 1) m_endsWithLineEnd = true;
}

bool ProfileDocument::RemoveKey(std::string_view section, std::string_view key) {
    const size_t header = FindSection(section);
    const size_t found = header == npos ? npos : FindKey(header, key);
    if (found == npos) return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(found));
    return true;
}

bool ProfileDocument::RemoveSection(std::string_view section) {
    const size_t header = FindSection(section);
    if (header == npos) return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
    return true;
}

}  // namespace pavlet::posix
