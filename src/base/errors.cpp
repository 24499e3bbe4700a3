// The error table: texts by error number, and the mapping of host error
// numbers and DOS error codes onto it.
#include "base/errors.h"

#include <cerrno>

namespace {

// The system's own texts, 0-34.  A few host errors that have no nearer
// number in the table keep their own text (EIO, EBUSY, EPIPE ...).
constexpr const char* error_texts[35] = {
    "Error 0",                         //  0
    "",                                //  1
    "No such file or directory",       //  2 ENOENT
    "",                                //  3
    "Interrupted system call",         //  4 EINTR
    "I/O error",                       //  5 EIO
    "No such device or address",       //  6 ENXIO
    "Arg list too long",               //  7 E2BIG
    "Exec format error",               //  8 ENOEXEC
    "Bad file number",                 //  9 EBADF
    "",                                // 10
    "Resource temporarily unavailable",// 11 EAGAIN
    "Not enough core",                 // 12 ENOMEM
    "Permission denied",               // 13 EACCES
    "",                                // 14
    "",                                // 15
    "Device or resource busy",         // 16 EBUSY
    "File exists",                     // 17 EEXIST
    "Cross-device link",               // 18 EXDEV
    "No such device",                  // 19 ENODEV
    "",                                // 20
    "",                                // 21
    "Invalid argument",                // 22 EINVAL
    "Too many open files in system",   // 23 ENFILE
    "Too many open files",             // 24 EMFILE
    "",                                // 25
    "",                                // 26
    "",                                // 27
    "No space left on device",         // 28 ENOSPC
    "Illegal seek",                    // 29 ESPIPE
    "",                                // 30
    "Too many links",                  // 31 EMLINK
    "Broken pipe",                     // 32 EPIPE
    "Math argument",                   // 33 EDOM
    "Result too large",                // 34 ERANGE
};

struct error_pair {
    int from;
    int to;
};

// Host errors outside the table, and the number the program shows instead.
constexpr error_pair host_errors[] = {
    {EPERM, EACCES},    {ENOTDIR, ENOENT},   {ELOOP, ENOENT},    {EROFS, EACCES},
    {EISDIR, EACCES},   {ENOTEMPTY, EACCES}, {EDQUOT, ENOSPC},   {EFBIG, ENOSPC},
    {ENAMETOOLONG, ERANGE}, {ETXTBSY, EACCES}, {EOVERFLOW, ERANGE}, {ENOTSUP, EACCES},
    {ENOTBLK, ENODEV},  {ECHILD, ENOENT},    {ESRCH, ENOENT},    {ENOTTY, EINVAL},
    {EFAULT, EINVAL},   {EWOULDBLOCK, EAGAIN}, {ESTALE, ENOENT}, {ENOLINK, ENOENT},
    {ENOMEDIUM, ENODEV}, {ETIMEDOUT, EIO},   {ECONNREFUSED, EIO}, {EDEADLK, EACCES},
    {ENOLCK, EACCES},   {ENOSYS, EINVAL},
};

// DOS error codes of the file and drive services.
constexpr error_pair dos_errors[] = {
    {1, EINVAL},   // invalid function
    {2, ENOENT},   // file not found
    {3, ENOENT},   // path not found
    {4, EMFILE},   // too many open files
    {5, EACCES},   // access denied
    {6, EBADF},    // invalid handle
    {8, ENOMEM},   // insufficient memory
    {12, EINVAL},  // invalid access code
    {13, EINVAL},  // invalid data
    {15, EINVAL},  // invalid drive
    {16, EACCES},  // attempt to remove the current directory
    {17, EXDEV},   // not the same device
    {18, ENOENT},  // no more files
    {19, EACCES},  // write-protected disk
    {21, EACCES},  // drive not ready
    {29, EIO},     // write fault
    {30, EIO},     // read fault
    {32, EACCES},  // sharing violation
    {33, EACCES},  // lock violation
    {39, ENOSPC},  // disk full
    {80, EEXIST},  // file exists
    {82, EACCES},  // cannot make the directory entry
    {87, EINVAL},  // invalid parameter
    {112, ENOSPC}, // insufficient disk space
    {183, EEXIST}, // already exists
};

}  // namespace

const char* error_text(int error)
{
    if (error < 0 || error > 34)
        return "Unknown error";
    return error_texts[error];
}

int map_host_error(int host_error)
{
    if (host_error >= 0 && host_error <= 34 && error_texts[host_error][0])
        return host_error;
    for (const error_pair& e : host_errors)
        if (e.from == host_error)
            return e.to;
    return EIO;  // nothing nearer: a failure of the device
}

int map_dos_error(int dos_error)
{
    for (const error_pair& e : dos_errors)
        if (e.from == dos_error)
            return e.to;
    return EACCES;
}
