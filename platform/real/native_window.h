#pragma once
// The window as the windowing system has it. SDL keeps its own idea of a
// window's size, made from the requests it sends and the events it gets back.
// A full-screen switch on an X server with no window manager is never carried
// out and no event says so: SDL then takes the window for the whole display
// while it stays as it was. These read and set the window on the X server
// itself.
#include <SDL.h>

namespace velka::platform {

// The window's client size on the X server. False on other video drivers,
// where SDL's own size is all there is.
bool NativeWindowSize(SDL_Window* window, int& width, int& height);

// Moves, resizes and raises the window on the X server directly, as a window
// manager would, when no window manager runs. False where one runs (it places
// the window) and on other video drivers.
bool PlaceNativeWindow(SDL_Window* window, const SDL_Rect& rect);

}  // namespace velka::platform
