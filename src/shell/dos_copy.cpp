// copy: single files, wildcard sources, concatenation of "+" lists, wildcard
// destinations, the overwrite question, ASCII and binary modes, devices and
// verification.
//
// A copy never destroys its source.  Before a destination is opened it is
// compared with the source by device and inode (and by full name) whatever
// /Y or an "All" answer says, and an existing destination is opened without
// truncation and checked again by its handle before a byte of it changes.
// A failed copy removes its destination; a failed concatenation keeps what
// was appended and says which sources those were.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "format/path_syntax.h"
#include "fs/stream.h"
#include "format/text.h"
#include "fs/paths.h"
#include "shell/dos_commands.h"

namespace {

constexpr std::size_t block_size = 256 * 1024;
constexpr int retries = 10;
constexpr char end_of_file_mark = 0x1A;

alignas(64) char block[block_size];
alignas(64) char check_block[block_size];

enum class copy_mode { unset, ascii, binary };

struct copy_settings {
    bool ask = true;     // ask before overwriting (/-Y); /Y clears it
    bool verify = false;
    copy_mode mode = copy_mode::unset;
};

// One switch word of copy: 0 or an error number.
int parse_copy_switch(const char* word, void* data)
{
    copy_settings& s = *static_cast<copy_settings*>(data);
    std::string w = word;
    for (char& c : w)
        c = upper_byte(c);
    std::size_t length = w.size() - 1;
    if (length == 0 || length > 2)
        return dos_invalid_switch;
    if (w[1] == '-') {
        if (w != "/-Y")
            return dos_invalid_switch;
        s.ask = true;
        return 0;
    }
    switch (w[1]) {
    case 'Y': s.ask = false; break;
    case 'V': s.verify = true; break;
    case 'B': s.mode = copy_mode::binary; break;
    case 'A': s.mode = copy_mode::ascii; break;
    default: break;
    }
    return 0;
}

bool same_file(const fs::file_status& a, const fs::file_status& b) { return a.dev == b.dev && a.ino == b.ino; }

// Whether SOURCE and TARGET (its status record TARGET_STATUS, null when
// it does not exist) name one file.  Where both have an identity (host
// files; files with data on an image) the device and inode decide;
// otherwise (an empty file of an image has no cluster) their full names,
// without regard to case.
bool resolves_to_same(const dos_match& source, const char* target, const fs::file_status* target_status)
{
    if (!target_status)
        return false;
    if (source.status.ino != 0 && target_status->ino != 0)
        return same_file(source.status, *target_status);
    std::string full_source, full_target;
    return full_path(source.path.c_str(), full_source, 0) && full_path(target, full_target, 0) &&
           equal_ignore_case(full_source.c_str(), full_target.c_str());
}

// The status of TARGET, a link followed: false when it does not exist.
bool target_status(const char* target, fs::file_status& status)
{
    if (fs::lstat(target, &status) < 0)
        return false;
    return !fs::is_link_mode(status.mode) || fs::stat(target, &status) == 0;
}

bool is_device(const char* path, const fs::file_status* status)
{
    if (status)
        return (status->mode & fs::mode_type) == fs::mode_char;
    std::string directory, name;
    split_dos_path(path, directory, name);
    return is_device_name(name.c_str()) != 0;
}

// Writes all of DATA at the handle's position, which POSITION keeps (null
// for a device); retried up to `retries` times from the same offset.  With
// VERIFY the block is read back and compared (a differing block is written
// again).  0 or -1 (errno).
int write_block(int out, const char* data, std::size_t size, int64_t* position, bool verify)
{
    int64_t at = position ? *position : -1;
    for (int attempt = 0;; ++attempt) {
        bool ok = true;
        for (std::size_t done = 0; done < size && ok;) {
            long n = fs::write(out, data + done, size - done);
            if (n <= 0) {
                if (n == 0)
                    errno = ENOSPC;
                ok = false;
            } else {
                done += static_cast<std::size_t>(n);
            }
        }
        if (ok && verify && at >= 0) {
            ok = fs::lseek(out, at, fs::seek_set) == at &&
                 fs::read(out, check_block, size) == static_cast<long>(size) &&
                 std::memcmp(check_block, data, size) == 0;
            if (!ok && errno == 0)
                errno = EIO;
        }
        if (ok) {
            if (position)
                *position += static_cast<int64_t>(size);
            return 0;
        }
        if (attempt + 1 >= retries || at < 0 || fs::lseek(out, at, fs::seek_set) != at)
            return -1;
    }
}

// Reads up to SIZE bytes at POSITION, retried up to `retries` times.  The
// count or -1.
long read_block(int in, char* data, std::size_t size, int64_t& position)
{
    for (int attempt = 0;; ++attempt) {
        long n = fs::read(in, data, size);
        if (n >= 0) {
            position += n;
            return n;
        }
        if (attempt + 1 >= retries || fs::lseek(in, position, fs::seek_set) != position)
            return -1;
    }
}

// Appends the contents of SOURCE (its size from its status record) to the
// open OUT at OUT_POSITION (null for a device).  ASCII stops at the first
// end-of-file mark; binary copies the source's size and a source that ends
// early fails with ENODEV.  0 or -1 (errno; 0 for a reason of this
// command's own); *SOURCE_FAILED tells whether the source, not the target,
// failed.
int append_contents(const dos_match& source, int out, bool ascii, int64_t* out_position, bool verify,
                    bool* source_failed)
{
    *source_failed = true;
    int64_t in_position = 0;
    int in = fs::open(source.path.c_str(), fs::o_rdonly);
    if (in < 0)
        return -1;
    bool size_known = !ascii && fs::is_file_mode(source.status.mode);
    uint64_t size = size_known ? static_cast<uint64_t>(source.status.size) : 0;
    uint64_t copied = 0;
    int result = 0;
    for (;;) {
        std::size_t want = block_size;
        if (size_known) {
            if (copied >= size)
                break;
            if (size - copied < want)
                want = static_cast<std::size_t>(size - copied);
        }
        long n = read_block(in, block, want, in_position);
        if (n < 0) {
            result = -1;
            break;
        }
        if (n == 0) {
            if (size_known) {
                errno = ENODEV;
                result = -1;
            }
            break;
        }
        std::size_t count = static_cast<std::size_t>(n);
        bool mark = false;
        if (ascii) {
            if (const void* at = std::memchr(block, end_of_file_mark, count)) {
                count = static_cast<std::size_t>(static_cast<const char*>(at) - block);
                mark = true;
            }
        }
        if (count && write_block(out, block, count, out_position, verify) < 0) {
            *source_failed = false;
            result = -1;
            break;
        }
        copied += count;
        if (mark)
            break;
    }
    int error = errno;
    fs::close(in);
    errno = error;
    return result;
}

class copy_command {
public:
    explicit copy_command(const copy_settings& s) : s_(s) {}
    int run(std::vector<std::string> sources, const std::string& destination, bool has_destination);
    bool stopped() const { return stopped_; }
    int copied() const { return copied_; }

private:
    int ask_overwrite(const std::string& target);
    int open_target(const dos_match& source, const std::string& target, bool concatenating, bool* device,
                    bool* existed, bool* append, bool* asked);
    int copy_one(const dos_match& source, const std::string& target, bool announce);
    int concatenate(const std::vector<dos_match>& sources, const std::string& target);

