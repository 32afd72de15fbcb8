#pragma once

// Splitting texts into parts and reading fields and key values out of them. The splits cut the caller's text in
// place by writing zero bytes, and store pointers into it. Stateless; any thread may call them.

#include "pavlet/platform/system.h"

// Cuts the text at each separator and stores at most maxParts parts, each trimmed of blanks and tabs. With the
// bracket flag, a "[...]" group (nested groups counted) is not split and its outer brackets become blanks. Returns the
// number of parts: an empty text gives one empty part, "a," gives "a" and an empty part. -1 when more parts than
// maxParts follow, or a "[" is not closed.
PAVLET_API int SplitByChar(char* text, char separator, BOOL brackets, char** parts, int maxParts);
// The same with a separator text; 0 for an empty separator.
PAVLET_API int SplitByString(char* text, const char* separator, BOOL brackets, char** parts, int maxParts);

// Cuts the text at its first n - 1 separators into exactly n parts, untrimmed, and returns n; -1 when n < 1 or fewer
// separators exist (the parts found so far stay stored).
PAVLET_API int SplitIntoN(char* text, const char* separator, int n, char** parts);

// Splits items at the item separator, then each item at its first key/value separator; both are trimmed and an item
// without the separator has an empty value. Returns the number of items, or -1 as SplitByString does.
PAVLET_API int SplitKeyValues(char* text, int maxItems, char** keys, char** values, const char* itemSeparator,
                              const char* keyValueSeparator);

// Splits a text of blocks, each a head line ending in ":\r\n" followed by body lines. Stores at most maxBlocks heads
// (without the ":") and bodies, and returns the number stored.
PAVLET_API int SplitHeadedBlocks(char* text, int maxBlocks, char** heads, char** bodies);

// The index of the first entry equal to the text, ignoring case; -1 when none.
PAVLET_API int FindTextInList(const char* text, const char* const* list, int count);

// Copies the index-th field (counted from 1) into the destination, at most size - 1 bytes; the empty text when the
// text has fewer fields. Return the destination.
PAVLET_API char* GetFieldByChar(const char* text, char* destination, int size, int index, char separator);
PAVLET_API char* GetFieldByString(const char* text, char* destination, int size, int index, const char* separator);

// Finds the first item whose key, trimmed, equals the key ignoring case, and copies its value (the text after the
// key/value separator, up to the next one) into the destination; empty when the key is absent. An empty item ends
// the search. A null destination or a size below 1 is a verify report. Return the destination.
PAVLET_API char* GetValueByKey(const char* text, char* destination, int size, const char* key, char itemSeparator,
                               char keyValueSeparator);
PAVLET_API char* GetValueByKeyStrSep(const char* text, char* destination, int size, const char* key,
                                     const char* itemSeparator, char keyValueSeparator);
