#include "core/model/Version.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    (void)argc;
    (void)argv;
    std::printf("Ostrel console runner %s\n", ostrel::VERSION_TEXT);
    return 0;
}
