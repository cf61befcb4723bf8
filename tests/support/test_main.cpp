// Every test binary starts with all COM numbers pointing nowhere, so that
// only pseudo-terminals a test attached itself can ever be opened.
#include <gtest/gtest.h>

#include "pty_pair.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    DetachAllComPorts();
    return RUN_ALL_TESTS();
}
