// The text picture of a free table: borders of double-byte box-drawing characters of code page 936, where the
// edges of touching cells combine into tees and crosses.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pavlet/documents/html/free_table.h"
#include "pavlet/foundation/diagnostics.h"
#include "pavlet/platform/encoding.h"

namespace {

// Mask bits of a border point: a line runs from it to the left, up, right and down.
constexpr BYTE kLeft = 1, kUp = 2, kRight = 4, kDown = 8;
// A picture larger than this is not drawn.
constexpr long long kMaxPicture = 1LL << 28;

const char* BoxCharacter(BYTE mask) {
    static const char* const kBoxes[16] = {nullptr,       nullptr,       nullptr,       PAV_TEXT("┛"),
                                           nullptr,       PAV_TEXT("━"), PAV_TEXT("┗"), PAV_TEXT("┻"),
                                           nullptr,       PAV_TEXT("┓"), PAV_TEXT("┃"), PAV_TEXT("┫"),
                                           PAV_TEXT("┏"), PAV_TEXT("┳"), PAV_TEXT("┣"), PAV_TEXT("╋")};
    return kBoxes[mask & 15];
}

}  // namespace

namespace {

// An owner cell's place: its row and column, and the row and column where its span ends (within the grid).
struct Owner {
    int row, col, lastRow, lastCol;
};

// One line's border points, drawn over the line's text in the order of their bytes.
void DrawLine(char* line, const std::vector<BYTE>& mask) {
    for (size_t i = 0; i < mask.size(); ++i)
        if (const char* box = BoxCharacter(mask[i])) std::memcpy(line + i, box, 2);
}

}  // namespace

// The picture is written straight into the text's buffer; border points are gathered one line at a time, walking
// the rows with the owners whose borders cross each line, so that nothing else of the picture's size is held.
void CFreeTable::GetTableText(TPavStr& text) const {
    text.Empty();
    const int rows = GetRowCount(), columns = m_nColCount;
    std::vector<int> widths(size_t(columns), 0), heights(size_t(rows), 0);
    std::vector<Owner> owners;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const tagFREETABLECELL* cell = GetCell(r, c);
            if (cell->nType != FREECELL_OWNER) continue;
            int width = 0, height = 0;
            MeasureItem(r, c, &width, &height);
            if (width > widths[size_t(c)]) widths[size_t(c)] = width;
            if (height > heights[size_t(r)]) heights[size_t(r)] = height;
            // A span that reaches past the last row or column ends there.
            owners.push_back({r, c, std::clamp(r + cell->nRow, r, rows), std::clamp(c + cell->nCol, c, columns)});
        }
    // Border positions: x[c] the byte of column c's left border, y[r] the line of row r's top border.
    std::vector<long long> x(size_t(columns) + 1, 0), y(size_t(rows) + 1, 0);
    for (int c = 0; c < columns; ++c) x[size_t(c) + 1] = x[size_t(c)] + widths[size_t(c)] + 2;
    for (int r = 0; r < rows; ++r) y[size_t(r) + 1] = y[size_t(r)] + heights[size_t(r)] + 1;
    const long long lineLength = x[size_t(columns)] + 4, lines = y[size_t(rows)] + 1;
    if (lineLength * lines > kMaxPicture) return;
    const size_t size = size_t(lineLength * lines), width = size_t(lineLength);
    char* picture = text.GetBufferSetLength(static_cast<int>(size));
    std::memset(picture, ' ', size);
    for (size_t line = 0; line < size_t(lines); ++line) std::memcpy(picture + line * width + width - 2, "\r\n", 2);
    for (const Owner& o : owners)
        if (const char* own = GetCell(o.row, o.col)->pszText) {
            const size_t at = size_t((y[size_t(o.row)] + 1) * lineLength + x[size_t(o.col)] + 2);
            if (at < size) std::memcpy(picture + at, own, std::min(std::strlen(own), size - at));
        }

    // The owners by the row that their bottom border closes.
    std::vector<std::vector<int>> closing(size_t(rows) + 1);
    for (size_t i = 0; i < owners.size(); ++i) closing[size_t(owners[i].lastRow)].push_back(static_cast<int>(i));
    std::vector<BYTE> mask(width, 0);
    auto horizontal = [&](const Owner& o, BYTE left, BYTE right) {
        const long long x1 = x[size_t(o.col)], x2 = x[size_t(o.lastCol)];
        mask[size_t(x1)] |= left;
        mask[size_t(x2)] |= right;
        for (long long column = x1 + 2; column <= x2 - 2; column += 2) mask[size_t(column)] |= kLeft | kRight;
    };
    auto vertical = [&](const Owner& o) {
        mask[size_t(x[size_t(o.col)])] |= kUp | kDown;
        mask[size_t(x[size_t(o.lastCol)])] |= kUp | kDown;
    };
    std::vector<int> through;  // the owners whose sides cross row r's top border line
    size_t first = 0;          // the first owner of row r
    for (int r = 0; r <= rows; ++r) {
        size_t end = first;
        while (end < owners.size() && owners[end].row == r) ++end;
        std::fill(mask.begin(), mask.end(), 0);
        for (size_t i = first; i < end; ++i) horizontal(owners[i], kRight | kDown, kLeft | kDown);
        for (int i : closing[size_t(r)]) horizontal(owners[size_t(i)], kUp | kRight, kLeft | kUp);
        for (int i : through) vertical(owners[size_t(i)]);
        DrawLine(picture + size_t(y[size_t(r)]) * width, mask);
        if (r == rows) break;
        // The lines inside the row: the sides of its own owners and of those that span it.
        std::fill(mask.begin(), mask.end(), 0);
        for (size_t i = first; i < end; ++i) through.push_back(static_cast<int>(i));
        for (int i : through) vertical(owners[size_t(i)]);
        for (long long line = y[size_t(r)] + 1; line < y[size_t(r) + 1]; ++line)
            DrawLine(picture + size_t(line) * width, mask);
        through.erase(
            std::remove_if(through.begin(), through.end(), [&](int i) { return owners[size_t(i)].lastRow <= r + 1; }),
            through.end());
        first = end;
    }
}

void CFreeTable::TraceTable() const {
    TPavStr text;
    GetTableText(text);
    OutputDebugStringA(text);
}
