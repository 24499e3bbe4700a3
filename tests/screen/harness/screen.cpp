// The screen-test harness of screen.h: a private tmux server per session.
#include "screen/harness/screen.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace screen {

namespace {

// Names the tmux session in the constructor and is the -t target of the later commands. Each
// server has its own socket, so parallel sessions can share the name.
constexpr const char* pane = "qv";

// Runs argv, returning its standard output; *status gets the exit status.
std::string run(const std::vector<std::string>& argv, int* status = nullptr)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) < 0)
        return "";
    pid_t pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so descriptor 1 survives execvp while both pipe
        // ends made by pipe2 close by themselves.
        dup2(out[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. The status 127 is the one a shell gives for a command
        // not found, and _exit skips the exit handlers and stream buffers copied from the test
        // process.
        _exit(127);
    }
    // The read loop ends only when no write end is left open. Keeping this one would make the
    // parent wait on itself forever.
    close(out[1]);
    std::string text;
    char buffer[4096];
    // Drained before waitpid: a child that writes more than the pipe holds would block, and
    // waiting for it first would never end.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // A death by signal is mapped as a shell does it: signal 9 gives 137.
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return text;
}

// Blank lines stay as empty strings, so an index in the result is a screen row number. "ab
// \n\ncd\n" gives "ab", "" and "cd"; the last newline adds no row. Only spaces are stripped, so
// blanks before a closing escape sequence remain.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Only differences between two results mean anything. The steady clock keeps a change of the
// system time from stretching or cutting short a timeout.
long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The keys the key decoder makes of UTF-8 text: one per byte of its
// local-code (CP932) form; none for a character the code lacks.
long local_keys(const std::string& text)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    // Without a CP932 converter each UTF-8 byte counts as a key, which is exact for ASCII text
    // only.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return static_cast<long>(text.size());
    long keys = 0;
    for (size_t i = 0; i < text.size();) {
        // The lead byte gives the length of the character: 0xE3 starts three bytes. For "aあ" the
        // loop converts one byte to one and three bytes to two, so the result is 3 keys.
        size_t length = 1;
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        std::string one = text.substr(i, length);
        char out[8];
        char* in = one.data();
        char* o = out;
        size_t il = one.size(), ol = sizeof out;
        // Puts the converter back in its initial state, so a character that failed cannot affect
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Converting one character at a time keeps a failure local: it adds no keys and the loop
        // goes on. iconv lowers ol by the bytes it writes, so the difference from the buffer size
        // is the key count.
        if (iconv(cd, &in, &il, &o, &ol) != static_cast<size_t>(-1))
            keys += static_cast<long>(sizeof out - ol);
        i += length;
    }
    iconv_close(cd);
    return keys;
}

// The keys one send-keys name makes: a name tmux knows, or one with
// modifiers, is one key; anything else goes as its text.
long keys_of_name(const std::string& name)
{
    static const char* const known[] = {
        "Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "PageUp", "PageDown", "PgUp", "PgDn",
        "IC", "DC", "Insert", "Delete", "Enter", "Escape", "Tab", "BSpace", "Space",
    };
    for (const char* k : known)
        if (name == k)
            return 1;
    // "F12" is one key. A lone "F" or a name such as "Fx" falls through and is counted as text.
    if (name.size() >= 2 && name[0] == 'F' && name.find_first_not_of("0123456789", 1) == std::string::npos)
        return 1;
    // A bare "C-" is too short to carry a key after the modifier, so it counts as two characters
    // of text.
    if (name.size() > 2 && (name[0] == 'C' || name[0] == 'M' || name[0] == 'S') && name[1] == '-')
        return 1;
    return local_keys(name);
}

// Whether the process runs (a zombie has ended).
bool process_alive(long pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in parentheses and may itself hold a ')', so the last one marks its
    // end. The state letter follows after one space. A process that is gone gives an empty text
    // and counts as not running.
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

}  // namespace

std::string program(const std::string& name)
{
    if (name == "qv-mute-query")
        return std::string(QV_TEST_TOOL_DIR) + "/" + name;
    return std::string(QV_BIN_DIR) + "/" + name;
}

