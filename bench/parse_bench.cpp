// Parsing a 10,000-line script line by line, as a script file is read,
// against `dash -n` (parse only) on the same script in the same run; then the
// same at ten times the size, to show the cost per line stays flat.
// The script uses only syntax both shells read alike (no escapes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/syntax.h"

namespace {

// A mix of what scripts hold: assignments, tests, loops, case, functions,
// pipelines, redirections, substitutions, quotes and here-documents.
std::string make_script(int lines)
{
    static const char* const blocks[] = {
        "name_%d=\"value $HOME/x\" other='single %d'\n",
        "if [ -f /etc/passwd ] && test $# -gt 0; then\n  echo found %d >/dev/null 2>&1\nelse\n  echo none\nfi\n",
        "for f in a b c d e; do\n  echo \"$f\" | tr a-z A-Z >>/dev/null\ndone\n",
        "case $x in\n  a|b) echo ab %d;;\n  c*) echo c;;\n  *) : ;;\nesac\n",
        "func_%d() {\n  local_v=$(echo $1 | cut -c1-3)\n  return 0\n}\n",
        "while read line; do echo \"$line\"; done </dev/null\n",
        "cat <<EOF >/dev/null\nhere is text %d with $var\nand more\nEOF\n",
        "x=$((1 + 2 * %d)); y=`echo $x`; { echo $y; } 2>/dev/null\n",
        "( cd /tmp && ls -l | sort -k5 | head -3 ) >/dev/null || true\n",
        "# a comment line %d\n",
    };
    std::string script;
    int count = 0, k = 0;
    char buffer[256];
    while (count < lines) {
        const char* block = blocks[k++ % (sizeof blocks / sizeof blocks[0])];
        std::snprintf(buffer, sizeof buffer, block, k, k);
        script += buffer;
        for (const char* c = buffer; *c; ++c)
            count += *c == '\n';
    }
    return script;
}

// Parses the script line by line; -1 on a syntax error.
long parse_script(const std::string& script)
{
    parse_state* state = new_parse_state();
    long commands = 0;
    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos)
            end = script.size();
        int result = parse_line(state, script.data() + start, static_cast<int>(end - start), true);
        if (result == parse_failed) {
            free_parse_state(state);
            return -1;
        }
        if (result == parse_complete && take_tree(state))
            ++commands;
        start = end + 1;
    }
    bool failed = false;
    parse_end(state, true, &failed);
    free_parse_state(state);
    return failed ? -1 : commands;
}

template <class F>
double best_seconds(int rounds, F run)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = s < best ? s : best;
    }
    return best;
}

bool write_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// One size: our time, dash's time, their ratio.
bool measure(int lines, double* ours_per_line)
{
    std::string script = make_script(lines);
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/parse_bench.sh";
    if (!write_file(path, script)) {
        std::perror(path.c_str());
        return false;
    }
    long commands = parse_script(script);
    if (commands < 0) {
        std::fprintf(stderr, "the script does not parse\n");
        return false;
    }
    std::string command = "dash -n " + path;
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "dash -n failed on the script\n");
        return false;
    }
    double ours = best_seconds(7, [&] { parse_script(script); });
    double dash = best_seconds(7, [&] { (void)std::system(command.c_str()); });
    std::remove(path.c_str());
    std::printf("%7d lines, %6ld commands: parser %8.3f ms, dash -n %8.3f ms, ratio %.2f\n", lines, commands,
                ours * 1e3, dash * 1e3, ours / dash);
    *ours_per_line = ours / lines;
    return true;
}

}  // namespace

int main()
{
    double small = 0, large = 0;
    if (!measure(10000, &small) || !measure(100000, &large))
        return 1;
    std::printf("cost per line at 100,000 lines / at 10,000 lines: %.2f\n", large / small);
    return 0;
}
