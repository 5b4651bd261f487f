// Prints ExecutableFileName() and ExecutableDirectory(), one a line, as UTF-8.

#include "rtl/ExecutablePath.h"

#include <cstdio>

int main()
{
    std::printf("%s\n%s\n", rtl::ExecutableFileName().toUtf8().constData(),
                rtl::ExecutableDirectory().toUtf8().constData());
    return 0;
}
