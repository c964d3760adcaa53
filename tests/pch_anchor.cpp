// The unit that carries the test executables' precompiled GoogleTest header.
#include <gtest/gtest.h>
