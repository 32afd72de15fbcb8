#pragma once

// Reading SQL text without running it: where its literals, quoted names and comments lie, so that splitting and
// placeholder search only ever look at the statement's own words. Texts are ANSI (code page 936): the second byte of
// a double-byte character is never taken for a quote, a bracket or a letter.

#include <string>
#include <string_view>
#include <vector>

#include "pavlet/platform/export.h"

namespace pavlet::sql {

// For each byte: true when it is statement text, false inside a text literal, a quoted or bracketed name or a
// comment (their delimiters included) and for the trail byte of a double-byte character.
PAVLET_INTERNAL_API std::vector<bool> CodeMask(std::string_view text);

struct StatementPiece {
    std::string text;
    size_t placeholders = 0;  // the "?" marks in it
};

// The statements of a text separated by ";", without empty ones.
PAVLET_INTERNAL_API std::vector<StatementPiece> SplitStatements(std::string_view text);

// Replaces "@name" and ":name" marks whose name is one of `names` (ignoring case) with "?", and lists the name of
// each mark in order; a "?" already there lists an empty name.
PAVLET_INTERNAL_API std::string BindNamedMarks(std::string_view text, const std::vector<std::string>& names,
                                               std::vector<std::string>* order);

// The batches of a script separated by lines of the word "go", as the script runner cuts them: a "go" is a
// separator when white space or the text's ends surround it and it stands outside literals, names and comments.
PAVLET_INTERNAL_API std::vector<std::string> SplitBatches(std::string_view script);

}  // namespace pavlet::sql
