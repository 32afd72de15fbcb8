#pragma once

// Editing, searching and cutting zero-terminated texts. They work on bytes: a code page 936 text is handled byte by
// byte. All edit in place, except StrReplaceDup, the only one that allocates. Stateless; any thread may call them.
// Positions and counts are ints; -1 means "not found" for a search and "the rest of the text" for a count.

#include "pavlet/platform/system.h"

// Each byte through the runtime's toupper. Returns the text's terminating zero.
PAVLET_API char* StrUpper(char* text);
// Only a-z and A-Z change. Both return the text.
PAVLET_API char* StrUpperAscii(char* text);
PAVLET_API char* StrLowerAscii(char* text);

// Each returns the text, shortened in place.
PAVLET_API char* StrTrimSpaces(char* text);        // leading and trailing blanks
PAVLET_API char* StrTrim(char* text);              // leading and trailing blanks and tabs
PAVLET_API char* StrTrimLeadingZeros(char* text);  // as StrTrim, and the zeros at the start go too
PAVLET_API char* StrRemoveSpaces(char* text);      // every blank
PAVLET_API char* StrRemoveBlanks(char* text);      // every blank and tab
PAVLET_API char* StrKeepAlnum(char* text);         // only A-Z, a-z and 0-9 stay
PAVLET_API char* StrKeepPrintable(char* text);     // only the bytes 0x20-0x7E stay
PAVLET_API char* StrRemoveChars(char* text, const char* set);

// Trims blanks, turns every "\" into "/" and ends a text that is not empty with one "/", all within size bytes.
PAVLET_API char* MakeSlashDirPath(char* text, int size);

// Turns each line feed that follows no carriage return into CR LF within size bytes. When the result does not fit,
// the buffer holds size - 1 characters: the beginning unconverted and the end converted.
PAVLET_API char* StrLfToCrLf(char* buffer, int size);

// Writes width - 1 characters to the destination, which must hold width bytes: the text right-aligned after "0"s,
// or the first width - 1 characters of a longer text.
PAVLET_API char* StrPadZeros(char* destination, const char* text, int width);

PAVLET_API BOOL StrEndsWithChar(const char* text, char character);

// Positions at or after start; -1 when there is none, or when start lies outside 0..length.
PAVLET_API int StrFind(const char* text, const char* substring, int start);
PAVLET_API int StrFindChar(const char* text, char character, int start);
PAVLET_API int StrFindOneOf(const char* text, const char* set, int start);
PAVLET_API int StrFindLast(const char* text, const char* substring);
// Scans back from the terminator, so a zero byte gives the length.
PAVLET_API int StrFindLastChar(const char* text, char character);

// The first occurrence lying wholly within the first n characters; the text itself for an empty substring; null when
// there is none or the text is empty.
PAVLET_API const char* StrFindN(const char* text, int n, const char* substring);

// Whether the whole text matches the pattern, in which "*" stands for any run of bytes and "?" for one byte.
PAVLET_API BOOL WildcardMatch(const char* text, const char* pattern);

// Replaces every occurrence, left to right; inserted text is never searched again. A null replacement is the empty
// text. FALSE when the next replacement would not fit in size bytes: those already made stay.
PAVLET_API BOOL StrReplaceInPlace(char* buffer, int size, const char* search, const char* replacement);

// A new text with every occurrence replaced; release it with free(). Null when memory runs out.
PAVLET_API char* StrReplaceDup(const char* text, const char* search, const char* replacement);

// Copy count characters from start (-1, or more than remain: the rest) into a destination that the caller sizes for
// the result; a start beyond the text gives the empty text, and a negative start counts as 0. Return the destination.
PAVLET_API char* StrMid(const char* source, int start, int count, char* destination);
PAVLET_API char* StrLeft(const char* source, int count, char* destination);
PAVLET_API char* StrRight(const char* source, int count, char* destination);

// The same, keeping the characters in the text itself. Return the text.
PAVLET_API char* StrMidInPlace(char* text, int start, int count);
PAVLET_API char* StrLeftInPlace(char* text, int count);
PAVLET_API char* StrRightInPlace(char* text, int count);

// TRUE for null, for the empty text and for a text of 0-9 only.
PAVLET_API BOOL IsDigits(const char* text);
PAVLET_API int CountChar(const char* text, char character);
// Occurrences that do not overlap; 0 for an empty substring.
PAVLET_API int CountString(const char* text, const char* substring);
