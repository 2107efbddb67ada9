// header_test.c as C++.
#include "header_test.c"
