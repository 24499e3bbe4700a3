// The process number, the user, and a brief pause, for the file-system
// layer (log records, temporary names, the log's owner, lock attempts).
#include "host/fs_support.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace host {

int current_process_id() { return static_cast<int>(::getpid()); }

unsigned current_user_id() { return static_cast<unsigned>(::geteuid()); }
unsigned current_group_id() { return static_cast<unsigned>(::getegid()); }

namespace {
sleep_function fake_sleep = nullptr;
}

sleep_function set_sleep_function(sleep_function function)
{
    sleep_function previous = fake_sleep;
    fake_sleep = function;
    return previous;
}

void sleep_milliseconds(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    if (fake_sleep) {
        fake_sleep(milliseconds);
        return;
    }
    struct timespec wait = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) < 0 && errno == EINTR) {
    }
}

}  // namespace host
