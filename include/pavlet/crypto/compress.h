#pragma once

// One-call compression of a whole buffer in the raw deflate form and in the gzip form, beside zlib's own
// compress and uncompress (the zlib stream form).
//
// Each takes the destination, a pointer to its capacity (set to the bytes written on success), the source and its
// length; the compressors also a level (0-9, or -1 for the default). The result is a zlib status: 0 on success, -3 for
// data that is not a complete stream of the form, -5 for a destination too small, or the error of zlib's set-up.
// The uncompressors tell the two failures apart by the input: while some of it is left unread a full destination
// gives -5, but once all of it has been read they give -3 as for a cut stream, so a destination that misses only
// the last bytes of a valid stream also gives -3. Any thread may call these.

#include "pavlet/platform/system.h"

PAVLET_API int CompressRaw(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                           unsigned long sourceLen, int level);
// A gzip member flagged as text, stamped with the current time, operating system 0, with no name or comment.
PAVLET_API int CompressGzip(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                            unsigned long sourceLen, int level);
// Reads one gzip member; a zlib stream or raw deflate data fails.
PAVLET_API int UncompressGzip(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                              unsigned long sourceLen);
PAVLET_API int UncompressRaw(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                             unsigned long sourceLen);
