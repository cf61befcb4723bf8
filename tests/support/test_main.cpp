// Every test binary starts with all COM numbers pointing nowhere, so that
// only pseudo-terminals a test attached itself can ever be opened, and in
// a home of its own.
#include <gtest/gtest.h>

#include "own_home.h"
#include "pty_pair.h"

int main(int argc, char** argv)
{
    const OwnHome home;
    testing::InitGoogleTest(&argc, argv);
    DetachAllComPorts();
    return RUN_ALL_TESTS();
}
