// Connection strings.

#include "database/provider/connection_string.h"

#include "database/provider/backend.h"
#include "database/provider/odbc_backend.h"
#include "platform/ascii_case.h"

namespace pavlet::provider {
namespace {

// Splits connection strings into items, rewrites OLE DB strings as ODBC ones, and masks passwords.
// Parsing and masking share ForEachStretch, so both agree on where a quoted value ends.
// TranslateConnectionString parses the text, then chooses by the "Provider" item: no provider
// passes the text through, the SQL Server names go through SqlServerOdbcString with an installed
// driver, and other accepted names are handed back for Connection::Open to look up. Rewritten
// items are put together by Append, which does the quoting.
bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Where the value that starts at `at` ends: after its closing brace or quote, or at the next ";".
size_t ValueEnd(std::string_view text, size_t at) {
    while (at < text.size() && text[at] == ' ') ++at;
    // A ";" between the delimiters belongs to the value: in "PWD={a;b};X=1" the value ends at the
    // ";" after the brace. Without a closing delimiter it runs to the end of the text.
    if (at < text.size() && (text[at] == '{' || text[at] == '"' || text[at] == '\'')) {
        const char close = text[at] == '{' ? '}' : text[at];
        const size_t end = text.find(close, at + 1);
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    const size_t semicolon = text.find(';', at);
    return semicolon == std::string_view::npos ? text.size() : semicolon;
}

// One stretch of a connection string, up to its ";" or the end of the text (`end`): an item "key=value" with its
// "=" at `equals`, or, with `equals` at npos, a stretch that holds no "=".
struct Stretch {
    size_t start;
    size_t equals;
    size_t end;
};

// For "A=1;B;C=2" the visits get start, equals and end as 0, 1, 3, then 4, npos, 5, then 6, 7, 9.
template <typename Visit>
void ForEachStretch(std::string_view text, Visit visit) {
    constexpr size_t npos = std::string_view::npos;
    size_t at = 0;
    while (at < text.size()) {
        const size_t equals = text.find('=', at);
        const size_t semicolon = text.find(';', at);
        Stretch stretch{at, npos, semicolon == npos ? text.size() : semicolon};
        // An "=" beyond the next ";" belongs to a later item, so this stretch has none.
        if (equals != npos && (semicolon == npos || equals < semicolon)) {
            stretch.equals = equals;
            stretch.end = ValueEnd(text, equals + 1);
        }
        visit(stretch);
        // Steps over the ";", so the walk always advances, and a ";" at the very end yields no
        // extra empty stretch.
        at = stretch.end + 1;
    }
}

// Trims the key itself because MaskPasswords passes it raw, with any blanks around it.
bool IsPasswordKey(std::string_view key) {
    key = Trim(key);
    return EqualNoCase(key, "password") || EqualNoCase(key, "pwd");
}

std::vector<std::string> InstalledDrivers() {
    std::vector<std::string> names;
    SQLHENV environment = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) return names;
    // ODBC wants the version declared on the environment before it is used to list drivers.
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[256], attributes[1024];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // The end of the list and an error both stop the loop, and the names read so far are returned.
    while (SQL_SUCCEEDED(SQLDriversA(environment, direction, name, sizeof name, &nameLength, attributes,
                                     sizeof attributes, &attributesLength))) {
        names.emplace_back(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return names;
}

std::string SqlServerDriver() {
    std::string fallback;
    for (const std::string& name : InstalledDrivers()) {
        // A name with "SQL Server" in it wins at once, while FreeTDS is only remembered: if the
        // list is "FreeTDS", "SQL Server", the result is "SQL Server". With neither installed the
        // result is empty, and the caller raises.
        if (name.find("SQL Server") != std::string::npos) return name;
        if (EqualNoCase(name, "FreeTDS")) fallback = name;
    }
    return fallback;
}

void Append(std::string* odbc, const char* key, const std::string& value) {
    // Callers can pass items that may be absent, since an empty value writes nothing. The check
    // also makes value.front() below valid.
    if (value.empty()) return;
    const bool brace = value.find_first_of(";{}") != std::string::npos || value.front() == ' ';
    *odbc += key;
    *odbc += '=';
    if (brace) {
        *odbc += '{';
        for (char c : value) {
            *odbc += c;
            // Inside braces a closing brace is written twice, so "a}b" becomes "{a}}b}".
            if (c == '}') *odbc += '}';
        }
        *odbc += '}';
    } else {
        *odbc += value;
    }
    *odbc += ';';
}

}  // namespace

std::string SqlServerOdbcString(const std::vector<ConnectionItem>& items, const std::string& driver) {
    std::string server = FindItem(items, "Data Source");
    // The first spelling wins if it has a value; an absent or empty one falls back to the second.
    // The catalog, user and password follow the same pattern.
    if (server.empty()) server = FindItem(items, "Server");
    std::string port;
    const size_t comma = server.find(',');
    const bool separatePort = driver.find("SQL Server") == std::string::npos;
    // "db1,1500" becomes SERVER=db1 and PORT=1500 for FreeTDS, but stays whole for a driver whose
    // name contains "SQL Server".
    if (comma != std::string::npos && separatePort) {
        port = server.substr(comma + 1);
        server.erase(comma);
    }
    std::string catalog = FindItem(items, "Initial Catalog");
    if (catalog.empty()) catalog = FindItem(items, "Database");
    std::string user = FindItem(items, "User ID");
    if (user.empty()) user = FindItem(items, "UID");
    std::string password = FindItem(items, "Password");
    if (password.empty()) password = FindItem(items, "PWD");
    std::string odbc;
    Append(&odbc, "DRIVER", driver);
    Append(&odbc, "SERVER", server);
    Append(&odbc, "PORT", port);
    Append(&odbc, "DATABASE", catalog);
    Append(&odbc, "UID", user);
    Append(&odbc, "PWD", password);
    const std::string security = FindItem(items, "Integrated Security");
    if (EqualNoCase(security, "SSPI") || EqualNoCase(security, "true")) Append(&odbc, "Trusted_Connection", "Yes");
    return odbc;
}

std::vector<ConnectionItem> ParseConnectionString(std::string_view text) {
    std::vector<ConnectionItem> items;
    ForEachStretch(text, [&](const Stretch& stretch) {
        // Stretches without "=" are dropped. Repeated keys are all kept, in the order of the text.
        if (stretch.equals == std::string_view::npos) return;
        std::string_view value = Trim(text.substr(stretch.equals + 1, stretch.end - stretch.equals - 1));
        if (value.size() >= 2 && (value.front() == '{' || value.front() == '"' || value.front() == '\'')) {
            value = value.substr(1, value.size() - 2);
        }
        items.push_back(
            {std::string(Trim(text.substr(stretch.start, stretch.equals - stretch.start))), std::string(value)});
    });
    return items;
}

// The first item with the key wins, whatever its case. A missing key and an empty value look the
// same to the caller.
std::string FindItem(const std::vector<ConnectionItem>& items, std::string_view key) {
    for (const ConnectionItem& item : items) {
        if (EqualNoCase(item.key, key)) return item.value;
    }
    return std::string();
}

Translation TranslateConnectionString(std::string_view text) {
    Translation translation;
    const std::vector<ConnectionItem> items = ParseConnectionString(text);
    const std::string provider = FindItem(items, "Provider");
    // Must come before the test for an empty provider, which would otherwise pass the blank text
    // on as it is.
    if (Trim(text).empty()) {
        translation.odbc = "DRIVER=SQLite3;Database=:memory:;";
        return translation;
    }
    if (provider.empty()) {
        translation.odbc = std::string(text);
        return translation;
    }
    std::string rest;
    for (const ConnectionItem& item : items) {
        // Items are quoted anew in ODBC style, so DSN="a;b" comes out as DSN={a;b}; and items with
        // empty values disappear.
        if (!EqualNoCase(item.key, "Provider")) Append(&rest, item.key.c_str(), item.value);
    }
    // Matching by prefix also accepts names with a suffix, such as "MSDASQL.1". These names are
    // tested before the registered ones, so a backend registered under such a name is not reached
    // from here.
    if (StartsNoCase(provider, "MSDASQL")) {
        translation.odbc = rest;
    } else if (StartsNoCase(provider, "SQLOLEDB") || StartsNoCase(provider, "SQLNCLI") ||
               StartsNoCase(provider, "MSOLEDBSQL")) {
        const std::string driver = SqlServerDriver();
        if (driver.empty()) Raise(kErrProviderNotFound, "Provider cannot be found. It may not be properly installed.");
        // Built from items rather than rest, so only the keys that SqlServerOdbcString looks up
        // reach the driver.
        translation.odbc = SqlServerOdbcString(items, driver);
    } else if (EqualNoCase(provider, "MSPersist") || FindBackend(provider)) {
        translation.provider = provider;
        translation.odbc = rest;
    } else {
        Raise(kErrProviderNotFound, "Provider cannot be found. It may not be properly installed.");
    }
    return translation;
}

std::string MaskPasswords(std::string_view text) {
    std::string masked;
    ForEachStretch(text, [&](const Stretch& stretch) {
        if (stretch.equals != std::string_view::npos &&
            IsPasswordKey(text.substr(stretch.start, stretch.equals - stretch.start))) {
            // Keeps the key and "=" as written: "UID=a;PWD=x;" becomes "UID=a;PWD=******;". The
            // mask has a fixed length, so it does not show how long the password is.
            masked.append(text.substr(stretch.start, stretch.equals + 1 - stretch.start));
            masked += "******";
        } else {
            masked.append(text.substr(stretch.start, stretch.end - stretch.start));
        }
        // Written only where the text had a ";", so no separator is added at the end.
        if (stretch.end < text.size()) masked += ';';
    });
    return masked;
}

}  // namespace pavlet::provider
