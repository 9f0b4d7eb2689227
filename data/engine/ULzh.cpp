/*
 * Compresses bytes with LZSS and adaptive Huffman coding, and wraps the result in a block that
 * carries the original size and CRC-32. Encode keeps a 4096-byte ring buffer and finds the longest
 * earlier match for its lookahead through binary trees of the strings in it. Each literal or match
 * length goes out as a code of the THuffman tree, and each match position goes out through the
 * fixed position code. Decode makes the same tree updates in the same order, so both sides hold
 * identical trees at every symbol. The coder and decoder tables are allocated per call and freed
 * on return.
 */
#include "ULzh.h"

#include "Crc32.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{

constexpr int N = 4096;                     // ring buffer size
constexpr int F = 60;                       // longest match
constexpr int THRESHOLD = 2;                // a match must be longer than this
constexpr int NIL = N;                      // no node in the match-finder trees
constexpr int N_CHAR = 256 - THRESHOLD + F; // symbols: 256 literals and 58 match lengths
// 314 leaves need 313 internal nodes, 627 positions in all, with the root at the last one.
constexpr int T = N_CHAR * 2 - 1;           // Huffman tree nodes
constexpr int R = T - 1;                    // Huffman root
// The root's count is the sum of all leaf counts; Update rebuilds once it reaches this, so no
// count overflows 16 bits.
constexpr uint16_t MAX_FREQ = 0x8000;       // root frequency that triggers a rebuild

// The fixed prefix code of the upper 6 bits of a match position: canonical code with
// 1 code of 3 bits, 3 of 4, 8 of 5, 12 of 6, 24 of 7 and 16 of 8, assigned to the
// values 0 to 63 in order, each left-aligned in a byte.
struct TPositionCode {
    std::array<uint8_t, 64> Code{};
    std::array<uint8_t, 64> Length{};
    // For each byte read ahead: the value whose code it starts with, and that code's length.
    std::array<uint8_t, 256> DecodeValue{};
    std::array<uint8_t, 256> DecodeLength{};
};

// Walks the lengths 3 to 8 in order and gives each value the next code of its length. A code of
// length L covers 2^(8-L) byte values, and all of them map back to that value. The counts cover
// the 256 bytes exactly (32 + 48 + 64 + 48 + 48 + 16), so every byte read ahead decodes.
constexpr TPositionCode MakePositionCode()
{
    TPositionCode table;
    constexpr int counts[] = {1, 3, 8, 12, 24, 16}; // lengths 3 to 8
    int value = 0;
    unsigned code = 0; // canonical code, as an 8-bit left-aligned number
    for (int length = 3; length <= 8; ++length) {
        for (int k = 0; k < counts[length - 3]; ++k) {
            table.Code[value] = static_cast<uint8_t>(code);
            table.Length[value] = static_cast<uint8_t>(length);
            for (unsigned b = code; b < code + (1u << (8 - length)); ++b) {
                table.DecodeValue[b] = static_cast<uint8_t>(value);
                table.DecodeLength[b] = static_cast<uint8_t>(length);
            }
            code += 1u << (8 - length);
            ++value;
        }
    }
    return table;
}

constexpr TPositionCode kPositionCode = MakePositionCode();
// Value 1 is the first 4-bit code after the 3-bit 000, and value 4 is the first 5-bit code after
// three 4-bit ones.
static_assert(kPositionCode.Code[1] == 0x20 && kPositionCode.Code[4] == 0x50 &&
              kPositionCode.Code[63] == 0xFF);

