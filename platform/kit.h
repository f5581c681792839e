// The operations the game uses to reach the outside world: its window, the
// pictures, the back buffer, the keyboard, the mouse and the clock.
// Every operation returns int; statuses are 0 for success and -1 for failure.
#pragma once

#ifdef _WIN32
// The Windows build defines WIN32_LEAN_AND_MEAN and NOMINMAX for every file,
// so this brings in the core of the API only, and no min or max macros.
#include <windows.h>
#else
using HINSTANCE = void*;
using LPSTR = char*;
#define WINAPI
#endif

// The game's entry function. Where the system has no WinMain of its own,
// platform/main.cpp calls it and returns its result as the exit status.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showMode);

int ChangeWindowMode(int flag);
int StartKit();
int SetCursorShown(int flag);
int SetWindowCaption(const char* text);
int SelectDrawTarget(int target);
int LoadImageHandle(const char* path, int flag);
int ReadMillisecondClock(int unused);
int ProcessMessage();
int ClearDrawTarget();
int ReadKeyboardState(signed char* table);   // 256 entries
int DrawImageAt(int x, int y, int handle, int flag);
int ReadMouseButtons();
int ReadMousePosition(int* x, int* y);
int PresentFrame();
int EndKit();
