/*
 * Checks the raw and the gzip form of a compressor and its decompressors. The functions share one
 * convention: the size argument goes in as the destination's capacity and comes back as the length
 * written, and a status of 0 means success. Pack and Unpack wrap this in strings. The failure
 * tests tell -5, a destination that is too small, from -3, a stream that is cut short.
 */
#include <cstdlib>
#include <ctime>
#include <string>

#include "pavlet/crypto/compress.h"
#include "support/fixtures.h"

namespace {

using Compressor = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long, int);
using Decompressor = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);

const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string Sample() {
    std::string text;
    // The factor 7919 shares no divisor with 1000, so the numbers run through all thousand values,
    // 0, 919, 838 and on, and then repeat. The text compresses well but is not uniform.
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
    return text;
}

std::string Pack(Compressor compress, const std::string& source, int level = -1) {
    // The spare 1024 bytes cover output that is longer than its source, as at level 0, which
    // stores without compressing.
    std::string out(source.size() + 1024, '\0');
    unsigned long size = out.size();
    EXPECT_EQ(compress(reinterpret_cast<unsigned char*>(out.data()), &size, Bytes(source), source.size(), level), 0);
    out.resize(size);
    return out;
}

int Unpack(Decompressor uncompress, const std::string& packed, std::string& out, unsigned long capacity) {
    out.assign(capacity, '\0');
    unsigned long size = capacity;
    const int status = uncompress(reinterpret_cast<unsigned char*>(out.data()), &size, Bytes(packed), packed.size());
    // On failure the string keeps its full capacity, so callers should go by the status.
    if (status == 0) out.resize(size);
    return status;
}

TEST(CompressTest, RoundTripsAtEveryLevel) {
    const std::string sample = Sample();
    for (int level : {-1, 0, 1, 9}) {
        std::string back;
        // The capacity is exactly the sample's length: decompression must need no slack.
        EXPECT_EQ(Unpack(UncompressRaw, Pack(CompressRaw, sample, level), back, sample.size()), 0) << level;
        EXPECT_EQ(back, sample) << level;
        EXPECT_EQ(Unpack(UncompressGzip, Pack(CompressGzip, sample, level), back, sample.size()), 0) << level;
        EXPECT_EQ(back, sample) << level;
    }
}

TEST(CompressTest, GzipHeader) {
    // Reading the clock on both sides bounds the stamp even if the second changes while
    // compressing.
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    const std::string packed = Pack(CompressGzip, Sample(), 9);
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_GT(packed.size(), 10u);
    // 1f 8b marks gzip, 08 is the deflate method, and in the flag byte 01 only the text bit is
    // set, so no optional fields follow the ten header bytes.
    EXPECT_EQ(pavlet::test::ToHex(packed.substr(0, 4)), "1f8b0801");
    uint32_t stamp = 0;
    // The stamp is stored low byte first, so the loop starts at byte 7. Without the cast a byte
    // from 0x80 up could be sign-extended and spoil the higher bits.
    for (int i = 3; i >= 0; --i) stamp = stamp << 8 | static_cast<unsigned char>(packed[4 + i]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(packed[8], 2);  // the extra flags of the best compression
    EXPECT_EQ(packed[9], 0);  // operating system 0
}

TEST(CompressTest, EachFormReadsOnlyItsOwn) {
    const std::string sample = Sample();
    std::string back;
    EXPECT_NE(Unpack(UncompressGzip, Pack(CompressRaw, sample), back, sample.size()), 0);
    // Read as a raw stream, the first byte 1f has the low bits 1 and 11: a last block of the
    // reserved type, which is no valid data.
    EXPECT_NE(Unpack(UncompressRaw, Pack(CompressGzip, sample), back, sample.size()), 0);
}

TEST(CompressTest, ShortDestinationsAndTruncatedInput) {
    const std::string sample = Sample();
    for (Compressor compress : {CompressRaw, CompressGzip}) {
        std::string out(100, '\0');
        unsigned long size = out.size();
        EXPECT_EQ(compress(reinterpret_cast<unsigned char*>(out.data()), &size, Bytes(sample), sample.size(), -1), -5);
        // A failed call leaves the size as it was passed in; it does not report the length needed.
        EXPECT_EQ(size, 100u);
    }
    struct Form {
        Compressor compress;
        Decompressor uncompress;
    };
    for (const Form& form : {Form{CompressRaw, UncompressRaw}, Form{CompressGzip, UncompressGzip}}) {
        const std::string packed = Pack(form.compress, sample);
        std::string back;
        // Here the room is sufficient and the input is halved; the next line does the reverse,
        // which separates the two codes.
        EXPECT_EQ(Unpack(form.uncompress, packed.substr(0, packed.size() / 2), back, sample.size()), -3);
        EXPECT_EQ(Unpack(form.uncompress, packed, back, sample.size() / 2), -5);
    }
    // A raw stream that ends in a long match has been read whole when the room runs out a byte short: that reads as
    // a cut stream, not as a short destination.
    const std::string run(30, 'a');
    std::string back;
    EXPECT_EQ(Unpack(UncompressRaw, Pack(CompressRaw, run), back, run.size() - 1), -3);
    // The same stream succeeds with one byte more, so the stream itself was intact.
    EXPECT_EQ(Unpack(UncompressRaw, Pack(CompressRaw, run), back, run.size()), 0);
}

// The system's gzip reads what CompressGzip writes, and UncompressGzip reads what gzip writes.
TEST(CompressTest, SystemGzipAgrees) {
    SKIP_UNDER_WINE("the system's gzip program is not there under Wine");
    const std::string sample = Sample();
    pavlet::test::TempFolder folder;
    const std::string ours = folder.Write("ours.gz", Pack(CompressGzip, sample));
    ASSERT_EQ(std::system(("gzip -dc '" + ours + "' > '" + folder.Path("ours.txt") + "'").c_str()), 0);
    EXPECT_EQ(folder.Read("ours.txt"), sample);

    const std::string theirs = folder.Write("theirs.txt", sample);
    // The option -n keeps the file name and time out of the header.
    ASSERT_EQ(std::system(("gzip -9 -n -c '" + theirs + "' > '" + folder.Path("theirs.gz") + "'").c_str()), 0);
    std::string back;
    EXPECT_EQ(Unpack(UncompressGzip, folder.Read("theirs.gz"), back, sample.size()), 0);
    EXPECT_EQ(back, sample);
}

}  // namespace
