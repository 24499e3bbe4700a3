// Fuzz target: the message catalog loader, on the input as the catalog file
// of the chosen language in a directory of its own, and every message read
// from what it loaded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/program.h"
#include "fuzz/scratch_folder.h"
#include "locale/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string file;
    if (file.empty()) {
        std::string dir = fuzz::scratch_folder("qv-catalog-fuzz", &catalog_directory);
        std::string chosen = choose_catalog_language(current_language_settings());
        file = dir + "/qv-cat." + chosen;
    }
    if (size > 65536)
        return 0;
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    catalog_free();
    load_catalog();
    size_t total = 0;
    // A catalog that did not load is tried again at each request: a few.
    for (int n : {-1, 0, 1, 2, 9, 11, 87, 300, 457, 1000, 65535})
        total += std::string(get_message(n)).size();
    return total == static_cast<size_t>(-1);
}
