// CJetEngine: a SQLite database is compacted into a new file; any other engine goes to the system's compaction
// object, where there is one.

#include <cstring>

#include "database/provider/connection_string.h"
#include "pavlet/database/adomd.h"
#include "pavlet/database/provider/provider.h"
#include "pavlet/platform/automation.h"
#include "pavlet/platform/file_io.h"

namespace {

// The file that a connection text names, or the text itself when it is a plain path.
std::string FileOf(const char* connection) {
    std::string text = connection ? connection : "";
    if (text.find('=') == std::string::npos) return text;
    const auto items = pavlet::provider::ParseConnectionString(text);
    for (const char* key : {"Data Source", "Database", "DBQ"}) {
        std::string value = pavlet::provider::FindItem(items, key);
        if (!value.empty()) return value;
    }
    return std::string();
}

bool IsSqliteFile(const std::string& path) {
    pavlet::FilePtr file = pavlet::OpenStream(path.c_str(), "rb");
    char header[16] = {};
    return file && std::fread(header, 1, sizeof header, file.get()) == sizeof header &&
           std::memcmp(header, "SQLite format 3", 16) == 0;
}

bool Exists(const std::string& path) {
    return pavlet::OpenStream(path.c_str(), "rb") != nullptr;
}

BOOL CompactSqlite(const std::string& source, const std::string& destination) {
    if (destination.empty() || Exists(destination)) return FALSE;  // as Jet, it never writes over a file
    auto connection = pavlet::provider::Connection::Create();
    connection->Open(_bstr_t(("DRIVER=SQLite3;Database=" + source + ";").c_str()), "", "", 0);
    std::string quoted;
    for (char c : destination) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    connection->Execute(_bstr_t(("VACUUM INTO '" + quoted + "'").c_str()), nullptr,
                        pavlet::provider::adExecuteNoRecords);
    connection->Close();
    return IsSqliteFile(destination) ? TRUE : FALSE;
}

}  // namespace

BOOL CJetEngine::CCompactDatabase(const char* source, const char* destination) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    BOOL compacted = FALSE;
    try {
        const std::string file = FileOf(source);
        if (!file.empty() && IsSqliteFile(file)) {
            compacted = CompactSqlite(file, FileOf(destination));
        } else {
            compacted = pavlet::CallAutomation("JRO.JetEngine", "CompactDatabase",
                                               {source ? source : "", destination ? destination : ""}) == S_OK;
        }
    } catch (const _com_error&) {
        compacted = FALSE;
    }
    CoUninitialize();
    return compacted;
}
