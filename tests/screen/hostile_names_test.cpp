// Names that hold escape sequences, in the questions and warnings of the
// file manager: they are shown as "^[" and the like, and the terminal never
// sees the sequences (its title stays as it was).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "screen/harness/screen.h"

namespace {

using screen::session;

// A directory whose name would retitle the terminal and ask it for the
// cursor position, with a subdirectory; H names the subdirectory.
constexpr const char hostile[] =
    "n=$(printf 'x\\033]2;pwned\\007\\033[6ny') && mkdir -p \"$n/sub\" && "
    "export H=\"$n\\\\sub\" QVDRIVES=\"C=/;D=$PWD\" && exec qv";
constexpr const char shown[] = "x^[]2;pwned^G^[[6ny";

std::string title(session& s) { return s.tmux({"display-message", "-p", "#{pane_title}"}); }

TEST(HostileNamesScreen, QuestionsAndWarningsShowThemHarmlessly)
{
    screen::options o;
    o.environment = {"QV_EDITMODE=emacs"};
    session s({"sh", "-c", hostile}, o);
    ASSERT_TRUE(s.started() && s.ready()) << s.dump();
    std::string before = title(s);
    ASSERT_EQ(before.find("pwned"), std::string::npos) << before;

    // A warning: the directory cannot be moved into itself.
    s.keys({"m"});
    ASSERT_TRUE(s.wait_for("Move to:")) << s.dump();
    s.type("$H");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for(std::string(shown) + ": Cannot move a directory into itself")) << s.dump();
    ASSERT_TRUE(s.press({"Enter"}));

    // A question: deleting the tree.
    s.keys({"D"});
    ASSERT_TRUE(s.wait_for("Delete [" + std::string(shown) + "] with all it holds?")) << s.dump();
    ASSERT_TRUE(s.press({"y"}));
    EXPECT_EQ(s.dump().find(shown), std::string::npos) << s.dump();
    EXPECT_EQ(title(s), before);
    EXPECT_NE(access((s.work() + "/x\033]2;pwned\007\033[6ny").c_str(), F_OK), 0) << "the tree is still there";
}

}  // namespace
