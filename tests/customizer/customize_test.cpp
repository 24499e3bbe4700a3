// customize() with a name: a name that is no configuration variable is
// refused with the invalid-argument error, nothing changed.
#include "customizer/customizer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "customizer/state.h"

namespace {

TEST(Customize, AnUnknownNameIsAnInvalidArgument)
{
    customizer_test::fresh_state();
    for (const char* name : {"NOSUCH", "QV_", "QV_SORTTYPEX"}) {
        errno = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(customize(name), 1) << name;
        EXPECT_EQ(errno, EINVAL) << name;
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(name), std::string::npos) << said;
    }
    EXPECT_EQ(rc_new_text(category_variables), "# configurations by customizer\n");
}

}  // namespace
