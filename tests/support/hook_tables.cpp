// Every test program starts with the hook tables of the lower floors filled
// as the program fills them at start-up; a test that answers a hook itself
// sets it over this.
#include "main/session.h"

namespace {

const bool hook_tables_filled = (fill_hook_tables(), true);

}  // namespace
