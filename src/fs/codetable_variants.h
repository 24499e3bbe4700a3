// The variant table of the local code: runs of codes that duplicate other
// codes of the code page, and the code each is looked up as.  Shared by the
// conversion and by the build-time generator of the table file, so that both
// normalise alike.
#pragma once
#include <iterator>

struct variant_row {
    unsigned from, to, count;
};

// Local codes with duplicates in the code page, and the code each run is
// looked up as.  The first two rows take part only when folding.
constexpr variant_row variant_table[] = {
    {0x8470, 0x8440, 15},  // Cyrillic small letters -> capitals (folding)
    {0x8480, 0x844F, 18},
    {0x8754, 0xFA4A, 10},
    {0x8782, 0xFA59, 1},
    {0x8784, 0xFA5A, 1},
    {0x878A, 0xFA58, 1},
    {0x8790, 0x81E0, 1},
    {0x8791, 0x81DF, 1},
    {0x8792, 0x81E7, 1},
    {0x8795, 0x81E3, 1},
    {0x8796, 0x81DB, 1},
    {0x8797, 0x81DA, 1},
    {0x879A, 0x81E6, 1},
    {0x879B, 0x81BF, 1},
    {0x879C, 0x81BE, 1},
    {0xED40, 0xFA5C, 35},
    {0xED63, 0xFA80, 28},
    {0xED80, 0xFA9C, 97},
    {0xEDE1, 0xFB40, 28},
    {0xEE40, 0xFB5C, 35},
    {0xEE63, 0xFB80, 28},
    {0xEE80, 0xFB9C, 97},
    {0xEEE1, 0xFC40, 12},
    {0xEEEF, 0xFA40, 10},
    {0xEEF9, 0x81CA, 1},
    {0xEEFA, 0xFA55, 3},
    {0xFA54, 0x81CA, 1},
    {0xFA5B, 0x81E6, 1},
};
constexpr int variant_folding_rows = 2;

// The code after the variant table; rows are sorted by `from` and searched
// by halves.  With `fold` the two folding rows take part.
constexpr unsigned variant_code(unsigned code, bool fold)
{
    int low = fold ? 0 : variant_folding_rows;
    int high = static_cast<int>(std::size(variant_table));
    while (low < high) {
        int mid = (low + high) / 2;
        const variant_row& row = variant_table[mid];
        if (code < row.from)
            high = mid;
        else if (code >= row.from + row.count)
            low = mid + 1;
        else
            return code - row.from + row.to;
    }
    return code;
}