// The adaptive Huffman tree shared by coder and decoder. Nodes are kept in order of
// frequency; Son of a leaf's node is T + symbol, Parent[T + symbol] its node.
class THuffman
{
public:
    // Leaves start with count 1 at positions 0 to 313. Each internal node takes the next two
    // positions as children, so sibling pairs start at an even position and a node's code bit is
    // its position's parity.
    THuffman()
    {
        for (int i = 0; i < N_CHAR; ++i) {
            FFreq[i] = 1;
            FSon[i] = static_cast<uint16_t>(i + T);
            FParent[i + T] = static_cast<uint16_t>(i);
        }
        for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j) {
            FFreq[j] = static_cast<uint16_t>(FFreq[i] + FFreq[i + 1]);
            FSon[j] = static_cast<uint16_t>(i);
            FParent[i] = FParent[i + 1] = static_cast<uint16_t>(j);
        }
        FFreq[T] = 0xFFFF; // sentinel that stops the scans of Update
        // The root's parent is 0, which ends the climb in Update.
        FParent[R] = 0;
    }

    // Bits of the symbol's code, root first; returns their number.
    int CodeOf(int symbol, std::array<uint8_t, T>& bits) const
    {
        int length = 0;
        // Each bit is the parity of a node's position, from the leaf's node up to but not
        // including the root; the walk yields them leaf first, hence the reverse.
        for (int k = FParent[symbol + T]; k != R; k = FParent[k])
            bits[length++] = static_cast<uint8_t>(k & 1);
        std::reverse(bits.begin(), bits.begin() + length);
        return length;
    }

    int Root() const { return FSon[R]; }
    int Son(int node) const { return FSon[node]; }

    // Counts one more occurrence of the symbol and restores the frequency order.
    void Update(int symbol)
    {
        // The check comes before the increment, so the root holds at most 0x8000.
        if (FFreq[R] == MAX_FREQ)
            Rebuild();
        int c = FParent[symbol + T];
        do {
            const uint16_t k = ++FFreq[c];
            int l = c + 1;
            // The raised node may now outrank later ones. The scan finds the last node whose count
            // is still below k (the sentinel at T stops it) and swaps counts and subtrees with it.
            // Example: counts 4,4,4,6 with the first raised to 5 swap with the third, giving
            // 4,4,5,6.
            if (k > FFreq[l]) {
                while (k > FFreq[++l]) {
                }
                --l;
                FFreq[c] = FFreq[l];
                FFreq[l] = k;

                // A son below T is an internal node whose children sit at i and i+1. At or above T
                // it is a leaf, with its one parent entry at T + symbol.
                const int i = FSon[c];
                FParent[i] = static_cast<uint16_t>(l);
                if (i < T)
                    FParent[i + 1] = static_cast<uint16_t>(l);

                const int j = FSon[l];
                FSon[l] = static_cast<uint16_t>(i);
                FParent[j] = static_cast<uint16_t>(c);
                if (j < T)
                    FParent[j + 1] = static_cast<uint16_t>(c);
                FSon[c] = static_cast<uint16_t>(j);
                // The climb goes on from the node's new place, so the increment reaches the
                // parents on its new path.
                c = l;
            }
            c = FParent[c];
        } while (c != 0);
    }

private:
    // Halves the leaf frequencies and builds the tree anew from them.
    void Rebuild()
    {
        // Gathers the leaves, in their current order, at the front with counts halved and rounded
        // up (3 becomes 2, 1 stays 1, so none drops to 0). It then pairs positions 0 and 1, 2 and
        // 3, and so on into new nodes, each inserted after every node whose count is not above its
        // own. Last, it sets all parent links from the sons.
        int j = 0;
        for (int i = 0; i < T; ++i) {
            if (FSon[i] >= T) {
                FFreq[j] = static_cast<uint16_t>((FFreq[i] + 1) / 2);
                FSon[j] = FSon[i];
                ++j;
            }
        }
        for (int i = 0, node = N_CHAR; node < T; i += 2, ++node) {
            const uint16_t f = static_cast<uint16_t>(FFreq[i] + FFreq[i + 1]);
            int k = node - 1;
            while (f < FFreq[k])
                --k;
            ++k;
            std::copy_backward(FFreq.begin() + k, FFreq.begin() + node, FFreq.begin() + node + 1);
            FFreq[k] = f;
            std::copy_backward(FSon.begin() + k, FSon.begin() + node, FSon.begin() + node + 1);
            FSon[k] = static_cast<uint16_t>(i);
        }
        for (int i = 0; i < T; ++i) {
            const int k = FSon[i];
            if (k >= T)
                FParent[k] = static_cast<uint16_t>(i);
            else
                FParent[k] = FParent[k + 1] = static_cast<uint16_t>(i);
        }
    }

    // FFreq has one extra entry for the sentinel; FParent covers node positions and the T + symbol
    // leaf entries.
    std::array<uint16_t, T + 1> FFreq{};
    std::array<uint16_t, T + N_CHAR> FParent{};
    std::array<uint16_t, T> FSon{};
};

