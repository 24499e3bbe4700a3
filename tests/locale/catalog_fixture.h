// Helpers of the catalog tests: a scratch directory the program reaches by
// its DOS name, catalog images built byte by byte (so a test can break any
// field), and a reader of the catalog text sources.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/program.h"
#include "config/config.h"
#include "host/drives.h"
#include "locale/catalog.h"
#include "variables/variables.h"

namespace catalog_test {

// A directory under the host's temporary root, removed with everything in it.
struct scratch_directory {
    std::filesystem::path host;
    std::string dos;

    scratch_directory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvcatXXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        host = pattern;
        host::ensure_drive_map();
        if (host::host_to_dos_path(host.c_str(), dos) != 0)
            ADD_FAILURE() << "no DOS path for " << host;
    }
    ~scratch_directory() { std::filesystem::remove_all(host); }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(host / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(host / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

inline std::string program_version()
{
    int length = 0;
    const char* text = version_text(&length);
    return std::string(text, length);
}

// The fields of a catalog file, each of which a test may set wrong.
struct catalog_image {
    std::vector<std::string> texts;  // message n is texts[n]
    std::string version = program_version();
    unsigned flags = 0;
    unsigned magic = 23423;

    std::string bytes() const
    {
        std::string out = version;
        out.resize(8, '\0');
        put(out, flags);
        put(out, magic);
        put(out, static_cast<unsigned>(texts.size()));
        std::string block;
        std::vector<unsigned> offsets;
        for (const std::string& text : texts) {
            offsets.push_back(static_cast<unsigned>(block.size()));
            block += text;
            block += '\0';
        }
        for (std::size_t n = 1; n < offsets.size(); ++n)
            put(out, offsets[n]);
        put(out, static_cast<unsigned>(block.size()));
        return out + block;
    }
    static void put(std::string& out, unsigned value)
    {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8 & 0xFF);
    }
};

// Settings and state every catalog test starts from: no catalog loaded,
// no language settings, the catalog looked for in DIRECTORY.
inline void reset_catalog_settings(const std::string& directory)
{
    catalog_free();
    clear_variables();
    config = config_settings{};
    catalog_directory = directory;
    config_reload_catalog = nullptr;
}

// Chooses the catalog "qv-cat." + SUFFIX by the text of QV_MESSAGELANG.
inline void choose_suffix(const char* suffix) { config.messagelang_text = suffix; }

// ---- the text sources ----

// Message number -> text (UTF-8) of a source as data/catalog holds them.
inline std::map<int, std::string> read_source(const std::string& path)
{
    std::map<int, std::string> messages;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#')
            continue;
        int number = std::atoi(line.c_str() + i);
        std::size_t quote = line.find('"', i);
        EXPECT_NE(quote, std::string::npos) << line;
        std::string text;
        for (std::size_t j = quote + 1; j < line.size() && line[j] != '"'; ++j) {
            if (line[j] != '\\') {
                text += line[j];
                continue;
            }
            char e = line[++j];
            if (e == 'x') {
                text += static_cast<char>(std::stoi(line.substr(j + 1, 2), nullptr, 16));
                j += 2;
            } else {
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'e' ? '\033' : e;
            }
        }
        EXPECT_FALSE(messages.count(number)) << "message " << number << " twice in " << path;
        messages[number] = text;
    }
    return messages;
}

inline std::string source_path(const char* language)
{
    return std::string(QV_SOURCE_DIR) + "/data/catalog/" + language + ".txt";
}

}  // namespace catalog_test
