// Entry point on systems without a WinMain of their own: the command line is
// not read by the game, so it gets an empty one.
#include "kit.h"

int main()
{
    char commandLine[] = "";
    return WinMain(nullptr, nullptr, commandLine, 1);
}