session::session(std::vector<std::string> command, const options& opt)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvscreen-XXXXXX";
    // mkdtemp writes the final name into the string's own buffer. On failure root_ and socket_
    // stay empty and started_ stays false, so the destructor has nothing to undo.
    if (!mkdtemp(pattern.data()))
        return;
    root_ = pattern;
    for (const char* sub : {"/home", "/work", "/tmp"})
        std::filesystem::create_directory(root_ + sub);
    socket_ = root_ + "/tmux.sock";
    std::string config = root_ + "/tmux.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // tmux reads it. With the status line off, the pane gets all the rows asked for.
    std::ofstream(config) << "set -g status off\n"
                             "set -g escape-time 0\n"
                             "set -g history-limit 0\n"
                             "set -g default-terminal " << opt.term << "\n";

    // Only these two names become full paths. Other commands, and a qv started from within a shell
    // command, are found through the PATH set below.
    if (!command.empty() && (command[0] == "qv" || command[0] == "vezu"))
        command[0] = program(command[0]);
    std::vector<std::string> argv = {
        "tmux", "-S", socket_, "-f", config, "new-session", "-d", "-s", pane,
        "-x", std::to_string(opt.columns), "-y", std::to_string(opt.lines), "-c", work(), "--",
        "env", "-i",
        "HOME=" + home(), "TMPDIR=" + root_ + "/tmp", "LANG=C.UTF-8", "TZ=UTC",
        "TERM=" + opt.term, "QVDRIVES=" + opt.drives, "QVKEYLOG=" + root_ + "/keys",
        "PATH=" + std::string(QV_BIN_DIR) + ":" + QV_TEST_TOOL_DIR + ":/usr/local/bin:/usr/bin:/bin",
    };
    if (opt.clock)
        argv.push_back("QVCLOCK=" + std::to_string(opt.clock));
    // These follow the defaults, so an entry of the same name wins. They must come before /bin/sh,
    // because env takes the first argument without '=' as the command.
    for (const auto& e : opt.environment)
        argv.push_back(e);
    // The command runs under a shell that records its status and then keeps
    // the pane open without a word, so the screen stays as the command left it.
    argv.insert(argv.end(), {"/bin/sh", "-c", "f=$1; shift; \"$@\"; echo $? > \"$f\"; exec sleep 100000",
                             "sh", root_ + "/status"});
    // Placed ahead of the command, the relay becomes the program the shell starts and gets the
    // real command as its arguments.
    if (opt.terminal_silent)
        argv.push_back(program("qv-mute-query"));
    // Each argument reaches the shell as one element of "$@", so spaces and quotes in it are not
    // split or read again.
    for (const auto& c : command)
        argv.push_back(c);
    int status = 0;
    run(argv, &status);
    // Tells only that tmux made the session. Whether the program has come up is for ready() to
    // find out.
    started_ = status == 0;
}

