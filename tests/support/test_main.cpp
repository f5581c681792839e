// The main of test programs whose tests start children: a child plays its
// role, any other run runs the tests.
#include "child_process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (const std::optional<int> status = testsupport::PlayChildRoleIfAsked()) return *status;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