    copy_settings s_;
    bool all_ = false;
    bool stopped_ = false;
    int copied_ = 0;
};

// The overwrite question: 1 yes, 0 no, -1 stopped.
int copy_command::ask_overwrite(const std::string& target)
{
    stream_flush(stream_stdout);
    format_stream(stream_stderr, "Overwrite %K (Yes/No/All)?", target.c_str());
    stream_flush(stream_stderr);
    char shown = 0;
    for (;;) {
        int key = dos_wait_key();
        if (key == dos_key_stop)
            return -1;
        if (key == dos_key_end)
            break;
        if (key == '\r' || key == '\n') {
            if (shown)
                break;
            continue;
        }
        char c = upper_byte(static_cast<char>(key));
        if (c == 'Y' || c == 'N' || c == 'A') {
            shown = c;
            format_stream(stream_stderr, "%c\b", c);
            stream_flush(stream_stderr);
        }
    }
    stream_puts("\n", stream_stderr);
    stream_flush(stream_stderr);
    if (shown == 'A')
        all_ = true;
    return shown == 'Y' || shown == 'A' ? 1 : 0;
}

// Opens TARGET for SOURCE after the checks of an existing target: a handle,
// -2 for a skipped file, -3 when stopped, -1 after a reported failure.  An
// existing file is opened without truncation and compared by its handle
// first; *append is set when it is the source itself in a concatenation
// that appends to its first source.
int copy_command::open_target(const dos_match& source, const std::string& target, bool concatenating, bool* device,
                              bool* existed, bool* append, bool* asked)
{
    *asked = false;
    fs::file_status existing;
    *existed = target_status(target.c_str(), existing);
    *device = is_device(target.c_str(), *existed ? &existing : nullptr);
    *append = false;
    if (!*device && resolves_to_same(source, target.c_str(), *existed ? &existing : nullptr)) {
        if (!concatenating) {
            report_dos_error(dos_onto_itself, source.path.c_str());
            return -1;
        }
        *append = true;
    } else if (*existed && !*device && s_.ask && !all_) {
        *asked = true;
        int answer = ask_overwrite(target);
        if (answer < 0) {
            stopped_ = true;
            return -3;
        }
        if (answer == 0)
            return -2;
    }
    int flags = s_.verify ? fs::o_rdwr : fs::o_wronly;
    int out = fs::open(target.c_str(), flags | fs::o_creat, 0666);
    if (out < 0) {
        report_dos_system_error(target.c_str());
        return -1;
    }
    if (*device)
        return out;
    // The target's handle against the source's: another name of the same
    // file that the names did not show is refused before anything changes.
    fs::file_status opened;
    if (*existed && !*append && fs::fstat(out, &opened) == 0 && same_file(opened, source.status)) {
        fs::close(out);
        report_dos_error(dos_onto_itself, source.path.c_str());
        return -1;
    }
    if (*append) {
        if (fs::lseek(out, 0, fs::seek_end) < 0) {
            report_dos_system_error(target.c_str());
            fs::close(out);
            return -1;
        }
        return out;
    }
    if (*existed && fs::ftruncate(out, 0) < 0) {
        fs::close(out);
        out = fs::open(target.c_str(), flags | fs::o_creat | fs::o_trunc, 0666);
        if (out < 0) {
            report_dos_system_error(target.c_str());
            return -1;
        }
    }
    return out;
}

// Ends a copy into OUT at POSITION (null for a device): the end-of-file
// mark in ASCII mode, the close.
int finish_target(int out, bool ascii, int64_t* position, bool verify)
{
    int result = 0;
    if (ascii && write_block(out, &end_of_file_mark, 1, position, verify) < 0)
        result = -1;
    int error = errno;
    if (fs::close(out) < 0 && result == 0)
        return -1;
    errno = error;
    return result;
}

// Reports a failure of the copy itself: the system error, or
// "File cannot be copied onto itself" when the system gave none.
void report_copy_failure(const std::string& name)
{
    if (errno)
        report_dos_system_error(name.c_str());
    else
        report_dos_error(dos_onto_itself, name.c_str());
}

// Copies one source file to TARGET.  0 (copied or skipped), 1 after a
// reported failure, -1 when stopped.
int copy_command::copy_one(const dos_match& source, const std::string& target, bool announce)
{
    bool device, existed, append, asked;
    int out = open_target(source, target, false, &device, &existed, &append, &asked);
    if (out == -3)
        return -1;
    if (out == -2)
        return 0;
    if (out < 0)
        return 1;
    bool source_device = (source.status.mode & fs::mode_type) == fs::mode_char;
    bool ascii = s_.mode == copy_mode::ascii || device || source_device;
    if (announce && !asked)
        format_stream(stream_stdout, "%K\n", source.path.c_str());
    errno = 0;
    int64_t position = 0;
    int64_t* at = device ? nullptr : &position;
    bool source_failed = false;
    int result = append_contents(source, out, ascii, at, s_.verify && !device, &source_failed);
    // The source's times: on the handle where the host allows it (after the
    // last write), else by name once the file is closed.
    bool stamped = result == 0 && !device && !ascii &&
                   fs::futimes(out, source.status.atime, source.status.mtime) == 0;
    if (result == 0) {
        result = finish_target(out, ascii, at, s_.verify && !device);
    } else {
        int error = errno;
        fs::close(out);
        errno = error;
    }
    if (result < 0) {
        int error = errno;
        if (!device)
            fs::unlink(target.c_str());
        errno = error;
        report_copy_failure(source_failed ? source.path : target);
        return 1;
    }
    if (!device && !stamped)
        fs::utimes(target.c_str(), source.status.atime, source.status.mtime);
    ++copied_;
    return 0;
}

// Appends every source to TARGET, opened once.  0, 1 after a reported
// failure, -1 when stopped.
int copy_command::concatenate(const std::vector<dos_match>& sources, const std::string& target)
{
    // A later source that is the target would be read while it is written.
    fs::file_status existing;
    bool exists = target_status(target.c_str(), existing);
    for (std::size_t i = 1; i < sources.size(); ++i) {
        if (resolves_to_same(sources[i], target.c_str(), exists ? &existing : nullptr)) {
            report_dos_error(dos_onto_itself, sources[i].path.c_str());
            return 1;
        }
    }
    bool device, existed, append, asked;
    int out = open_target(sources[0], target, true, &device, &existed, &append, &asked);
    if (out == -3)
        return -1;
    if (out == -2)
        return 0;
    if (out < 0)
        return 1;
    bool ascii = s_.mode != copy_mode::binary;
    int64_t position = 0;
    if (append) {
        position = fs::lseek(out, 0, fs::seek_end);
        // Appending to a text file: its own end-of-file mark goes.
        char last = 0;
        if (ascii && position > 0 && fs::lseek(out, position - 1, fs::seek_set) == position - 1 &&
            fs::read(out, &last, 1) == 1 && last == end_of_file_mark) {
            fs::ftruncate(out, position - 1);
            position = fs::lseek(out, position - 1, fs::seek_set);
        } else {
            position = fs::lseek(out, 0, fs::seek_end);
        }
    }
    int64_t* at = device ? nullptr : &position;
    std::vector<std::string> appended;
    if (append)
        appended.push_back(sources[0].path);
    bool several = sources.size() > 1;
    int result = 0;
    std::string failed;
    for (std::size_t i = append ? 1 : 0; i < sources.size(); ++i) {
        if (several)
            format_stream(stream_stdout, "%K\n", sources[i].path.c_str());
        errno = 0;
        bool source_failed = false;
        if (append_contents(sources[i], out, ascii, at, s_.verify && !device, &source_failed) < 0) {
            result = -1;
            failed = source_failed ? sources[i].path : target;
            break;
        }
        appended.push_back(sources[i].path);
    }
    if (result == 0) {
        errno = 0;
        if (finish_target(out, ascii, at, s_.verify && !device) < 0) {
            result = -1;
            failed = target;
        }
    } else {
        int error = errno;
        fs::close(out);
        errno = error;
    }
    if (result == 0) {
        copied_ = 1;
        return 0;
    }
    report_copy_failure(failed);
    if (!device && appended.empty() && !existed) {
        fs::unlink(target.c_str());
    } else if (!device) {
        format_stream(stream_stderr, "%K holds the sources appended before the failure:\n", target.c_str());
        for (const std::string& name : appended)
            format_stream(stream_stderr, "%K\n", name.c_str());
        stream_flush(stream_stderr);
    }
    return 1;
}

// The files among MATCHES, links followed (a link to a directory is none).
void keep_files(std::vector<dos_match>& matches, std::vector<dos_match>& files)
{
    for (dos_match& m : matches) {
        if (fs::is_link_mode(m.status.mode))
            fs::stat(m.path.c_str(), &m.status);
        if (!fs::is_dir_mode(m.status.mode))
            files.push_back(std::move(m));
    }
}

// The destination of one source file NAME: TARGET itself, NAME inside the
// directory TARGET, or the wildcard rule against PATTERN.
std::string target_for(const std::string& target, bool into_directory, const std::string& pattern,
                       const std::string& name)
{
    if (into_directory) {
        if (target.empty() || ends_with_separator(target) || (target.size() == 2 && target[1] == ':'))
            return target + name;
        return target + "\\" + name;
    }
    std::string directory, target_name;
    split_dos_path(target, directory, target_name);
    if (has_dos_wildcards(target_name))
        return directory + wildcard_target_name(pattern.c_str(), target_name.c_str(), name.c_str());
    return target;
}

int copy_command::run(std::vector<std::string> sources, const std::string& destination, bool has_destination)
{
    std::string target = has_destination ? destination : ".";
    fs::file_status st;
    bool target_exists = fs::stat(target.c_str(), &st) == 0;
    std::string directory_part, target_name;
    split_dos_path(target, directory_part, target_name);
    bool into_directory = (target_exists && fs::is_dir_mode(st.mode)) ||
                          (!target_exists && ends_with_separator(target));
    bool wildcard_target = !target_exists && has_dos_wildcards(target_name);

    if (sources.size() == 1) {
        fs::file_status source_status;
        if (fs::stat(sources[0].c_str(), &source_status) == 0 && fs::is_dir_mode(source_status.mode)) {
            std::string& s = sources[0];
            s += ends_with_separator(s) ? "*.*" : "\\*.*";
        }
    }
    bool concatenation = sources.size() > 1 || (has_dos_wildcards(sources[0]) && !into_directory && !wildcard_target);
    if (concatenation) {
        std::vector<dos_match> all;
        for (const std::string& name : sources) {
            std::vector<dos_match> matches;
            if (find_dos_matches(name, matches) == 0)
                keep_files(matches, all);
        }
        if (all.empty()) {
            report_dos_error(dos_file_not_found, sources[0].c_str());
            return 1;
        }
        int r = concatenate(all, into_directory ? target_for(target, true, "", all[0].name) : target);
        return r < 0 ? 0 : r;
    }

    std::vector<dos_match> matches;
    if (find_dos_matches(sources[0], matches) < 0) {
        report_dos_system_error(sources[0].c_str());
        return 1;
    }
    std::vector<dos_match> files;
    keep_files(matches, files);
    if (files.empty()) {
        report_dos_error(dos_file_not_found, sources[0].c_str());
        return 1;
    }
    std::string source_directory, source_pattern;
    split_dos_path(sources[0], source_directory, source_pattern);
    bool announce = files.size() > 1;
    for (const dos_match& m : files) {
        int r = copy_one(m, target_for(target, into_directory, source_pattern, m.name), announce);
        if (r < 0)
            return 0;
        if (r > 0)
            return 1;
    }
    return 0;
}

// The source names of the source text: split at every "+"; a "+" with
// nothing after it ends the list.  False (error reported) for a list that
// ends right after its first name.
bool split_sources(const std::string& text, std::vector<std::string>& names)
{
    std::size_t from = 0;
    for (;;) {
        std::size_t plus = text.find('+', from);
        std::string name = text.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        if (!name.empty())
            names.push_back(name);
        if (plus == std::string::npos)
            break;
        from = plus + 1;
        if (from >= text.size()) {
            if (names.size() == 1) {
                report_dos_error(dos_onto_itself, names[0].c_str());
                return false;
            }
            break;
        }
    }
    return !names.empty();
}

// Whether WORD's first "+" after its first character is its last one: the
// next word then continues the source text.
bool continues_with_next(const std::string& word)
{
    std::size_t plus = word.find('+', 1);
    return plus != std::string::npos && plus + 1 == word.size();
}

}  // namespace

int dos_copy(int argc, char** argv)
{
    copy_settings s;
    dos_switches_from("COPYCMD", parse_copy_switch, &s);
    int i = 1;
    for (; i < argc && argv[i][0] == '/'; ++i) {
        if (parse_copy_switch(argv[i], &s)) {
            report_dos_error(dos_invalid_switch, argv[i]);
            return 1;
        }
    }
    if (i >= argc) {
        report_dos_error(dos_parameter_missing, nullptr);
        return 1;
    }
    std::string text = argv[i++];
    std::string previous = text;
    while (i < argc && (continues_with_next(previous) || argv[i][0] == '+' || argv[i][0] == '/')) {
        text += argv[i];
        previous = argv[i++];
    }
    std::vector<std::string> sources;
    if (!split_sources(text, sources)) {
        if (sources.empty())
            report_dos_error(dos_parameter_missing, nullptr);
        return 1;
    }
    bool has_destination = i < argc;
    std::string destination = has_destination ? argv[i] : "";
    copy_command command(s);
    int status = command.run(sources, destination, has_destination);
    if (!command.stopped())
        format_stream(stream_stdout, "%9d file(s) copied\n", command.copied());
    stream_flush(stream_stdout);
    return status;
}
