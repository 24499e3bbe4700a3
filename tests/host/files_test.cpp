// The file services on a host drive made under a temporary root.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <random>
#include <set>

#include "host/codeset.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/names.h"
#include "temp_root.h"

namespace {

using namespace host;

// The wall clock of the listing cache, stopped and moved on by hand, so
// that its quiet window is measured whatever the machine's load.  Moving it
// on never leaves it behind the real clock, which stamps the directories.
int64_t wall_ns = 0;
int64_t real_ns()
{
    struct timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
int stopped_clock(clockid_t, struct timespec* t)
{
    t->tv_sec = static_cast<time_t>(wall_ns / 1000000000);
    t->tv_nsec = static_cast<long>(wall_ns % 1000000000);
    return 0;
}
void stop_the_clock()
{
    wall_ns = real_ns();
    services.clock_gettime = stopped_clock;
}
void move_clock_on(int milliseconds) { wall_ns = std::max(wall_ns, real_ns()) + milliseconds * int64_t{1000000}; }

class host_drive : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty());
        ASSERT_TRUE(root.make("c/"));
        ASSERT_TRUE(root.make("c/sub/"));
        ASSERT_TRUE(root.make("other/"));
        std::string map = "C=" + root.at("c") + ";D=" + root.at("other");
        ASSERT_EQ(chdir(root.at("c").c_str()), 0);
        ASSERT_EQ(load_drive_map(map.c_str()), 0);
    }
    void TearDown() override { reset_services(); }
    std::string read_all(const std::string& dos_path)
    {
        int h = open_file(dos_path.c_str(), open_read);
        if (h < 0)
            return "<" + std::to_string(dos_error()) + ">";
        std::string s;
        char buffer[256];
        int64_t n;
        while ((n = read_file(h, buffer, sizeof buffer)) > 0)
            s.append(buffer, static_cast<size_t>(n));
        close_file(h);
        return s;
    }
    std::set<std::string> host_names(const std::string& relative)
    {
        std::set<std::string> names;
        DIR* d = opendir(root.at(relative).c_str());
        while (struct dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        if (d)
            closedir(d);
        return names;
    }
    // Every entry a search finds: name -> short name.
    std::map<std::string, std::string> search(const char* pattern, unsigned attributes = attr_all,
                                              name_mode mode = long_names)
    {
        std::map<std::string, std::string> found;
        find_data f;
        int s = find_first(pattern, attributes, f, mode);
        if (s < 0)
            return found;
        do
            found[f.name] = f.short_name;
        while (find_next(s, f) == 0);
        EXPECT_EQ(dos_error(), dos_no_more_files);
        find_close(s);
        return found;
    }
    temp_root root;
};