// Packs codes most significant bit first; Flush pads the last byte with zeros.
class TBitWriter
{
public:
    explicit TBitWriter(std::string& output) : FOutput(output) {}

    void Put(uint32_t bits, int count)
    {
        // Only the low count bits are kept. Callers pass at most 8 bits and the buffer keeps fewer
        // than 8 between calls, so it never needs more than 16.
        FBuffer = (FBuffer << count) | (bits & ((1u << count) - 1));
        FCount += count;
        while (FCount >= 8) {
            FCount -= 8;
            FOutput.push_back(static_cast<char>((FBuffer >> FCount) & 0xFF));
        }
        // Drops the bits already emitted.
        FBuffer &= (1u << FCount) - 1;
    }

    void Flush()
    {
        if (FCount > 0)
            FOutput.push_back(static_cast<char>((FBuffer << (8 - FCount)) & 0xFF));
        FBuffer = 0;
        FCount = 0;
    }

private:
    std::string& FOutput;
    uint32_t FBuffer = 0;
    int FCount = 0;
};

// Reads bits most significant first. Past the end of the input it reads zero bytes,
// at most kLzhMaxOverrun of them.
class TBitReader
{
public:
    explicit TBitReader(const std::string& input) : FInput(input) {}

    int Bit()
    {
        if (FCount == 0) {
            FByte = NextByte();
            FCount = 8;
        }
        --FCount;
        return (FByte >> FCount) & 1;
    }

    int Bits(int count)
    {
        int value = 0;
        while (count-- > 0)
            value = (value << 1) | Bit();
        return value;
    }

private:
    uint8_t NextByte()
    {
        if (FPos < FInput.size())
            return static_cast<uint8_t>(FInput[FPos++]);
        // Zero bytes past the end let a code finish inside the writer's zero padding; reading more
        // than kLzhMaxOverrun of them is taken as a stream too short for the stored size.
        if (++FOverrun > kLzhMaxOverrun)
            throw ElzhException(kLhcSizeMismatch);
        return 0;
    }

    const std::string& FInput;
    std::size_t FPos = 0;
    std::size_t FOverrun = 0;
    uint8_t FByte = 0;
    int FCount = 0;
};

// The coder's tables for one run: ring buffer with a mirror of its first F - 1 bytes
// and the binary trees of the match finder (one root per first byte at N + 1 + byte).
struct TEncoderTables {
    // The mirror lets InsertNode compare F bytes at any position up to N - 1 as Ring[p + i]
    // without wrapping.
    std::array<uint8_t, N + F - 1> Ring{};
    std::array<uint16_t, N + 1> LeftSon{};
    // RightSon also holds the 256 roots at N + 1 + byte. Index N (NIL) of Dad absorbs the parent
    // writes for missing children.
    std::array<uint16_t, N + 257> RightSon{};
    std::array<uint16_t, N + 1> Dad{};
    THuffman Huffman;
    int MatchPosition = 0;
    int MatchLength = 0;

    TEncoderTables()
    {
        // Dad at NIL marks a position as not in any tree, which DeleteNode checks; the sons of a
        // node are set when it is inserted.
        RightSon.fill(NIL);
        Dad.fill(NIL);
    }

