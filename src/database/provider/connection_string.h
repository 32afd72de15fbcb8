#pragma once

// Connection strings: their items, the translation of OLE DB strings into ODBC ones, and the masking of passwords.

#include <string>
#include <string_view>
#include <vector>

#include "pavlet/platform/export.h"

namespace pavlet::provider {

struct ConnectionItem {
    std::string key;
    std::string value;
};

// "key=value;..." with values optionally in braces or quotes; keys lose surrounding blanks.
PAVLET_INTERNAL_API std::vector<ConnectionItem> ParseConnectionString(std::string_view text);
PAVLET_INTERNAL_API std::string FindItem(const std::vector<ConnectionItem>& items, std::string_view key);

struct Translation {
    std::string provider;  // "" for ODBC, or the name of a registered engine, or "MSPersist"
    std::string odbc;      // what the engine gets
};

// The ODBC string for an OLE DB string of the SQL Server provider and a driver's name; FreeTDS takes the port apart.
PAVLET_INTERNAL_API std::string SqlServerOdbcString(const std::vector<ConnectionItem>& items,
                                                    const std::string& driver);

// Raises adErrProviderNotFound for a provider that is neither ODBC's, SQL Server's nor registered.
PAVLET_INTERNAL_API Translation TranslateConnectionString(std::string_view text);

// The text with the values of its password items (Password, PWD) replaced by "******".
PAVLET_INTERNAL_API std::string MaskPasswords(std::string_view text);

}  // namespace pavlet::provider
