#include "support/fixtures.h"

#include <filesystem>
#include <sstream>
#include <thread>

#include "pavlet/platform/file_io.h"
#include "pavlet/platform/random.h"

namespace pavlet::test {
namespace {

std::string ReadOrFail(const std::string& path) {
    const std::optional<std::string> content = ReadWholeFile(path.c_str());
    EXPECT_TRUE(content) << "cannot read " << path;
    return content.value_or("");
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string DataPath(std::string_view relative) {
    return std::string(PAVLET_TESTS_FOLDER "/").append(relative);
}

std::vector<std::vector<std::string>> ReadTable(std::string_view relative) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(ReadOrFail(DataPath(relative)));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream cells(line + '\t');
        rows.emplace_back();
        for (std::string cell; std::getline(cells, cell, '\t');) rows.back().push_back(cell);
    }
    return rows;
}

std::string FromHex(std::string_view digits) {
    std::string bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

std::string ToHex(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    for (const unsigned char byte : bytes) digits += {kDigits[byte >> 4], kDigits[byte & 15]};
    return digits;
}

TempFolder::TempFolder() {
    char unique[8];
    EXPECT_TRUE(SecureRandom(unique, sizeof unique));
    const auto folder = std::filesystem::temp_directory_path() / ("pavlet-" + ToHex({unique, sizeof unique}));
    std::filesystem::create_directory(folder);
    m_path = (folder / "").string();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::Path(std::string_view name) const {
    return std::string(m_path).append(name);
}

std::string TempFolder::Write(std::string_view name, std::string_view content) const {
    std::string path = Path(name);
    const FilePtr file = OpenStream(path.c_str(), "wb");
    EXPECT_TRUE(file && (content.empty() || std::fwrite(content.data(), content.size(), 1, file.get()) == 1)) << path;
    return path;
}

std::string TempFolder::Read(std::string_view name) const {
    return ReadOrFail(Path(name));
}

std::vector<MessageCatcher::Box> MessageCatcher::Boxes() const {
    const std::lock_guard guard(m_lock);
    return m_boxes;
}

std::vector<std::string> MessageCatcher::Verifies() const {
    constexpr std::string_view kMarker = "EXCEPTION: ";
    std::vector<std::string> expressions;
    for (const Box& box : Boxes()) {
        if (box.caption == "PAVVERIFY") expressions.push_back(box.text.substr(box.text.find(kMarker) + kMarker.size()));
    }
    return expressions;
}

std::string MessageCatcher::Trace() const {
    const std::lock_guard guard(m_lock);
    return m_trace;
}

int MessageCatcher::OnMessageBox(HWND, const char* text, const char* caption, UINT type) {
    const std::lock_guard guard(m_lock);
    m_boxes.push_back({caption, text, type});
    return IDOK;
}

void MessageCatcher::OnDebugOutput(const char* text) {
    const std::lock_guard guard(m_lock);
    m_trace += text;
}

}  // namespace pavlet::test
