// The environment imported in DOS form and exported back in host form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "host/drives.h"
#include "host/environment.h"
#include "temp_root.h"

namespace {

using host::env_variable;

// Sets host variables for one test and puts the old values back.
class scoped_environment {
public:
    void set(const std::string& name, const std::string& value)
    {
        const char* old = getenv(name.c_str());
        if (!saved_.count(name))
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~scoped_environment()
    {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

std::map<std::string, std::string> as_map(const std::vector<env_variable>& v)
{
    std::map<std::string, std::string> m;
    for (const env_variable& e : v)
        m[e.name] = e.value;
    return m;
}

std::map<std::string, std::string> as_map(const std::vector<std::string>& v)
{
    std::map<std::string, std::string> m;
    for (const std::string& e : v)
        m[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
    return m;
}

TEST(Environment, ImportInDosFormExportInHostForm)
{
    temp_root root;
    ASSERT_TRUE(root.make("c/"));
    ASSERT_TRUE(root.make("c/bin/"));
    ASSERT_TRUE(root.make("c/Home/"));
    std::string map = "C=" + root.at("c");
    ASSERT_EQ(host::load_drive_map(map.c_str()), 0);
    scoped_environment env;
    env.set("PATH", root.at("c/bin") + ":/outside/bin::bin");
    env.set("CDPATH", root.at("c/Home"));
    env.set("HOME", root.at("c/Home"));
    env.set("SHELL", "/bin/sh");                          // on no drive: kept as text
    env.set("http_proxy", "http://proxy:3128");          // spelling kept
    env.set("QVTEXT", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");  // CP932 where it can be
    env.set("QVWORDS", "a\\b");                           // not a path variable: as it is

    std::vector<env_variable> imported = host::import_environment();
    std::map<std::string, std::string> dos = as_map(imported);
    EXPECT_EQ(dos["PATH"], "c:\\bin;;bin");  // the entry on no drive is left out
    EXPECT_EQ(dos["CDPATH"], "c:\\Home");
    EXPECT_EQ(dos["HOME"], "c:\\Home");
    EXPECT_EQ(dos["SHELL"], "/bin/sh");
    EXPECT_EQ(dos["http_proxy"], "http://proxy:3128");
    EXPECT_EQ(dos["QVTEXT"], "\x93\xFA\x96\x7B ?");
    EXPECT_EQ(dos["QVWORDS"], "a\\b");

    // Unchanged values go out exactly as they came in.
    std::map<std::string, std::string> same = as_map(host::export_environment(imported));
    EXPECT_EQ(same["PATH"], root.at("c/bin") + ":/outside/bin::bin");
    EXPECT_EQ(same["QVTEXT"], "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(same["http_proxy"], "http://proxy:3128");

    // Changed and new ones are converted back.
    for (env_variable& v : imported) {
        if (v.name == "PATH")
            v.value = "c:\\bin;C:\\HOME;..\\x";
        if (v.name == "HOME")
            v.value = "c:\\home\\new";
        if (v.name == "QVTEXT")
            v.value = "\x93\xFA";
    }
    imported.push_back({"TMPDIR", "c:\\bin"});
    imported.push_back({"QVNEW", "\x83\x41"});
    std::map<std::string, std::string> out = as_map(host::export_environment(imported));
    EXPECT_EQ(out["PATH"], root.at("c/bin") + ":" + root.at("c/Home") + ":../x");
    EXPECT_EQ(out["HOME"], root.at("c/Home/new"));
    EXPECT_EQ(out["QVTEXT"], "\xE6\x97\xA5");
    EXPECT_EQ(out["TMPDIR"], root.at("c/bin"));
    EXPECT_EQ(out["QVNEW"], "\xE3\x82\xA2");
    EXPECT_EQ(out["SHELL"], "/bin/sh");
}

}  // namespace