    // Inserts the string at r into its tree and finds the longest match for it, the
    // nearest of equally long ones. A full-length match replaces the matched node.
    void InsertNode(int r)
    {
        // cmp starts at 1, so the first step goes from the root to its right son; roots use only
        // RightSon.
        int cmp = 1;
        const uint8_t* key = &Ring[r];
        int p = N + 1 + key[0];
        RightSon[r] = LeftSon[r] = NIL;
        MatchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (RightSon[p] != NIL) {
                    p = RightSon[p];
                } else {
                    RightSon[p] = static_cast<uint16_t>(r);
                    Dad[r] = static_cast<uint16_t>(p);
                    return;
                }
            } else {
                if (LeftSon[p] != NIL) {
                    p = LeftSon[p];
                } else {
                    LeftSon[p] = static_cast<uint16_t>(r);
                    Dad[r] = static_cast<uint16_t>(p);
                    return;
                }
            }
            // Byte 0 already matches, since each tree holds only strings that start with key[0].
            int i = 1;
            for (; i < F; ++i) {
                cmp = key[i] - Ring[p + i];
                if (cmp != 0)
                    break;
            }
            if (i > THRESHOLD) {
                // Example: r = 100 and p = 40 give 59, which Decode turns back into 100 - 59 - 1 =
                // 40.
                const int distance = ((r - p) & (N - 1)) - 1;
                if (i > MatchLength) {
                    MatchPosition = distance;
                    MatchLength = i;
                    if (MatchLength >= F)
                        break;
                } else if (i == MatchLength && distance < MatchPosition) {
                    MatchPosition = distance;
                }
            }
        }
        // p and r start with the same F bytes. r takes p's place, parent and children, and p
        // leaves the tree, so the tree keeps the newer, nearer string.
        Dad[r] = Dad[p];
        LeftSon[r] = LeftSon[p];
        RightSon[r] = RightSon[p];
        Dad[LeftSon[p]] = static_cast<uint16_t>(r);
        Dad[RightSon[p]] = static_cast<uint16_t>(r);
        if (RightSon[Dad[p]] == p)
            RightSon[Dad[p]] = static_cast<uint16_t>(r);
        else
            LeftSon[Dad[p]] = static_cast<uint16_t>(r);
        Dad[p] = NIL;
    }

    // With two children, the rightmost node q of p's left subtree is cut out and put in p's place.
    void DeleteNode(int p)
    {
        if (Dad[p] == NIL)
            return;
        int q;
        if (RightSon[p] == NIL) {
            q = LeftSon[p];
        } else if (LeftSon[p] == NIL) {
            q = RightSon[p];
        } else {
            q = LeftSon[p];
            if (RightSon[q] != NIL) {
                do {
                    q = RightSon[q];
                } while (RightSon[q] != NIL);
                RightSon[Dad[q]] = LeftSon[q];
                Dad[LeftSon[q]] = Dad[q];
                LeftSon[q] = LeftSon[p];
                Dad[LeftSon[p]] = static_cast<uint16_t>(q);
            }
            RightSon[q] = RightSon[p];
            Dad[RightSon[p]] = static_cast<uint16_t>(q);
        }
        Dad[q] = Dad[p];
        if (RightSon[Dad[p]] == p)
            RightSon[Dad[p]] = static_cast<uint16_t>(q);
        else
            LeftSon[Dad[p]] = static_cast<uint16_t>(q);
        Dad[p] = NIL;
    }
};

struct TDecoderTables {
    std::array<uint8_t, N> Ring{};
    THuffman Huffman;
};

template <typename Tables> std::unique_ptr<Tables> AllocateTables()
{
    try {
        return std::make_unique<Tables>();
    } catch (const std::bad_alloc&) {
        throw ElzhException(kLzhNoMemory);
    }
}

