// The kit's window, shared by the files of the platform layer.
#pragma once

struct SDL_Window;

namespace kit {

// The open window, or null before StartKit and after EndKit.
SDL_Window* CurrentWindow();

// Shows the back buffer in the window now, without pacing: it moves the
// back buffer into the window's framebuffer where the layouts match (else
// copies it there) and updates the window. PresentFrame is this after a
// wait for the next refresh; benchmarks time it on its own.
void ShowBackBuffer();

}  // namespace kit
