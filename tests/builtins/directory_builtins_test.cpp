// cd (and chdir) with HOME, CDPATH, "-" and the special names; pwd; the
// directory stack of pushd, popd and dirs.
#include <gtest/gtest.h>

#include <filesystem>

#include "builtins/cases.h"

namespace {

using shell_test::run_cases;
using shell_test::sandbox;

using shell_test::dos;

// Runs short scripts of the directory commands in a sandbox tree and compares their output, errors
// and exit status with tables handed to run_cases. Each test makes its directories first, then
// builds the expected text from the sandbox's root through dos, because that root has a new name
// on every run. The rows count on starting in work, whatever an earlier row did. Where a row ends
// in `echo $?`, a failing built-in shows as the printed 1 while the row's own status stays 0.
TEST(CdBuiltin, HomeCdpathAndPrevious)
{
    sandbox box;
    // proj exists under both home and work, so the printed path tells which one cd chose:
    // CDPATH=home:other gives home\proj, while the empty first entry in CDPATH=:home gives
    // work\proj. proj2 exists only under other.
    for (const char* d : {"home/proj", "work/lib/sub", "work/proj", "other/proj2"})
        std::filesystem::create_directories(box.root() + "/" + d);
    std::string home = dos(box.home()), work = dos(box.work()), other = dos(box.root() + "/other");
    // The c_str() pointers lead into temporary strings that live until this whole statement ends,
    // so the rows stay inside the call.
    run_cases(box, {
        {"cd; pwd", (home + "\n").c_str(), "", 0},
        {"HOME=; cd; pwd", (work + "\n").c_str(), "", 0},
        {"unset HOME; cd; echo $?", "1\n", "vezu: 1: cd: no home directory\n", 0},
        {"cd lib; cd sub; pwd; cd ..; pwd", (work + "\\lib\\sub\n" + work + "\\lib\n").c_str(), "", 0},
        {"chdir lib; pwd", (work + "\\lib\n").c_str(), "", 0},
        {"cd nosuch; echo $?", "1\n", "vezu: 1: cd: nosuch: bad directory\n", 0},
        // CDPATH: the directory entered is printed; the plain name is tried last.
        {("CDPATH=" + other + "; cd proj2; pwd").c_str(),
         (other + "\\proj2\n" + other + "\\proj2\n").c_str(), "", 0},
        {("CDPATH=" + home + ":" + other + "; cd proj").c_str(), (home + "\\proj\n").c_str(), "", 0},
        {("CDPATH=:" + home + "; cd proj; pwd").c_str(), (work + "\\proj\n").c_str(), "", 0},
        {"CDPATH='~'; cd proj; pwd", (home + "\\proj\n" + home + "\\proj\n").c_str(), "", 0},
        // A name with a path or a dot is not looked up in CDPATH.
        {("CDPATH=" + home + "; cd ./proj; pwd").c_str(), (work + "\\proj\n").c_str(), "", 0},
        // "-" is the previous directory, alternating.
        {"cd lib; cd -; pwd; cd -; pwd", (work + "\n" + work + "\\lib\n").c_str(), "", 0},
        {"cd -; echo $?", "1\n", "vezu: 1: cd: -: bad directory\n", 0},
        {"cd lib; cd ?; pwd", (work + "\n").c_str(), "", 0},
        {"cd -x; echo $?", "1\n", "vezu: 1: cd: x: bad option(s)\n", 0},
        {"cd lib; PWD=; cd sub; echo $PWD", (work + "\\lib\\sub\n").c_str(), "", 0},
    });
}

TEST(DirectoryStack, PushdPopdDirs)
{
    sandbox box;
    std::filesystem::create_directories(box.work() + "/a");
    std::filesystem::create_directories(box.work() + "/b");
    std::string w = dos(box.work());
    // The current directory is printed first: from work, pushd a shows "a work", and ../b, taken
    // from a, then gives "b a work". pushd without a name swaps the first two.
    run_cases(box, {
        {"dirs", (w + "\n").c_str(), "", 0},
        {"pushd a; pushd ../b; dirs",
         (w + "\\a " + w + "\n" + w + "\\b " + w + "\\a " + w + "\n" + w + "\\b " + w + "\\a " + w + "\n").c_str(), "",
         0},
        {"pushd a >/dev/null; pushd; pwd", (w + " " + w + "\\a\n" + w + "\n").c_str(), "", 0},
        {"pushd a >/dev/null; popd; pwd; popd; echo $?",
         (w + "\n" + w + "\n1\n").c_str(), "vezu: 1: popd: directory stack empty\n", 0},
        {"pushd; echo $?", "1\n", "vezu: 1: pushd: directory stack empty\n", 0},
        {"pushd nosuch; echo $?", "1\n", "vezu: 1: pushd: nosuch: bad directory\n", 0},
    });
}

TEST(PwdBuiltin, LogicalAndPhysical)
{
    sandbox box;
    std::string w = dos(box.work());
    // All three forms print the same path only as long as no part of the sandbox's path is a
    // symbolic link.
    run_cases(box, {
        {"pwd; pwd -L; pwd -P", (w + "\n" + w + "\n" + w + "\n").c_str(), "", 0},
        {"pwd -x; echo $?", "1\n", "vezu: 1: pwd: x: bad option(s)\n", 0},
    });
}

}  // namespace
