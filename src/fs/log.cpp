// The operation log: record levels, the resolution of QV_LOGFILE, rotation
// to ".old", and the writing of each record under the log's lock file.
//
// The log is only ever a regular file of the user's own: a link planted at
// its name, a FIFO, a device or another user's file is refused (checked by
// name before the open, which neither follows a link nor waits, and on the
// handle after it), and the log is then off for the run after one warning.
// Control characters in a record are written in their visible form, so a
// name holding a line feed cannot make a line of its own.
#include "fs/log.h"

#include <cerrno>
#include <string>

#include "base/errors.h"
#include "base/program.h"
#include "config/config.h"
#include "format/path_syntax.h"
#include "format/text.h"
#include "fs/calls.h"
#include "fs/dialogs.h"
#include "fs/lock.h"
#include "fs/paths.h"
#include "host/clock.h"
#include "host/codeset.h"
#include "host/fs_support.h"
#include "variables/variables.h"

int log_busy = 0;

namespace {

constexpr std::size_t message_limit = 255;

enum log_state_t { unresolved, disabled, resolved } log_state = unresolved;
std::string log_path;

// The path QV_LOGFILE names: absolute as written, else below HOME.
bool resolve_log_path(std::string& path)
{
    const std::string& setting = config.logfile;
    std::size_t start = has_drive_prefix(setting.c_str()) ? 2 : 0;
    if (start < setting.size() && is_path_separator(setting[start])) {
        path = setting;
    } else {
        const char* home = get_variable("HOME");
        if (!home || !*home)
            return false;
        path = home;
        if (!ends_with_separator(path))
            path += '\\';
        path += setting;
    }
    return !path.empty();
}

// Renames a log grown beyond QV_LOGSIZE kilobytes to NAME.old (replacing
// an older one), or deletes it when that fails.
void rotate(const std::string& path)
{
    if (config.logsize <= 0)
        return;
    fs::file_status status;
    if (fs::stat(path.c_str(), &status) < 0)
        return;
    if (status.size <= static_cast<int64_t>(config.logsize) * 1024)
        return;
    std::string old = path + ".old";
    if (fs::rename(path.c_str(), old.c_str()) < 0)
        fs::unlink(path.c_str());
}

// A log file we may append to: a regular file of this user (a raw FAT
// volume has no owners).
bool acceptable_log(const std::string& path, const fs::file_status& status)
{
    if (!fs::is_file_mode(status.mode))
        return false;
    return is_raw_class(name_class(path.c_str())) || status.uid == host::current_user_id();
}

// Turns the log off for the rest of the run, saying once why.
void refuse_log(const std::string& path)
{
    log_path.clear();
    log_state = disabled;
    if (dialog_hooks.show_warning)
        dialog_hooks.show_warning(path.c_str(), 0, EACCES);
}

// Opens the log for one record under its lock; nullptr when there is no
// log to write (the record is lost).
locked_file* open_log()
{
    if (log_state == disabled)
        return nullptr;
    std::string path;
    bool fresh = log_state == unresolved;
    if (fresh) {
        if (config.logfile.empty())
            return nullptr;  // looked at again for the next record
        log_state = disabled;
        if (!resolve_log_path(path))
            return nullptr;
    } else {
        path = log_path;
    }
    fs::file_status status;
    if (fs::lstat(path.c_str(), &status) == 0 && !acceptable_log(path, status)) {
        refuse_log(path);
        return nullptr;
    }
    rotate(path);
    int flags = fs::o_wronly | fs::o_append | fs::o_creat | fs::o_nofollow | fs::o_nonblock;
    locked_file* file = open_locked(path.c_str(), flags, 0666);
    if (!file)
        return nullptr;  // a fresh path stays disabled; a known one is tried again next time
    // Whatever stood at the name a moment ago, the handle is what counts.
    if (fs::fstat(file->handle, &status) == 0 && !acceptable_log(path, status)) {
        close_locked(file);
        refuse_log(path);
        return nullptr;
    }
    if (fresh) {
        log_path = path;
        log_state = resolved;
    }
    return file;
}

// Writes one record of LEVEL: the stamp line, a blank, the message, a line
// feed, converted to UTF-8 and written whole.
void write_record(int level, const std::string& message)
{
    if (!log_wanted(level))
        return;
    ++log_busy;
    locked_file* file = open_log();
    if (!file) {
        --log_busy;
        return;
    }
    host::local_time t;
    host::local_time_of(host::time_now(), &t);
    std::string record;
    format_string(record, "%04u/%02u/%02u %02u:%02u:%02u %s[%d]:\n ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, program_name, host::current_process_id());
    record += message;
    record += '\n';
    std::string bytes = host::to_utf8(record, true);
    std::size_t done = 0;
    while (done < bytes.size()) {
        long n = fs::write(file->handle, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close_locked(file);
    --log_busy;
}

}  // namespace

bool log_wanted(int level)
{
    return log_busy == 0 && config.loglevel != 0 && config.loglevel >= level && log_state != disabled;
}

void log_call_v(int level, int result, const char* format, format_args args)
{
    int saved = errno;
    if (result >= 0)
        ++level;
    if (!log_wanted(level)) {
        errno = saved;
        return;
    }
    std::string text;
    if (format_string_v(text, format, args) < 0 || (text = visible_text(text.c_str())).size() > message_limit) {
        errno = saved;
        return;
    }
    std::string suffix;
    if (result >= 0)
        suffix = " succeeded";
    else
        format_string(suffix, " -- FAILED -- (%k)", error_text(saved));
    if (text.size() + suffix.size() <= message_limit)
        text += suffix;
    write_record(level, text);
    errno = saved;
}

void log_message_v(int level, const char* format, format_args args)
{
    int saved = errno;
    if (log_wanted(level)) {
        std::string text;
        if (format_string_v(text, format, args) >= 0) {
            text = visible_text(text.c_str());
            if (text.size() > message_limit) {
                text.resize(cut_bytes(text.c_str(), message_limit));
            }
            write_record(level, text);
        }
    }
    errno = saved;
}

void log_close()
{
    log_path.clear();
    log_path.shrink_to_fit();
    log_state = disabled;
}

// Tests start each case with the log unresolved again.
void log_reset_for_tests()
{
    log_path.clear();
    log_state = unresolved;
    log_busy = 0;
}
