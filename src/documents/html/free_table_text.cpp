// The text picture of a free table: borders of double-byte box-drawing characters of code page 936, where the
// edges of touching cells combine into tees and crosses.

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

void CFreeTable::GetTableText(TPavStr& text) const {
    text.Empty();
    const int rows = GetRowCount(), columns = m_nColCount;
    std::vector<int> widths(size_t(columns), 0), heights(size_t(rows), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (GetCellType(r, c) != FREECELL_OWNER) continue;
            int width = 0, height = 0;
            MeasureItem(r, c, &width, &height);
            if (width > widths[size_t(c)]) widths[size_t(c)] = width;
            if (height > heights[size_t(r)]) heights[size_t(r)] = height;
        }
    // Border positions: x[c] the byte of column c's left border, y[r] the line of row r's top border.
    std::vector<long long> x(size_t(columns) + 1, 0), y(size_t(rows) + 1, 0);
    for (int c = 0; c < columns; ++c) x[size_t(c) + 1] = x[size_t(c)] + widths[size_t(c)] + 2;
    for (int r = 0; r < rows; ++r) y[size_t(r) + 1] = y[size_t(r)] + heights[size_t(r)] + 1;
    const long long lineLength = x[size_t(columns)] + 4, lines = y[size_t(rows)] + 1;
    if (lineLength * lines > kMaxPicture) return;
    const size_t size = size_t(lineLength * lines);
    std::string picture(size, ' ');
    for (long long line = 0; line < lines; ++line) {
        picture[size_t(line * lineLength + lineLength - 2)] = '\r';
        picture[size_t(line * lineLength + lineLength - 1)] = '\n';
    }
    std::vector<BYTE> mask(size, 0);
    auto at = [&](long long line, long long column) -> BYTE& { return mask[size_t(line * lineLength + column)]; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const tagFREETABLECELL* cell = GetCell(r, c);
            if (cell->nType != FREECELL_OWNER) continue;
            // A row span that reaches past the last row ends at the last row.
            const int lastRow = r + cell->nRow > rows ? rows : r + cell->nRow;
            const int lastCol = c + cell->nCol > columns ? columns : c + cell->nCol;
            const long long x1 = x[size_t(c)], x2 = x[size_t(lastCol)], y1 = y[size_t(r)], y2 = y[size_t(lastRow)];
            at(y1, x1) |= kRight | kDown;
            at(y1, x2) |= kLeft | kDown;
            at(y2, x1) |= kUp | kRight;
            at(y2, x2) |= kLeft | kUp;
            for (long long line = y1 + 1; line < y2; ++line) {
                at(line, x1) |= kUp | kDown;
                at(line, x2) |= kUp | kDown;
            }
            for (long long column = x1 + 2; column <= x2 - 2; column += 2) {
                at(y1, column) |= kLeft | kRight;
                at(y2, column) |= kLeft | kRight;
            }
            if (cell->pszText != nullptr)
                picture.replace(size_t((y1 + 1) * lineLength + x1 + 2), std::strlen(cell->pszText), cell->pszText);
        }
    for (size_t i = 0; i < size; ++i)
        if (const char* box = BoxCharacter(mask[i])) picture.replace(i, 2, box, 2);
    text = TPavStr(picture.data(), static_cast<int>(picture.size()));
}

void CFreeTable::TraceTable() const {
    TPavStr text;
    GetTableText(text);
    OutputDebugStringA(text);
}
