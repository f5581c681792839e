// The kit's window, shared by the files of the platform layer.
#pragma once

struct SDL_Window;

namespace kit {

// The open window, or null before StartKit and after EndKit.
SDL_Window* CurrentWindow();

}  // namespace kit