// Host names that have no CP932 form, do not come back the same, or hold
// "\" or ":": every one is listed, opens as itself, and stays as it was.
TEST_F(host_drive, AwkwardHostNamesStayReachableAndUnchanged)
{
    const std::string wave = "a\xE3\x80\x9C" "b";        // U+301C: comes back as U+FF5E
    const std::string tilde = "w\xEF\xBD\x9E" "z";       // U+FF5E: round trips
    const std::string wave_twin = "w\xE3\x80\x9C" "z";   // the same CP932 form as `tilde`
    const std::string smile = "\xF0\x9F\x98\x80.txt";    // no CP932 form
    const std::vector<std::string> names = {wave, tilde, wave_twin, smile, "a\\b", "x:y", "\xFF\xFEraw"};
    for (const std::string& n : names)
        ASSERT_TRUE(root.make("c/sub/" + n, n));

    std::map<std::string, std::string> found = search("c:\\sub\\*.*");
    found.erase(".");
    found.erase("..");
    ASSERT_EQ(found.size(), names.size());
    EXPECT_TRUE(found.count("a\x81\x60" "b"));  // shown in CP932, the only one of that form
    EXPECT_TRUE(found.count("w\x81\x60" "z"));  // the round-tripping twin keeps the name
    // Each listed name reaches a different file, the one it stands for.
    std::set<std::string> contents;
    for (auto& [name, alias] : found) {
        std::string by_name = read_all("c:\\sub\\" + name);
        EXPECT_EQ(by_name, read_all("c:\\sub\\" + alias)) << name;
        EXPECT_EQ(by_name, read_all("C:\\SUB\\" + alias)) << name;
        contents.insert(by_name);
        file_info info;
        EXPECT_EQ(get_status(("c:\\sub\\" + name).c_str(), info), 0) << name;
    }
    EXPECT_EQ(contents, std::set<std::string>(names.begin(), names.end()));
    // Shown under the alias: no CP932 form, "\" or ":", the one-way twin.
    for (const char* shown : {"_~1.TXT", "A_B~1", "X_Y~1"})
        EXPECT_TRUE(found.count(shown)) << shown;

    // Changing one through its alias changes that file, under its own name.
    std::string alias_of_smile = make_aliases({smile})[0];
    int h = open_file(("c:\\sub\\" + alias_of_smile).c_str(), open_write | open_truncate);
    ASSERT_GE(h, 0);
    EXPECT_EQ(write_file(h, "new", 3), 3);
    close_file(h);
    EXPECT_EQ(set_attributes(("c:\\sub\\" + alias_of_smile).c_str(), attr_readonly), 0);
    std::set<std::string> after = host_names("c/sub");
    EXPECT_EQ(after, std::set<std::string>(names.begin(), names.end()));
    struct stat st;
    ASSERT_EQ(stat(root.at("c/sub/" + smile).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST_F(host_drive, AttributesFromModes)
{
    struct {
        const char* name;
        mode_t mode;
        unsigned attributes;
    } cases[] = {
        {"plain", 0644, attr_archive},
        {"readonly", 0444, attr_archive | attr_readonly},
        {"unreadable", 0244, attr_archive | attr_hidden},
        {"dir/", 0755, attr_directory},
        {"rodir/", 0555, attr_directory | attr_readonly},
        {".dotfile", 0644, attr_archive},  // hidden by the display, not by attribute
    };
    for (auto& c : cases) {
        std::string n = c.name;
        ASSERT_TRUE(root.make("c/" + n));
        if (n.back() == '/')
            n.pop_back();
        ASSERT_EQ(chmod(root.at("c/" + n).c_str(), c.mode), 0);
        EXPECT_EQ(get_attributes(("c:\\" + n).c_str()), static_cast<int>(c.attributes)) << n;
        file_info info;
        ASSERT_EQ(get_status(("c:\\" + n).c_str(), info), 0);
        EXPECT_EQ(info.mode & 07777, c.mode) << n;  // the real mode, nothing copied
    }
}

TEST_F(host_drive, SettingAttributesTouchesOnlyOwnerReadAndWrite)
{
    struct {
        mode_t before;
        unsigned attributes;
        mode_t after;
    } cases[] = {
        {0664, attr_readonly, 0444},           // read-only clears every write bit
        {0444, 0, 0644},                       // clearing it restores owner write only
        {0640, attr_hidden | attr_archive, 0240},
        {0240, 0, 0640},
        {0755, attr_readonly | attr_system, 0555},
        {04755, attr_readonly, 04555},         // set-id bits stay
    };
    ASSERT_TRUE(root.make("c/f"));
    for (auto& c : cases) {
        ASSERT_EQ(chmod(root.at("c/f").c_str(), c.before), 0);
        EXPECT_EQ(set_attributes("c:\\f", c.attributes), 0);
        struct stat st;
        ASSERT_EQ(stat(root.at("c/f").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before << " " << c.attributes;
    }
    // A mode is set as given, but never the sticky bit.
    EXPECT_EQ(set_mode("c:\\f", 01750), 0);
    struct stat st;
    ASSERT_EQ(stat(root.at("c/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST_F(host_drive, Rename)
{
    ASSERT_TRUE(root.make("c/a", "A"));
    ASSERT_TRUE(root.make("c/b", "B"));
    ASSERT_TRUE(root.make("c/Mixed.txt", "M"));
    ASSERT_TRUE(root.make("other/x", "X"));
    struct {
        const char* from;
        const char* to;
        bool replace;
        int dos;  // 0: succeeds
    } cases[] = {
        {"c:\\a", "c:\\B", false, dos_file_exists},  // an existing target, found without regard to case
        {"c:\\a", "d:\\a", true, dos_not_same_device},
        {"c:\\missing", "c:\\z", true, dos_file_not_found},
        {"c:\\a", "c:\\nodir\\z", true, dos_path_not_found},
        {"c:\\mixed.txt", "c:\\MIXED.TXT", false, 0},  // another spelling: the case changes
        {"c:\\a", "c:\\b", true, 0},                   // replaces, as rename(2)
        {"c:\\b", "c:\\sub\\moved", false, 0},
    };
    for (auto& c : cases) {
        int r = rename_path(c.from, c.to, c.replace);
        EXPECT_EQ(r, c.dos ? -1 : 0) << c.from << " " << c.to;
        if (c.dos) {
            EXPECT_EQ(dos_error(), c.dos) << c.from << " " << c.to;
        }
    }
    EXPECT_EQ(host_names("c"), (std::set<std::string>{"MIXED.TXT", "sub"}));
    EXPECT_EQ(read_all("c:\\sub\\moved"), "A");
}

TEST_F(host_drive, RenameWithoutReplaceFallsBackToALink)
{
    ASSERT_TRUE(root.make("c/a", "A"));
    ASSERT_TRUE(root.make("c/b", "B"));
    // A file system without renameat2, and a target that appears after the
    // name was resolved: the link refuses it, nothing is replaced.
    services.rename_noreplace = [](const char*, const char* to) {
        ::close(::open(to, O_CREAT | O_WRONLY, 0644));
        errno = EINVAL;
        return -1;
    };
    EXPECT_EQ(rename_path("c:\\a", "c:\\late", false), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(dos_error(), dos_file_exists);
    EXPECT_EQ(read_all("c:\\late"), "");
    ASSERT_EQ(::unlink(root.at("c/late").c_str()), 0);
    reset_services();
    services.rename_noreplace = [](const char*, const char*) { return errno = ENOSYS, -1; };
    EXPECT_EQ(rename_path("c:\\a", "c:\\new", false), 0);
    EXPECT_EQ(host_names("c"), (std::set<std::string>{"b", "new", "sub"}));
    EXPECT_EQ(read_all("c:\\b") + read_all("c:\\new"), "BA");
}

TEST_F(host_drive, FailuresInjectedOnTheNthCall)
{
    ASSERT_TRUE(root.make("c/f", "data"));
    int h = open_file("c:\\f", open_write);
    ASSERT_GE(h, 0);
    inject_failure(1, ENOSPC, "write");
    EXPECT_EQ(write_file(h, "x", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(dos_error(), dos_disk_full);
    EXPECT_EQ(write_file(h, "x", 1), 1);  // it fired once
    close_file(h);

    inject_failure(2, EIO, "open");
    EXPECT_GE(h = open_file("c:\\f", open_read), 0);
    close_file(h);
    EXPECT_EQ(open_file("c:\\f", open_read), -1);
    EXPECT_EQ(errno, EIO);

    struct {
        const char* call;
        int error;
        int dos;
    } renames[] = {{"rename", EXDEV, dos_not_same_device}, {"rename", EACCES, dos_access_denied},
                   {"rename", ENOSPC, dos_disk_full}};
    for (auto& c : renames) {
        inject_failure(1, c.error, c.call);
        EXPECT_EQ(rename_path("c:\\f", "c:\\g", true), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(dos_error(), c.dos);
    }
    EXPECT_TRUE(root.exists("c/f"));

    // A directory that cannot be read while a name is looked up.
    forget_all_listings();
    inject_failure(1, EIO, "opendir");
    file_info info;
    EXPECT_EQ(get_status("c:\\F", info), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(get_status("c:\\F", info), 0);
}

// A read open of a path typed in its exact host form goes straight to the
// host; every other spelling is resolved first.  Both end the same way, and
// the status the open took is handed back where it took one.
TEST_F(host_drive, ReadOpensAsTypedOrResolved)
{
    ASSERT_TRUE(root.make("c/dir/"));
    ASSERT_TRUE(root.make("c/dir/File.txt", "12345"));
    ASSERT_EQ(::symlink("dir", root.at("c/link").c_str()), 0);
    ASSERT_EQ(::symlink("dir/File.txt", root.at("c/flink").c_str()), 0);
    struct stat file;
    ASSERT_EQ(::stat(root.at("c/dir/File.txt").c_str(), &file), 0);
    struct {
        const char* path;
        int flags;
        int error;  // 0: opened
        int dos;
    } rows[] = {
        {"c:\\dir\\File.txt", open_read, 0, 0},
        {"c:\\DIR\\file.TXT", open_read, 0, 0},
        {"c:\\flink", open_read, 0, 0},
        {"c:\\dir", open_read, EISDIR, dos_access_denied},
        {"c:\\link", open_read, EISDIR, dos_access_denied},
        {"c:\\flink", open_read | open_no_follow, ELOOP, dos_cannot_resolve},
        {"c:\\dir\\missing", open_read, ENOENT, dos_file_not_found},
        {"c:\\nodir\\f", open_read, ENOENT, dos_path_not_found},
        {"c:\\dir\\File.txt\\x", open_read, ENOTDIR, dos_path_not_found},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.path);
        file_info opened;
        opened.mode = 1;
        int h = open_file(r.path, r.flags, 0, long_names, &opened);
        if (r.error) {
            EXPECT_EQ(h, -1);
            EXPECT_EQ(errno, r.error);
            EXPECT_EQ(dos_error(), r.dos);
            continue;
        }
        ASSERT_GE(h, 0);
        char text[8] = {};
        EXPECT_EQ(read_file(h, text, sizeof text), 5);
        EXPECT_STREQ(text, "12345");
        if (opened.mode != 0) {
            EXPECT_EQ(opened.ino, file.st_ino);
            EXPECT_EQ(opened.size, 5);
            EXPECT_TRUE(S_ISREG(opened.mode));
        }
        close_file(h);
    }
}

TEST_F(host_drive, DirectoriesAndFiles)
{
    ASSERT_TRUE(root.make("c/sub/f", "x"));
    EXPECT_EQ(make_directory("c:\\SUB"), -1);  // exists, without regard to case
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(remove_directory("c:\\sub"), -1);
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_EQ(dos_error(), dos_dir_not_empty);
    EXPECT_EQ(remove_file("c:\\sub"), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(open_file("c:\\sub", open_read), -1);
    EXPECT_EQ(errno, EISDIR);
    ASSERT_EQ(make_directory("c:\\sub\\new"), 0);
    ASSERT_EQ(change_directory("c:\\sub\\new"), 0);
    EXPECT_EQ(remove_directory("c:\\sub\\new"), -1);  // a current directory
    EXPECT_EQ(dos_error(), dos_remove_current);
    ASSERT_EQ(change_directory("c:\\"), 0);
    EXPECT_EQ(remove_directory("c:\\sub\\NEW"), 0);
    EXPECT_EQ(remove_file("c:\\sub\\F"), 0);
    EXPECT_EQ(host_names("c/sub"), std::set<std::string>{});
    // An exclusive create meets a name another program made after the
    // directory's listing was read: in another case once the directory's
    // time has moved, in its own case at once.  Nothing is made beside it.
    int first = open_file("c:\\sub\\first", open_write | open_create | open_exclusive);
    ASSERT_GE(first, 0);
    close_file(first);
    ::usleep(12000);
    ASSERT_TRUE(root.make("c/sub/Taken"));
    EXPECT_EQ(open_file("c:\\sub\\TAKEN", open_write | open_create | open_exclusive), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(root.make("c/sub/Now"));
    EXPECT_EQ(open_file("c:\\sub\\Now", open_write | open_create | open_exclusive), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(host_names("c/sub"), (std::set<std::string>{"first", "Taken", "Now"}));
    for (const char* name : {"c:\\sub\\first", "c:\\sub\\Taken", "c:\\sub\\Now"})
        EXPECT_EQ(remove_file(name), 0);

    // Create: exclusive creation meets a name in another case.
    ASSERT_TRUE(root.make("c/Exists"));
    EXPECT_EQ(open_file("c:\\EXISTS", open_write | open_create | open_exclusive), -1);
    EXPECT_EQ(errno, EEXIST);
    int h = open_file("c:\\Brand New.txt", open_write | open_create | open_exclusive, 0640);
    ASSERT_GE(h, 0);
    EXPECT_EQ(write_file(h, "hello", 5), 5);
    EXPECT_EQ(seek_file(h, 0, 1), 5);
    close_file(h);
    struct stat st;
    ASSERT_EQ(stat(root.at("c/Brand New.txt").c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0640u & ~mask);
    // The plain services make new names upper case and cut them to 8.3.
    h = open_file("C:\\shortnew.text", open_write | open_create, 0644, short_names);
    ASSERT_GE(h, 0);
    close_file(h);
    EXPECT_TRUE(root.exists("c/SHORTNEW.TEX"));
}

TEST_F(host_drive, Searches)
{
    ASSERT_TRUE(root.make("c/sub/visible.txt", "12345"));
    ASSERT_TRUE(root.make("c/sub/secret.txt"));
    ASSERT_TRUE(root.make("c/sub/inner/"));
    ASSERT_TRUE(root.make("c/sub/longfilename.text"));
    ASSERT_EQ(chmod(root.at("c/sub/secret.txt").c_str(), 0200), 0);

    using names = std::map<std::string, std::string>;
    EXPECT_EQ(search("c:\\sub\\*.*", attr_all),
              (names{{".", "."}, {"..", ".."}, {"visible.txt", "VISIBLE.TXT"}, {"secret.txt", "SECRET.TXT"},
                     {"inner", "INNER"}, {"longfilename.text", "LONGFI~1.TEX"}}));
    // Without the hidden and directory bits those entries are left out.
    EXPECT_EQ(search("c:\\sub\\*.*", 0), (names{{"visible.txt", "VISIBLE.TXT"}, {"longfilename.text", "LONGFI~1.TEX"}}));
    EXPECT_EQ(search("c:\\sub\\*.TXT", attr_all), (names{{"visible.txt", "VISIBLE.TXT"}, {"secret.txt", "SECRET.TXT"}}));
    EXPECT_EQ(search("c:\\sub\\LONGFI~1.*", attr_all), (names{{"longfilename.text", "LONGFI~1.TEX"}}));
    // In 8.3 form the names are the aliases.
    EXPECT_EQ(search("C:\\SUB\\*.TE?", attr_all, short_names), (names{{"LONGFI~1.TEX", "LONGFI~1.TEX"}}));
    // The root of a drive has no "." and "..".
    EXPECT_EQ(search("c:\\*.*", attr_all), (names{{"sub", "SUB"}}));
    EXPECT_EQ(search("c:*", attr_all), (names{{"sub", "SUB"}}));

    find_data f;
    EXPECT_EQ(find_first("c:\\sub\\*.none", attr_all, f), -1);
    EXPECT_EQ(dos_error(), dos_no_more_files);
    EXPECT_EQ(find_first("c:\\nodir\\*.*", attr_all, f), -1);
    EXPECT_EQ(dos_error(), dos_path_not_found);
    int s = find_first("c:\\sub\\visible.txt", attr_all, f);
    ASSERT_GT(s, 0);
    EXPECT_EQ(f.size, 5);
    EXPECT_EQ(f.attributes, attr_archive);
    find_close(s);
    EXPECT_EQ(find_next(s, f), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(host_drive, Devices)
{
    int h = open_file("c:\\sub\\NUL", open_write | open_create | open_truncate);
    ASSERT_GE(h, 0);
    EXPECT_EQ(write_file(h, "gone", 4), 4);
    close_file(h);
    EXPECT_FALSE(root.exists("c/sub/NUL"));
    EXPECT_STREQ(device_of_name("c:\\x\\con"), "CON");
    EXPECT_EQ(device_of_name("c:\\x\\con.txt"), nullptr);
    EXPECT_EQ(device_of_name("c:\\nul\\x"), nullptr);
    // A real file of a device's name is that file.
    ASSERT_TRUE(root.make("c/nul", "real"));
    EXPECT_EQ(read_all("c:\\NUL"), "real");
    EXPECT_EQ(open_file("c:\\aux", open_write | open_create), -1);
    EXPECT_EQ(dos_error(), dos_access_denied);
    EXPECT_EQ(open_file("c:\\com1", open_read), -1);
}

TEST_F(host_drive, TrueAndShortNames)
{
    ASSERT_TRUE(root.make("c/sub/Long Name.txt"));
    struct {
        const char* path;
        int (*call)(const char*, std::string&);
        const char* expected;  // nullptr: fails
    } cases[] = {
        {"c:\\SUB\\..\\sub\\.\\long name.TXT", [](const char* p, std::string& o) { return true_name(p, o); },
         "c:\\sub\\Long Name.txt"},
        {"C:sub\\new.txt", [](const char* p, std::string& o) { return true_name(p, o); }, "C:\\sub\\new.txt"},
        {"sub", [](const char* p, std::string& o) { return true_name(p, o, short_names); }, "C:\\SUB"},
        {"c:\\sub\\LONGNA~1.TXT", [](const char* p, std::string& o) { return short_name(p, o); },
         "c:\\sub\\Long Name.txt"},  // a host program is handed the real name
        {"c:\\sub\\new.txt", [](const char* p, std::string& o) { return short_name(p, o); }, nullptr},
        {"c:\\sub\\long name.txt", [](const char* p, std::string& o) { return alias_name(p, o); },
         "c:\\SUB\\LONGNA~1.TXT"},
        {"c:\\nodir\\x", [](const char* p, std::string& o) { return true_name(p, o); }, nullptr},
    };
    for (auto& c : cases) {
        std::string out;
        int r = c.call(c.path, out);
        if (!c.expected) {
            EXPECT_EQ(r, -1) << c.path;
        } else {
            EXPECT_EQ(r, 0) << c.path;
            EXPECT_EQ(out, c.expected) << c.path;
        }
    }
}

TEST_F(host_drive, LinksAndSpace)
{
    ASSERT_TRUE(root.make("c/sub/target", "t"));
    EXPECT_EQ(make_symlink("sub\\target", "c:\\rel"), 0);
    EXPECT_EQ(make_symlink("c:\\sub\\target", "c:\\abs"), 0);
    EXPECT_EQ(make_symlink("x", "c:\\ABS"), -1);
    EXPECT_EQ(errno, EEXIST);
    char buffer[256];
    ssize_t n = readlink(root.at("c/abs").c_str(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), root.at("c/sub/target"));
    std::string target;
    EXPECT_EQ(read_link("c:\\rel", target), 0);
    EXPECT_EQ(target, "sub\\target");
    EXPECT_EQ(read_link("c:\\abs", target), 0);
    EXPECT_EQ(target, "c:\\sub\\target");
    file_info link, file;
    ASSERT_EQ(get_link_status("c:\\rel", link), 0);
    ASSERT_EQ(get_status("c:\\rel", file), 0);
    EXPECT_TRUE(S_ISLNK(link.mode));
    EXPECT_TRUE(S_ISREG(file.mode));

    space_info space;
    ASSERT_EQ(free_space("c:\\sub", space), 0);
    struct statvfs v;
    ASSERT_EQ(statvfs(root.at("c/sub").c_str(), &v), 0);
    EXPECT_EQ(space.total_bytes, static_cast<int64_t>(v.f_blocks * v.f_frsize));
    EXPECT_GT(space.block_bytes, 0);
}

TEST_F(host_drive, SizesAndTimesAre64Bit)
{
    int h = open_file("c:\\big", open_read_write | open_create);
    ASSERT_GE(h, 0);
    const int64_t five_gib = int64_t(5) << 30;
    ASSERT_EQ(truncate_file(h, five_gib), 0);
    EXPECT_EQ(seek_file(h, 0, 2), five_gib);
    EXPECT_EQ(seek_file(h, -1, 1), five_gib - 1);
    close_file(h);
    file_info info;
    ASSERT_EQ(get_status("c:\\BIG", info), 0);
    EXPECT_EQ(info.size, five_gib);

    const int64_t late = int64_t(4102444800) + 86400 * 400;  // beyond 2038
    EXPECT_EQ(set_times("c:\\big", -1, late), 0);
    ASSERT_EQ(get_status("c:\\big", info), 0);
    EXPECT_EQ(info.mtime, late);
}

TEST(DosStamps, PackAndUnpackInLocalTime)
{
    const char* old = getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    struct {
        int64_t time;
        uint32_t stamp;
    } cases[] = {
        {946782246, (20u << 9 | 1u << 5 | 2u) << 16 | (3u << 11 | 4u << 5 | 3u)},  // 2000-01-02 03:04:06
        {0, (1u << 5 | 1u) << 16},                                                // before 1980: its first day
        {315532800, (1u << 5 | 1u) << 16},                                        // 1980-01-01
    };
    for (auto& c : cases)
        EXPECT_EQ(dos_stamp_of_time(c.time), c.stamp) << c.time;
    EXPECT_EQ(time_of_dos_stamp(static_cast<uint16_t>(cases[0].stamp >> 16), static_cast<uint16_t>(cases[0].stamp)),
              946782246);
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(dos_stamp_of_time(946782246) & 0xFFFF, 12u << 11 | 4u << 5 | 3u);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// A directory is read once for any number of lookups and new names.
TEST_F(host_drive, LookupsDoNotRescanTheDirectory)
{
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(root.make("c/sub/Entry number " + std::to_string(i) + ".dat"));
    stop_the_clock();
    move_clock_on(200);  // past the time in which a further change might not show
    static int listings;
    static std::string watched;
    listings = 0;
    watched = root.at("c/sub");
    services.opendir = [](const char* p) {
        listings += watched == p;
        return ::opendir(p);
    };
    file_info info;
    for (int i = 0; i < count; i += 3) {
        std::string upper = "c:\\SUB\\ENTRY NUMBER " + std::to_string(i) + ".DAT";
        ASSERT_EQ(get_status(upper.c_str(), info), 0) << upper;
    }
    std::map<std::string, std::string> all = search("c:\\sub\\*.*");
    EXPECT_EQ(all.size(), static_cast<size_t>(count) + 2);
    for (int i = 0; i < count; i += 100) {
        std::string alias = all["Entry number " + std::to_string(i) + ".dat"];
        ASSERT_EQ(get_status(("c:\\sub\\" + alias).c_str(), info), 0) << alias;
    }
    for (int i = 0; i < 300; ++i) {
        int h = open_file(("c:\\sub\\new " + std::to_string(i)).c_str(), open_write | open_create | open_exclusive);
        ASSERT_GE(h, 0);
        close_file(h);
    }
    EXPECT_EQ(listings, 1);
    // What another program changes is seen (once the clock has moved on
    // from this layer's own last change), whether or not the directory's
    // times moved with it.
    move_clock_on(150);
    ASSERT_TRUE(root.make("c/sub/From Outside"));
    EXPECT_EQ(get_status("c:\\sub\\FROM OUTSIDE", info), 0);
    EXPECT_EQ(search("c:\\sub\\*.*").size(), static_cast<size_t>(count) + 2 + 300 + 1);
}


// Entries made, renamed and removed through this layer are entered into the
// cached listing: a random run of changes among names that crowd the same
// aliases (and names shown by their alias) leaves it as a fresh reading of
// the directory would be, without reading the directory again.
TEST_F(host_drive, ChangesKeepTheListingAsAFreshReading)
{
    // The clock stands still from before the fixture: no listing is read
    // again for want of quiet or for a long run of changes.
    stop_the_clock();
    // Host names the program cannot make but must show: no CP932 form,
    // "\\" in the name, and a one-way name whose twin comes and goes.
    for (const char* n : {"\xF0\x9F\x98\x80.txt", "a\\b", "w\xE3\x80\x9C" "z", "w\xEF\xBD\x9E" "z"})
        ASSERT_TRUE(root.make(std::string("c/sub/") + n));
    std::vector<std::string> pool = {"w\x81\x60z", "readme.txt", "README.TXT", "Readme.txt", "read me.txt",
                                     "a.b.c", "LONGFI~1.TXT", "longfi~2.txt", "A_B~1", "_~1.TXT",
                                     "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x96\xBC\x91\x4F.txt"};
    for (int i = 1; i <= 7; ++i)
        pool.push_back("longfilename" + std::to_string(i) + ".txt");
    for (int i = 1; i <= 12; ++i)
        pool.push_back("file " + std::to_string(i) + ".txt");
    static int reads;
    static std::string watched;
    reads = 0;
    watched = root.at("c/sub");
    services.opendir = [](const char* p) {
        reads += watched == p;
        return ::opendir(p);
    };
    // The one-way name takes the CP932 form its twin leaves.
    std::map<std::string, std::string> before = search("c:\\sub\\*.*");
    ASSERT_EQ(remove_file("c:\\sub\\w\x81\x60z"), 0);
    std::map<std::string, std::string> after = search("c:\\sub\\*.*");
    EXPECT_EQ(after.size(), before.size() - 1);
    EXPECT_TRUE(after.count("w\x81\x60z"));
    EXPECT_EQ(reads, 1);

    std::mt19937 random(4242);
    auto any_of = [&](const std::map<std::string, std::string>& found, bool by_alias) {
        auto it = found.begin();
        std::advance(it, random() % found.size());
        return "c:\\sub\\" + (by_alias ? it->second : it->first);
    };
    int checks = 0;
    for (int round = 0; round < 12; ++round) {
        std::map<std::string, std::string> now = search("c:\\sub\\*.*");
        now.erase(".");
        now.erase("..");
        for (int step = 0; step < 30; ++step) {
            std::string name = "c:\\sub\\" + pool[random() % pool.size()];
            switch (random() % 4) {
            case 0:
            case 1: {
                int h = open_file(name.c_str(), open_write | open_create | open_exclusive);
                if (h >= 0)
                    close_file(h);
                break;
            }
            case 2:
                rename_path(any_of(now, random() % 2).c_str(), name.c_str(), false);
                break;
            default:
                remove_file(any_of(now, random() % 2).c_str());
                break;
            }
            if (step % 10 == 9) {  // what is shown, from the listing as it was kept
                now = search("c:\\sub\\*.*");
                now.erase(".");
                now.erase("..");
            }
        }
        std::map<std::string, std::string> kept = search("c:\\sub\\*.*");
        ASSERT_EQ(search("c:\\sub\\*.*", attr_all, short_names).size(), kept.size());
        forget_all_listings();
        ++checks;
        ASSERT_EQ(kept, search("c:\\sub\\*.*")) << "round " << round;
    }
    // Read once per round, after the listing was dropped, never per change.
    EXPECT_EQ(reads, checks + 1);
}

// A listing makes its aliases only when one is first asked for.  Two
// directories go through the same random run of changes, made through this
// layer and by another program; in one every step asks for the aliases, in
// the other only the long names are read (as a wild card's expansion reads
// them) until the end of a round.  Both give the same aliases then, and the
// same as a fresh reading.
TEST_F(host_drive, AliasesMadeLateAreThoseMadeAtOnce)
{
    stop_the_clock();
    ASSERT_TRUE(root.make("c/early/"));
    ASSERT_TRUE(root.make("c/late/"));
    // Names crowding the same aliases; the outside ones include a one-way
    // pair, shown by their aliases while both are there, and a name with no
    // CP932 form.
    std::vector<std::string> ours = {"readme.txt", "Readme.txt", "read me.txt", "a.b.c", "LONGFI~1.TXT",
                                     "longfi~2.txt", "_~1.TXT", "w\x81\x60z",
                                     "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x96\xBC\x91\x4F.txt"};
    for (int i = 1; i <= 7; ++i)
        ours.push_back("longfilename" + std::to_string(i) + ".txt");
    std::vector<std::string> outside = {"README.TXT", "Read Me.txt", "longfilename3.txt", "longfilename9.txt",
                                        "w\xE3\x80\x9Cz", "w\xEF\xBD\x9Ez", "\xF0\x9F\x98\x80.txt", "file 3.txt"};
    auto names_only = [](const std::string& dir) {
        std::set<std::string> names;
        find_data f;
        int s = find_first((dir + "\\*.*").c_str(), attr_all, f, long_names, find_names_only | find_no_short_name);
        if (s < 0)
            return names;
        do {
            EXPECT_EQ(f.short_name, "");
            names.insert(f.name);
        } while (find_next(s, f) == 0);
        find_close(s);
        return names;
    };
    auto long_names_of = [](const std::map<std::string, std::string>& found) {
        std::set<std::string> names;
        for (auto& [name, alias] : found)
            names.insert(name);
        return names;
    };
    std::mt19937 random(1919);
    int late_made = 0;
    for (int round = 0; round < 12; ++round) {
        // Each round starts with no name shown under its alias (the one-way
        // name may be there, without its twin).
        ::usleep(12000);
        for (const char* dir : {"c/early/", "c/late/"})
            for (size_t k = 5; k < 7; ++k)
                ::unlink(root.at(dir + outside[k]).c_str());
        for (int step = 0; step < 20; ++step) {
            if (random() % 8 == 0)
                forget_listing(root.at("c/late"));  // dropped from the cache: read afresh, without aliases
            unsigned what = random() % 5;
            std::string name = ours[random() % ours.size()], other = ours[random() % ours.size()];
            // The one-way pair comes and goes most often.
            std::string outside_name = outside[random() % 2 ? 4 + random() % 2 : random() % outside.size()];
            if (what == 4)
                ::usleep(12000);  // the other program's change moves the directory's time
            for (const char* dir : {"early", "late"}) {
                std::string at = std::string("c:\\") + dir + "\\";
                switch (what) {
                case 0:
                case 1: {
                    int h = open_file((at + name).c_str(), open_write | open_create | open_exclusive);
                    if (h >= 0)
                        close_file(h);
                    break;
                }
                case 2:
                    rename_path((at + other).c_str(), (at + name).c_str(), false);
                    break;
                case 3:
                    remove_file((at + name).c_str());
                    break;
                default: {
                    std::string path = root.at(std::string("c/") + dir + "/" + outside_name);
                    if (::unlink(path.c_str()) != 0) {
                        ASSERT_TRUE(root.make(std::string("c/") + dir + "/" + outside_name));
                    }
                }
                }
            }
            std::map<std::string, std::string> early = search("c:\\early\\*.*");
            ASSERT_EQ(long_names_of(early), names_only("c:\\late")) << "round " << round << " step " << step;
            std::shared_ptr<const dir_listing> late = read_listing(root.at("c/late"));
            ASSERT_TRUE(late);
            late_made += !late->aliases_made;
        }
        std::map<std::string, std::string> early = search("c:\\early\\*.*"), kept = search("c:\\late\\*.*");
        ASSERT_EQ(kept, early) << "round " << round;
        ASSERT_EQ(search("c:\\late\\*.*", attr_all, short_names), search("c:\\early\\*.*", attr_all, short_names));
        forget_all_listings();
        ASSERT_EQ(kept, search("c:\\late\\*.*")) << "round " << round;
    }
    // The run did leave the aliases to be made late, at many steps.
    EXPECT_GT(late_made, 0);
}

// A directory's status as it was when `hidden_times` was taken: what one
// tick of the clock shows after changes within it.
struct stat hidden_times;
int hide_times(int result, struct stat* st)
{
    if (result == 0 && st->st_dev == hidden_times.st_dev && st->st_ino == hidden_times.st_ino) {
        st->st_mtim = hidden_times.st_mtim;
        st->st_ctim = hidden_times.st_ctim;
        st->st_size = hidden_times.st_size;
    }
    return result;
}

// What another program changes is seen, also when one of our changes
// follows it before the next look, and when it comes within the same tick
// as one of ours.
TEST_F(host_drive, ChangesByOthersAmongOursAreSeen)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(root.make("c/sub/Entry " + std::to_string(i)));
    // The directory's modification time a second back, and the quiet window
    // past: the listing read is settled, and any change moves the time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(real_ns() / 1000000000 - 1), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, root.at("c/sub").c_str(), times, 0), 0);
    stop_the_clock();
    move_clock_on(200);
    file_info info;
    ASSERT_EQ(get_status("c:\\sub\\ENTRY 1", info), 0);  // read, settled

    // Before ours: our change must not make the listing take it for its own.
    ASSERT_TRUE(root.make("c/sub/Made Outside"));
    ASSERT_EQ(remove_file("c:\\sub\\Entry 2"), 0);
    EXPECT_EQ(get_status("c:\\sub\\MADE OUTSIDE", info), 0);
    ASSERT_EQ(unlink(root.at("c/sub/Entry 3").c_str()), 0);
    ASSERT_EQ(make_directory("c:\\sub\\new dir"), 0);
    EXPECT_EQ(get_status("c:\\sub\\ENTRY 3", info), -1);

    // Right after ours, in the same tick (the directory's times are kept
    // from before them): seen at the latest once the directory has been
    // quiet for a moment.
    int h = open_file("c:\\sub\\ours", open_write | open_create | open_exclusive);
    ASSERT_GE(h, 0);
    close_file(h);
    struct stat kept;
    ASSERT_EQ(::stat(root.at("c/sub").c_str(), &kept), 0);
    hidden_times = kept;
    services.stat = [](const char* p, struct stat* st) { return hide_times(::stat(p, st), st); };
    services.lstat = [](const char* p, struct stat* st) { return hide_times(::lstat(p, st), st); };
    services.fstat = [](int fd, struct stat* st) { return hide_times(::fstat(fd, st), st); };
    ASSERT_TRUE(root.make("c/sub/Right After"));
    ASSERT_EQ(unlink(root.at("c/sub/Entry 4").c_str()), 0);
    move_clock_on(150);
    EXPECT_EQ(get_status("c:\\sub\\RIGHT AFTER", info), 0);
    EXPECT_EQ(get_status("c:\\sub\\ENTRY 4", info), -1);
    std::map<std::string, std::string> all = search("c:\\sub\\*.*");
    EXPECT_TRUE(all.count("Right After"));
    EXPECT_FALSE(all.count("Entry 4"));
}

}  // namespace
