#pragma once

// Connection strings: their items, the translation of OLE DB strings into ODBC ones, and the masking of passwords.

#include <string>
#include <string_view>
#include <vector>

namespace pavlet::provider {

struct ConnectionItem {
    std::string key;
    std::string value;
};

// "key=value;..." with values optionally in braces or quotes; keys lose surrounding blanks.
std::vector<ConnectionItem> ParseConnectionString(std::string_view text);
std::string FindItem(const std::vector<ConnectionItem>& items, std::string_view key);

struct Translation {
    std::string provider;  // "" for ODBC, or the name of a registered engine, or "MSPersist"
    std::string odbc;      // what the engine gets
};

// Raises adErrProviderNotFound for a provider that is neither ODBC's, SQL Server's nor registered.
Translation TranslateConnectionString(std::string_view text);

// The text with the values of its password items (Password, PWD) replaced by "******".
std::string MaskPasswords(std::string_view text);

}  // namespace pavlet::provider