session::~session()
{
    // The server goes first: its socket lies under root_, and once that is removed the kill could
    // no longer reach it.
    if (!socket_.empty())
        run({"tmux", "-S", socket_, "kill-server"});
    if (!root_.empty()) {
        // The overload with an error code does not throw on a file-system error, which matters
        // inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

std::string session::tmux(std::vector<std::string> args)
{
    // -S is an option of tmux itself and must precede the command name. Without it the command
    // would go to the user's default server.
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return run(args);
}

void session::keys(std::initializer_list<std::string> names, reader by)
{
    std::vector<std::string> args = {"send-keys", "-t", pane};
    args.insert(args.end(), names.begin(), names.end());
    // Keys for the terminal stay out of sent_. The program never records them, so taken() would
    // wait for them until its timeout.
    if (by == reader::program)
        for (const std::string& name : names)
            sent_ += keys_of_name(name);
    tmux(args);
}

void session::type(const std::string& text, reader by)
{
    if (by == reader::program)
        sent_ += local_keys(text);
    // With -l tmux does not look for key names: type("Up") sends the two keys U and p, where
    // keys({"Up"}) sends one cursor key.
    tmux({"send-keys", "-t", pane, "-l", text});
}

void session::bytes(const std::string& raw, int keys_in_it)
{
    // The caller must give the count, as the bytes alone do not tell how many keys the program
    // makes of them. A wrong count makes the next taken() fail.
    sent_ += keys_in_it;
    std::vector<std::string> args = {"send-keys", "-t", pane, "-H"};
    static constexpr char hex[] = "0123456789abcdef";
    // Bytes go as two hex digits, 0x1B as "1b". The unsigned type keeps bytes from 0x80 up from
    // giving a negative index.
    for (unsigned char c : raw)
        args.push_back(std::string{hex[c >> 4], hex[c & 15]});
    tmux(args);
}

std::vector<std::string> session::capture(bool with_escapes)
{
    std::vector<std::string> args = {"capture-pane", "-p", "-t", pane};
    if (with_escapes)
        args.push_back("-e");
    return split_lines(tmux(args));
}

std::string session::row(int n, bool with_escapes)
{
    auto rows = capture(with_escapes);
    // A row outside the screen reads as "", just like a blank one. Each call captures anew, so two
    // calls may see different screens.
    return n >= 0 && n < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(n)] : "";
}

std::string session::dump()
{
    std::string text = "--- screen ---\n";
    int n = 0;
    for (const auto& line : capture()) {
        text += (n < 10 ? " " : "") + std::to_string(n) + "|" + line + "\n";
        ++n;
    }
    return text;
}

bool session::settle(int quiet_ms, int timeout_ms)
{
    long long start = now_ms(), changed = start;
    // Captured with escapes, so a change of colour alone also counts as a change.
    auto last = capture(true);
    while (now_ms() - start < timeout_ms) {
        sleep_ms(20);
        auto now = capture(true);
        if (now != last) {
            last = now;
            changed = now_ms();
        } else if (now_ms() - changed >= quiet_ms) {
            return true;
        }
    }
    return false;
}

long session::keys_read(bool* waiting, int* lines) { return keys_read(waiting, lines, nullptr); }

long session::keys_read(bool* waiting, int* lines, long* ended)
{
    // Lines "PID N" at each key wait, "PID N ends" when a process ends or is
    // replaced: the program waits when the last line is of the first kind.
    std::istringstream record(read_file(root_ + "/keys"));
    long total = 0;
    int n = 0;
    bool last_waits = false;
    for (std::string line; std::getline(record, line);) {
        std::istringstream fields(line);
        long pid = 0, keys = 0;
        std::string ends;
        // A line without both numbers is skipped and does not count in n.
        if (!(fields >> pid >> keys))
            continue;
        // Each line carries the keys taken since the one before, so they add up. "412 0", "412 2",
        // "412 1 ends" give a total of 3, three lines, waiting false and ended 412.
        total += keys;
        last_waits = !(fields >> ends);
        // A later wait line sets this back to 0, so a process ID remains only when the record
        // closes with an end.
        if (ended)
            *ended = last_waits ? 0 : pid;
        ++n;
    }
    if (waiting)
        *waiting = last_waits;
    if (lines)
        *lines = n;
    return total;
}

void session::catch_up()
{
    // The program has written all it will before its key wait; tmux reads
    // the terminal in its own time: look until two captures agree.
    auto last = capture(true);
    // Gives up silently after 100 rounds, so a screen that keeps changing delays the caller but
    // does not fail it.
    for (int i = 0; i < 100; ++i) {
        sleep_ms(10);
        auto now = capture(true);
        if (now == last)
            break;
        last = std::move(now);
    }
}

::testing::AssertionResult session::resized(int columns, int lines, int timeout_ms)
{
    int before = 0;
    // The count must be taken before the resize. Taken after it, the new wait might already be
    // included and the loop below would look for yet another.
    keys_read(nullptr, &before);
    resize(columns, lines);
    long long start = now_ms();
    for (int now = before; now == before;) {
        if (exited())
            return ::testing::AssertionFailure() << "the program ended after the change of size\n" << dump();
        if (now_ms() - start >= timeout_ms)
            return ::testing::AssertionFailure() << "the program did not wait for a key again after the change of size to "
                                                 << columns << "x" << lines << "\n" << dump();
        sleep_ms(10);
        keys_read(nullptr, &now);
    }
    catch_up();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult session::taken(int timeout_ms)
{
    long long start = now_ms();
    for (;;) {
        bool waiting = false;
        long ended = 0;
        long read = keys_read(&waiting, nullptr, &ended);
        // More keys than were counted means that sent_ is wrong or that input came from elsewhere;
        // waiting longer could not make the two equal again.
        if (read > sent_)
            return ::testing::AssertionFailure() << "the program read " << read << " keys, " << sent_
                                                 << " were sent\n" << dump();
        // Both halves are needed: the program may still be in its wait from before the keys
        // arrived, or have read them all and still be working. With nothing sent yet, this is the
        // first key wait that ready() looks for.
        if (waiting && read == sent_)
            break;
        // The last key ended the program (rather than being replaced by another).
        if (read == sent_ && ended > 0 && !process_alive(ended))
            break;
        // Tested after the two good outcomes, so a program that ended on its last key is not
        // reported as a failure.
        if (exited())
            return ::testing::AssertionFailure() << "the program ended having read " << read << " of " << sent_
                                                 << " keys\n" << dump();
        if (now_ms() - start >= timeout_ms)
            return ::testing::AssertionFailure() << "the program has read " << read << " of " << sent_
                                                 << " keys after " << timeout_ms << " ms"
                                                 << (waiting ? "" : ", and never waited for one") << "\n" << dump();
        sleep_ms(10);
    }
    catch_up();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult session::press(std::initializer_list<std::string> names, int timeout_ms)
{
    for (const std::string& name : names) {
        keys({name});
        auto done = taken(timeout_ms);
        if (!done)
            return done << "(at the key " << name << ")";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult session::type_in(const std::string& text, int timeout_ms)
{
    type(text);
    auto done = taken(timeout_ms);
    if (!done)
        return done << "(after typing \"" << text << "\")";
    return done;
}

bool session::wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    long long start = now_ms();
    do {
        if (condition())
            return true;
        sleep_ms(20);
    } while (now_ms() - start < timeout_ms);
    // One last look after the deadline catches a condition that came true during the final sleep.
    return condition();
}

bool session::exited()
{
    std::string text = read_file(root_ + "/status");
    // The shell opens the file before echo writes to it, so it can be seen empty for a moment. The
    // newline shows that the whole number is there.
    return !text.empty() && text.back() == '\n';
}

bool session::running(const std::string& name)
{
    std::string top = tmux({"display-message", "-p", "-t", pane, "#{pane_pid}"});
    long pane_pid = std::atol(top.c_str());
    if (pane_pid <= 0)
        return false;
    std::map<long, long> parent;
    std::vector<long> named;
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    while (dirent* entry = readdir(proc)) {
        // Entries that are not processes, such as "self", convert to 0 and are passed over.
        long pid = std::atol(entry->d_name);
        if (pid <= 0)
            continue;
        std::string stat = read_file("/proc/" + std::string(entry->d_name) + "/stat");
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        // After the name come the state and the parent: "412 (sleep) S 400" is read as state S,
        // parent 400.
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        parent[pid] = ppid;
        if (stat.substr(open + 1, close - open - 1) == name && state != "Z")
            named.push_back(pid);
    }
    closedir(proc);
    // Climbs from each match through its parents until it meets the pane's process. This needs the
    // finished map, since readdir may list a child before its parent.
    for (long pid : named)
        for (long p = pid; p > 1 && parent.count(p); p = parent[p])
            if (p == pane_pid)
                return true;
    return false;
}

bool session::line_mode()
{
    std::string tty = tmux({"display-message", "-p", "-t", pane, "#{pane_tty}"});
    while (!tty.empty() && tty.back() == '\n')
        tty.pop_back();
    // O_NOCTTY keeps the pane's terminal from becoming the controlling terminal of the test
    // process.
    int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios state{};
    // The settings belong to the terminal device, so they read the same through this descriptor as
    // through the program's own.
    bool lines = tcgetattr(fd, &state) == 0 && (state.c_lflag & ICANON) && (state.c_lflag & ECHO);
    close(fd);
    return lines;
}

bool session::wait_for(const std::string& text, int timeout_ms)
{
    long long start = now_ms();
    do {
        // The text must lie within one row. Text wrapped over two rows, or ending in blanks at the
        // end of a row, is not found.
        for (const auto& line : capture())
            if (line.find(text) != std::string::npos)
                return true;
        sleep_ms(20);
    } while (now_ms() - start < timeout_ms);
    return false;
}

bool session::wait_exit(int* status, int timeout_ms)
{
    long long start = now_ms();
    do {
        std::string text = read_file(root_ + "/status");
        // Without the newline test a partly written status could be taken for the whole number.
        if (!text.empty() && text.back() == '\n') {
            if (status)
                *status = std::atoi(text.c_str());
            return true;
        }
        sleep_ms(20);
    } while (now_ms() - start < timeout_ms);
    return false;
}

void session::resize(int columns, int lines)
{
    // Returns without waiting for the program to redraw; resized() adds that wait.
    tmux({"resize-window", "-t", pane, "-x", std::to_string(columns), "-y", std::to_string(lines)});
}

::testing::AssertionResult rows_are(session& s, int first_row, const std::vector<std::string>& expected)
{
    // All rows are compared in one capture, so they belong to the same moment. The dump in a
    // failure message is a later capture and may differ.
    auto rows = s.capture();
    for (size_t i = 0; i < expected.size(); ++i) {
        size_t n = static_cast<size_t>(first_row) + i;
        // Rows below the screen count as empty, so an expected "" matches there too.
        std::string got = n < rows.size() ? rows[n] : "";
        if (got != expected[i])
            return ::testing::AssertionFailure() << "row " << n << " is \"" << got << "\", expected \""
                                                 << expected[i] << "\"\n" << s.dump();
    }
    return ::testing::AssertionSuccess();
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Reads to the end of the stream rather than by file size, as files under /proc report a size
    // of 0.
    text << in.rdbuf();
    return text.str();
}

std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string dos_path(const std::string& host)
{
    // The host path should be absolute: "/tmp/a" becomes "c:\tmp\a", while "a/b" would become
    // "c:a\b", without a root.
    std::string out = "c:";
    for (char c : host)
        out += c == '/' ? '\\' : c;
    return out;
}

folder::folder()
{
    char pattern[] = "/tmp/qv-test-XXXXXX";
    // When no folder can be made, path stays empty, which a test can check.
    if (::mkdtemp(pattern))
        path = pattern;
}

folder::~folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string folder::script(const std::string& name, const std::string& body) const
{
    std::string file = path + "/" + name;
    // The stream is closed when this statement ends. Linux refuses to execute a file that is still
    // open for writing.
    std::ofstream(file) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return file;
}

}  // namespace screen
