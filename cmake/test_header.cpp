// The program that makes the precompiled GoogleTest header which every test
// program reads (test_programs.cmake). It has no tests of its own.
#include <gtest/gtest.h>