// The code is read from the tree before Update, as DecodeSymbol walks it before its Update, so
// both trees change in step.
void EncodeSymbol(TEncoderTables& tables, TBitWriter& writer, int symbol)
{
    std::array<uint8_t, T> bits;
    const int length = tables.Huffman.CodeOf(symbol, bits);
    for (int i = 0; i < length; ++i)
        writer.Put(bits[i], 1);
    tables.Huffman.Update(symbol);
}

// Example: position 100 has upper part 1 and lower part 36, so it goes out as the 4-bit code 0010,
// then 100100.
void EncodePosition(TBitWriter& writer, int position)
{
    const int upper = position >> 6;
    const int length = kPositionCode.Length[upper];
    writer.Put(kPositionCode.Code[upper] >> (8 - length), length);
    writer.Put(static_cast<uint32_t>(position & 0x3F), 6);
}

int DecodeSymbol(TDecoderTables& tables, TBitReader& reader)
{
    // Starts at the root's child pair. Each bit picks a child, and Son of that position is the
    // next pair, until a value of T or more names a leaf.
    int c = tables.Huffman.Root();
    while (c < T)
        c = tables.Huffman.Son(c + reader.Bit());
    c -= T;
    tables.Huffman.Update(c);
    return c;
}

int DecodePosition(TBitReader& reader)
{
    // Example with a 4-bit code: the byte holds the code and the top 4 of the 6 lower bits, so 2
    // more bits follow.
    const int lead = reader.Bits(8);
    const int length = kPositionCode.DecodeLength[lead];
    // The byte read holds the code and 8 - length of the lower bits; read the rest.
    const int low = ((lead << (length - 2)) | reader.Bits(length - 2)) & 0x3F;
    return (kPositionCode.DecodeValue[lead] << 6) | low;
}

void PutLe32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t GetLe32(const std::string& in, std::size_t pos)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(in[pos + i]);
    return value;
}

// Writes `bytes` over `target` from position 0, keeping a longer target's tail.
void OverwriteFromStart(std::string& target, const std::string& bytes)
{
    if (target.size() > bytes.size())
        target.replace(0, bytes.size(), bytes);
    else
        target = bytes;
}

} // namespace

std::size_t TLZH::Encode(const std::string& input, std::string& output)
{
    auto tables = AllocateTables<TEncoderTables>();
    auto& t = *tables;
    TBitWriter writer(output);
    std::size_t next = 0; // next input byte

    // s is where the next input byte goes, F positions ahead of r, the start of the lookahead. The
    // first F bytes follow 4036 spaces, as Decode expects.
    int s = 0;
    int r = N - F;
    std::fill(t.Ring.begin(), t.Ring.begin() + r, ' ');
    int len = 0;
    for (; len < F && next < input.size(); ++len)
        t.Ring[r + len] = static_cast<uint8_t>(input[next++]);
    // Inserting the F strings before r lets early matches refer to the spaces. r goes in last, so
    // its search sets MatchPosition and MatchLength.
    for (int i = 1; i <= F; ++i)
        t.InsertNode(r - i);
    t.InsertNode(r);

    do {
        // Near the end of input, a match is cut to the lookahead bytes that still hold data.
        if (t.MatchLength > len)
            t.MatchLength = len;
        if (t.MatchLength <= THRESHOLD) {
            t.MatchLength = 1;
            EncodeSymbol(t, writer, t.Ring[r]);
        } else {
            // Symbol 253 + length: length 3 is 256, and length 60 is 313, the last of the 314.
            EncodeSymbol(t, writer, 255 - THRESHOLD + t.MatchLength);
            EncodePosition(writer, t.MatchPosition);
        }
        const int lastMatchLength = t.MatchLength;
        int i = 0;
        // For each byte covered, the oldest string at s leaves the trees before its byte is
        // overwritten. The new byte goes in, and also into the mirror for the first F - 1
        // positions. The string now at r is inserted, which sets the match for the next round.
        for (; i < lastMatchLength && next < input.size(); ++i) {
            const auto c = static_cast<uint8_t>(input[next++]);
            t.DeleteNode(s);
            t.Ring[s] = c;
            if (s < F - 1)
                t.Ring[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            t.InsertNode(r);
        }
        // Once the input is spent, the window still slides but the lookahead shrinks, and at zero
        // nothing is left to insert.
        for (; i < lastMatchLength; ++i) {
            t.DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len != 0)
                t.InsertNode(r);
        }
    } while (len > 0);

    writer.Flush();
    return next;
}

