// A CD-ROM tree written with translation tables (genisoimage -T -R from a
// fixture tree), its directories extracted under their recorded names as a
// CD-ROM drive presents them: below QV_RRPATH the file manager and the
// shell show and open the long names, and nothing on the tree is written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness/screen.h"

namespace {

namespace stdfs = std::filesystem;

// Makes one word for the shell: the whole is put in single quotes, and a quote inside closes them,
// adds an escaped one and opens them again, so it's becomes 'it'\''s'. Blanks and the ";" of a
// recorded name then reach the command unchanged.
std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Every entry below DIR with its size and modification time.
std::string snapshot(const stdfs::path& dir)
{
    std::ostringstream out;
    // Links to directories are not descended into, and lstat describes a link itself, not its
    // target. The order is whatever the directory gives, so two snapshots compare equal only if
    // that order is the same too.
    for (const auto& e : stdfs::recursive_directory_iterator(dir)) {
        struct stat st;
        ::lstat(e.path().c_str(), &st);
        out << e.path().string() << " " << st.st_size << " " << st.st_mtime << " " << st.st_mode << "\n";
    }
    return out.str();
}

struct cdrom_tree : ::testing::Test {
    stdfs::path folder;
    stdfs::path cd;  // the extracted tree

    void SetUp() override
    {
        // A writable array, because mkdtemp puts the real name over the X's.
        char name[] = "/tmp/qv-cdrom-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
        stdfs::path src = folder / "src";
        stdfs::create_directories(src / "Sub Dir");
        std::ofstream(src / "ReadMe.text") << "hello\n";
        std::ofstream(src / "a long name with blanks.txt") << "blanks\n";
        std::ofstream(src / "\x93\xfa\x96\x7b.txt") << "japanese\n";  // a Shift JIS name
        std::ofstream(src / "Sub Dir" / "inner file.dat") << "inner\n";
        stdfs::create_symlink("ReadMe.text", src / "link to readme");
        stdfs::create_symlink("../ReadMe.text", src / "Sub Dir" / "up link");
        ASSERT_EQ(::mkfifo((src / "fifo1").c_str(), 0644), 0);
        std::string iso = (folder / "cd.iso").string();
        ASSERT_EQ(std::system(("genisoimage -quiet -T -R -o " + quote(iso) + " " + quote(src.string())).c_str()), 0);
        // Extracted as the drive presents them: recorded names without the
        // version, and without the dot of a name without extension.
        cd = folder / "cd";
        stdfs::create_directory(cd);
        // One full path a line. A file such as "/README.TEX;1" is shown as "/README.TEX", and
        // "/NAME.;1" would become "/NAME".
        std::istringstream paths(screen::output_of("isoinfo -f -i " + quote(iso)));
        for (std::string p; std::getline(paths, p);) {
            std::string shown = p.substr(0, p.find(';'));
            if (!shown.empty() && shown.back() == '.')
                shown.pop_back();
            // Only files carry a version, so a path without ";" is a directory. The leading "/"
            // has to go before joining: an absolute right-hand side would replace cd and lead out
            // of the fixture.
            if (p.find(';') == std::string::npos) {
                stdfs::create_directories(cd / shown.substr(1));
            } else {
                // The redirection below creates the file but no directories, so the parent must
                // exist whatever the order of the listing.
                stdfs::create_directories((cd / shown.substr(1)).parent_path());
                // The image is asked for the full recorded path, version included; only the output
                // file gets the shortened name.
                ASSERT_EQ(std::system(("isoinfo -i " + quote(iso) + " -x " + quote(p) + " > " +
                                       quote((cd / shown.substr(1)).string())).c_str()), 0);
            }
        }
        // Without a table in each directory there would be no long names to show, so the tests
        // stop here.
        ASSERT_TRUE(stdfs::exists(cd / "TRANS.TBL"));
        ASSERT_TRUE(stdfs::exists(cd / "SUB_DIR" / "TRANS.TBL"));
    }
    void TearDown() override { stdfs::remove_all(folder); }

    // Expects an absolute path: "/tmp/x/cd" gives "c:\tmp\x\cd".
    std::string dos(const stdfs::path& p) const
    {
        std::string out = "c:";
        for (char c : p.string())
            out += c == '/' ? '\\' : c;
        return out;
    }
    screen::options with_rrpath() const
    {
        screen::options opt;
        opt.environment = {"QV_RRPATH=" + dos(cd)};
        return opt;
    }
};

TEST_F(cdrom_tree, file_manager_shows_the_long_names)
{
    std::string before = snapshot(cd);
    {
        screen::session s({"qv", dos(cd)}, with_rrpath());
        ASSERT_TRUE(s.ready()) << s.dump();
        ASSERT_TRUE(s.press({"1"})) << s.dump();  // one column: whole names
        std::string text = s.dump();
        // The last name is the Shift JIS one of the fixture, which the terminal shows in UTF-8.
        for (const char* name : {"ReadMe.text", "a long name with blanks.txt", "Sub Dir", "link to readme", "fifo1",
                                 "\xe6\x97\xa5\xe6\x9c\xac.txt"})
            EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
        // The recorded short names must be replaced, not listed beside the long ones.
        EXPECT_EQ(text.find("A_LONG_N"), std::string::npos) << text;
        EXPECT_EQ(text.find("README.TEX"), std::string::npos) << text;
        // Into the subdirectory by its long name.
        ASSERT_TRUE(s.press({"l"})) << s.dump();
        ASSERT_TRUE(s.type_in("Sub Dir")) << s.dump();
        ASSERT_TRUE(s.press({"Enter"})) << s.dump();
        EXPECT_TRUE(s.wait_for("Sub Dir")) << s.dump();
        text = s.dump();
        EXPECT_NE(text.find("inner file.dat"), std::string::npos) << text;
        EXPECT_NE(text.find("up link"), std::string::npos) << text;
        s.keys({"q"});
        // The program may end on "y" without waiting for another key, so a failed press is
        // accepted once it has exited.
        ASSERT_TRUE(s.press({"y"}) || s.exited());
        int status;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
    }
    EXPECT_EQ(snapshot(cd), before);
}

TEST_F(cdrom_tree, shell_lists_and_opens_by_long_names)
{
    std::string before = snapshot(cd);
    std::string out = (folder / "out").string();
    std::string script = "cd " + dos(cd) + "; for f in *; do echo \"[$f]\"; done; dtype \"a long name with blanks.txt\"; "
                         "dtype \"Sub Dir\\inner file.dat\"; dtype \"link to readme\"; echo done";
    {
        // The braces send all the output to one file, which lies beside cd and so stays out of the
        // snapshot.
        screen::session s({"vezu", "-c", "{ " + script + "; } > " + dos(out)}, with_rrpath());
        int status;
        ASSERT_TRUE(s.wait_exit(&status)) << s.dump();
        EXPECT_EQ(status, 0) << s.dump();
    }
    std::string text = screen::read_file(out);
    // Names come in byte order: capitals, small letters, then the Shift JIS name, whose bytes stay
    // unconverted here. "hello" comes from ReadMe.text through the link.
    EXPECT_EQ(text,
              "[ReadMe.text]\n[Sub Dir]\n[TRANS.TBL]\n[a long name with blanks.txt]\n[fifo1]\n[link to readme]\n"
              "[\x93\xfa\x96\x7b.txt]\nblanks\ninner\nhello\ndone\n");
    EXPECT_EQ(snapshot(cd), before);
}

}  // namespace
