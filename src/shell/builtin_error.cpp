// The error report of the file manager's built-in commands.
#include "shell/builtin_error.h"

#include <cerrno>

#include "base/errors.h"
#include "format/format.h"
#include "fs/stream.h"

// The rows must stay in the order of builtin_error_number, because the number is used directly as
// the index. The array size comes from the enum, so a number added without a text would leave a
// null row.
const char* const builtin_error_texts[builtin_error_count] = {
    nullptr,  // 0: the system's text for the current error
    "Too few or many arguments",
    "Out of limits",
    "No such entry",
    "Syntax error",
    "Entry already exists",
    "Invalid device",
    "Event not found",
    "Unknown option",
    "No argument is specified",
    "Cannot execute in shell mode",
    "Cannot execute in startup file",
    "Cannot execute recursively",
    "Cannot execute on dumb term",
};

void builtin_error(const char* const* argv, const char* word, int error)
{
    if (error >= builtin_error_count)
        return;
    // The text is chosen before anything is written, since output calls may change errno.
    const char* text = error > 0 ? builtin_error_texts[error] : error_text(errno);
    if (argv && argv[0])
        format_stream(stream_stderr, "%k: ", argv[0]);
    if (word)
        format_stream(stream_stderr, "%k: ", word);
    format_stream(stream_stderr, "%s.\n", text);
    stream_flush(stream_stderr);
}
