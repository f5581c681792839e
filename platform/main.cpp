// Entry point on systems without a WinMain of their own: the command line is
// not read by the game, so it gets an empty one. On Windows the system's
// start-up code calls the game's WinMain itself, and this file is empty.
#ifndef _WIN32
#include "kit.h"

int main()
{
    char commandLine[] = "";
    return WinMain(nullptr, nullptr, commandLine, 1);
}
#endif
