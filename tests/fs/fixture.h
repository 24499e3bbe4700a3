// A temporary host directory mapped as drive D: for the file-system tests,
// with the configuration and the layer's own state back at their defaults.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "config/config.h"
#include "fs/calls.h"
#include "fs/directory.h"
#include "fs/log.h"
#include "fs/paths.h"
#include "fs/raw_ops.h"
#include "host/drives.h"
#include "host/services.h"
#include "variables/variables.h"

namespace fs_test {

namespace stdfs = std::filesystem;

// Gives each test a directory of its own, named from the process id and a counter, so that test
// processes running side by side stay apart. create_directory returns false for a name that
// already exists, and the loop then tries the next number.
inline stdfs::path make_root()
{
    static int counter = 0;
    stdfs::path base = stdfs::temp_directory_path();
    for (;;) {
        stdfs::path root = base / ("qv-fs-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::error_code error;
        if (stdfs::create_directory(root, error))
            return stdfs::canonical(root);
    }
}

struct drive_fixture : ::testing::Test {
    stdfs::path root;

    void SetUp() override
    {
        root = make_root();
        // C: is the whole host tree and D: the test's directory, so "d:\data\qv.hst" is the host
        // file root/data/qv.hst.
        std::string map = "C=/;D=" + root.string();
        ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
        config = config_settings{};
        config.tmpdir = "d:\\tmp";
        fs::raw_ops = nullptr;
        current_dir[0] = '\0';
        previous_directory.clear();
        outer_directory.clear();
        short_name_mode = false;
        log_reset_for_tests();
        ASSERT_EQ(change_drive('d', false), 0);
        ASSERT_EQ(fs::chdir("d:\\"), 0);
    }

    void TearDown() override
    {
        // Injected failures and replaced services go first, so that the calls below run on the
        // real ones. The move to C: comes before remove_all, so the current directory is not
        // inside the tree being deleted.
        host::clear_failures();
        host::reset_services();
        change_drive('c', true);
        fs::chdir("c:\\");
        fs::raw_ops = nullptr;
        set_variable_value("HOME", nullptr);
        set_variable_value("PWD", nullptr);
        std::error_code error;
        stdfs::remove_all(root, error);
    }

    // The host path of a name below the root.
    stdfs::path host(const std::string& relative) const { return root / relative; }

    void write_file(const std::string& relative, const std::string& text) const
    {
        // Missing parent directories are made here; a file already there is overwritten.
        stdfs::create_directories(host(relative).parent_path());
        std::ofstream(host(relative), std::ios::binary) << text;
    }

    std::string read_file(const std::string& relative) const
    {
        // A missing file reads as an empty string, the same as an empty one.
        std::ifstream in(host(relative), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace fs_test