void TLZH::Decode(uint32_t size, const std::string& input, std::string& output)
{
    auto tables = AllocateTables<TDecoderTables>();
    auto& t = *tables;
    TBitReader reader(input);
    std::fill(t.Ring.begin(), t.Ring.begin() + (N - F), ' ');
    int r = N - F;
    // count can pass size when the last match runs past it.
    for (uint32_t count = 0; count < size;) {
        const int c = DecodeSymbol(t, reader);
        if (c < 256) {
            output.push_back(static_cast<char>(c));
            t.Ring[r] = static_cast<uint8_t>(c);
            r = (r + 1) & (N - 1);
            ++count;
        } else {
            // Bytes are copied one at a time through the ring, so a match longer than its distance
            // repeats itself. Example: position 0 gives from = r - 1, and length 5 writes the
            // previous byte five times.
            const int from = (r - DecodePosition(reader) - 1) & (N - 1);
            // Symbol 256 gives length 3, as Encode's 253 + length.
            const int length = c - 255 + THRESHOLD;
            for (int k = 0; k < length; ++k) {
                const uint8_t b = t.Ring[(from + k) & (N - 1)];
                output.push_back(static_cast<char>(b));
                t.Ring[r] = b;
                r = (r + 1) & (N - 1);
                ++count;
            }
        }
    }
}

uint32_t TCRC32::StreamCRC(const std::string& bytes) const
{
    constexpr std::size_t kBlock = 10240;
    // Empty input gives 0. Each block's result is passed into the next Crc32Update call.
    uint32_t crc = 0;
    for (std::size_t pos = 0; pos < bytes.size(); pos += kBlock)
        crc = Crc32Update(crc, bytes.data() + pos, std::min(kBlock, bytes.size() - pos));
    return crc;
}

void CompressLHC(const std::string& source, std::string& target)
{
    std::string block(kLhcTag);
    PutLe32(block, static_cast<uint32_t>(source.size()));
    PutLe32(block, TCRC32().StreamCRC(source));
    // The coded bits are appended right after the 12-byte header.
    TLZH().Encode(source, block);
    OverwriteFromStart(target, block);
}

void DecompressLHC(const std::string& source, std::string& target)
{
    if (source.size() < kLhcHeaderSize)
        throw ElzhException(kLhcStreamReadError);
    if (source.compare(0, 4, kLhcTag) != 0)
        throw ElzhException(kLhcNotCompressed);
    const uint32_t size = GetLe32(source, 4);
    const uint32_t crc = GetLe32(source, 8);
    const std::string coded = source.substr(kLhcHeaderSize);
    // The product is computed in 64 bits. Example: 100 coded bytes allow at most 64 * 100 + 1024 =
    // 7424 bytes.
    if (size > kLhcMaxRatio * coded.size() + kLhcSizeSlack)
        throw ElzhException(kLhcSizeMismatch);

    std::string expanded;
    expanded.reserve(size);
    try {
        TLZH().Decode(size, coded, expanded);
    } catch (...) {
        OverwriteFromStart(target, expanded);
        throw;
    }
    OverwriteFromStart(target, expanded);
    if (target.size() != size)
        throw ElzhException(kLhcSizeMismatch);
    if (TCRC32().StreamCRC(target) != crc)
        throw ElzhException(kLhcCrcError);
}
