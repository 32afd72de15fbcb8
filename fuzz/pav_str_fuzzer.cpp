// Runs the string's searching and editing operations over hostile text: the first bytes choose the operations and
// their arguments, the rest is the text. Every result must stay inside its buffer and stay terminated.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pavlet/foundation/pav_str.h"

namespace {

// Derives from the string to reach `m_pchData`. The inherited assignments let plain `TPavStr`
// results, such as those of SpanIncluding, be stored back.
class Checked : public TPavStr {
public:
    using TPavStr::TPavStr;
    using TPavStr::operator=;
    // The length is compared with the allocation first, so the terminator is read only at an index
    // within it.
    void Check() const {
        if (GetLength() < 0 || GetLength() > GetAllocLength() || m_pchData[GetLength()] != '\0') std::abort();
    }
};

// Runs one operation and checks the text after it. `index` goes from -384 to 381 in steps of 3 (b
// = 200 is -56 as a signed byte, so -168), which reaches before the start and past the end of
// short texts.
void Apply(Checked& text, uint8_t op, uint8_t a, uint8_t b, const std::string& other) {
    const char ch = static_cast<char>(a);
    const int index = static_cast<int>(static_cast<int8_t>(b)) * 3;
    switch (op % 20) {
        case 0:
            text.Find(ch, index);
            break;
        case 1:
            text.Find(other.c_str(), index);
            break;
        case 2:
            text.ReverseFind(ch);
            break;
        case 3:
            text.FindOneOf(other.c_str());
            break;
        case 4:
            text = text.SpanIncluding(other.c_str());
            break;
        case 5:
            text = text.SpanExcluding(other.c_str());
            break;
        case 6:
            text.Remove(ch);
            break;
        case 7:
            text.Replace(ch, static_cast<char>(b));
            break;
        case 8:
            // The replacement is the first 0 to 3 characters of the search text; with none,
            // matches are replaced by nothing.
            text.Replace(other.c_str(), other.substr(0, b % 4).c_str());
            break;
        case 9:
            text.TrimLeft(other.c_str());
            break;
        case 10:
            text.TrimRight(other.c_str());
            break;
        case 11:
            text.TrimRight();
            text.TrimLeft(ch);
            break;
        case 12:
            text.MakeReverse();
            break;
        case 13:
            text.MakeUpper();
            text.MakeLower();
            break;
        case 14:
            text.Delete(index, a - 128);
            break;
        case 15:
            text.Insert(index, other.c_str());
            break;
        case 16:
            text = text.Mid(index, a - 128) + text.Left(a) + text.Right(b);
            break;
        case 17:
            text += other.c_str();
            break;
        case 18:
            // The requested length and the character are the same byte, so a request for 0 writes
            // a zero.
            text.GetBuffer(a)[0] = ch;
            text.ReleaseBuffer();
            break;
        default: {
            // The copy is checked after the original has changed, so that damage through storage
            // shared by both would show.
            const Checked copy = text;
            text.Insert(0, ch);
            copy.Check();
        }
    }
    text.Check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // One to eight operations of three bytes each follow the count byte. A first byte of 10 gives
    // 3 operations in bytes 1 to 9, and the text starts at byte 10.
    const size_t ops = data[0] % 8 + 1;
    if (size < 1 + ops * 3) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1 + ops * 3, size - 1 - ops * 3);
    const size_t split = rest.size() / 2;
    // Built with a length, so the text may hold zero bytes, while `other` is passed on as a C
    // string and ends at its first one.
    Checked text(rest.data(), static_cast<int>(split));
    const std::string other = rest.substr(split);
    for (size_t i = 0; i < ops; ++i) Apply(text, data[1 + i * 3], data[2 + i * 3], data[3 + i * 3], other);
    return 0;
}
