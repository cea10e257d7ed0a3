// The C host built as C++, to prove the header in both languages.
#include "header_host.c"
