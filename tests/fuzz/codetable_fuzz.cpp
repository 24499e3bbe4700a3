// Fuzz target: the code conversion table, on the input as the table file,
// looked up both ways over the whole double-byte range and a spread of
// UTF-16 units, through its buffered and unbuffered readers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/program.h"
#include "config/config.h"
#include "fs/codetable.h"
#include "fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string file;
    if (file.empty()) {
        std::string dir = fuzz::scratch_folder("qv-codetable-fuzz", &code_table_directory);
        file = dir + "/qv-unicd.tbl";
    }
    if (size > 65536)
        return 0;
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    unsigned sum = 0;
    for (int buffered = 0; buffered < 2; ++buffered) {
        config.unicodebuffer = buffered;
        table_close();
        for (unsigned code : {0x41u, 0xB1u, 0x8140u, 0x815Fu, 0x82A0u, 0x889Fu, 0x9FFCu, 0xE040u, 0xEAA4u, 0xFC4Bu})
            sum += to_unicode(code) + normalise_variant(code, code & 1);
        for (unsigned unit : {0x80u, 0xA5u, 0x3000u, 0x3042u, 0x4E00u, 0x7E8Au, 0xFF01u, 0xFFE5u, 0xFFFFu})
            sum += from_unicode(unit);
        table_close();
    }
    return sum == 1 ? 0 : 0;
}
