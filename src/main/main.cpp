// Program entry.  The program's name decides what it is: the stand-alone
// shell under the shell's names, the file manager under every other name.
#include <cstdio>

int main(int, char**)
{
    std::fputs("qv: the file manager is not built yet\n", stderr);
    return 2;
}
