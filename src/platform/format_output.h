#pragma once

// Where the formatter writes: a caller's buffer, of which it fills what fits, or a string that grows.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace pavlet {

class FormatOutput {
public:
    // Keeps the last byte of the buffer for the terminator.
    FormatOutput(char* buffer, size_t size) : m_buffer(buffer), m_room(size ? size - 1 : 0) {}
    explicit FormatOutput(std::string* text) : m_text(text) {}

    void Append(std::string_view bytes) {
        if (m_text) {
            m_text->append(bytes);
        } else if (m_length < m_room) {
            std::memcpy(m_buffer + m_length, bytes.data(), std::min(bytes.size(), m_room - m_length));
        }
        m_length += bytes.size();
    }

    void Pad(char filler, size_t count) {
        if (m_text) {
            m_text->append(count, filler);
        } else if (m_length < m_room) {
            std::memset(m_buffer + m_length, filler, std::min(count, m_room - m_length));
        }
        m_length += count;
    }

    // The length of the whole result; a buffer is terminated after what fits of it.
    size_t Finish() {
        if (!m_text && m_buffer) m_buffer[std::min(m_length, m_room)] = '\0';
        return m_length;
    }

private:
    char* m_buffer = nullptr;
    size_t m_room = 0;
    std::string* m_text = nullptr;
    size_t m_length = 0;
};

void FormatTo(FormatOutput& output, const char* format, va_list arguments);

}  // namespace pavlet
