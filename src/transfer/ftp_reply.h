#pragma once

// The reading of FTP replies: the lines of one reply, which may span several lines and packets, the address of a
// passive reply and the size of a SIZE reply. All of it is outside text and is read within the bounds given.

#include "pavlet/platform/system.h"

namespace pavlet::transfer {

// Gathers the pieces of one reply into a caller's buffer, which always stays terminated; what does not fit is left
// out. A piece is a line with its line end, or part of a line too long for the reader's line buffer.
class PAVLET_INTERNAL_API FtpReplyReader {
public:
    FtpReplyReader(char* reply, int size);

    // Takes the next piece; true once the reply is complete. Text before the first line that starts with a reply
    // code is kept but not judged.
    bool Take(const char* piece, int length);
    bool Complete() const { return m_bComplete; }

private:
    void Append(const char* piece, int length);

    char* m_pReply;
    int m_nSize;
    int m_nLength = 0;
    char m_szCode[4] = {};
    bool m_bLineStart = true;  // the next piece begins a line
    bool m_bComplete = false;
};

// "227 ... (h1,h2,h3,h4,p1,p2)": the address as dotted text (16 bytes) and the port; false unless all six numbers are
// there and each lies in 0..255.
PAVLET_INTERNAL_API bool ParsePassiveReply(const char* reply, char* address, unsigned short* port);

// The size a "213 size" reply gives, or -1.
PAVLET_INTERNAL_API long ParseSizeReply(const char* reply);

}  // namespace pavlet::transfer
