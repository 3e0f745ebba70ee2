/*
 * On X11 builds, reads SDL's X display and window handle, then asks for or sets the window's
 * geometry through Xlib directly. Other builds get functions that always return false.
 */
#include "platform/real/native_window.h"

#include <SDL_syswm.h>

namespace velka::platform {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {
bool X11Window(SDL_Window* window, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // info.version must be filled before SDL_GetWindowWMInfo; a window on any other windowing
  // subsystem gives false.
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return display != nullptr;
}
}  // namespace

bool NativeWindowSize(SDL_Window* window, int& width, int& height) {
  Display* display;
  Window xwindow, root;
  int x, y;
  unsigned w, h, border, depth;
  if (!X11Window(window, display, xwindow) ||
      !XGetGeometry(display, xwindow, &root, &x, &y, &w, &h, &border, &depth))
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool PlaceNativeWindow(SDL_Window* window, const SDL_Rect& rect) {
  Display* display;
  Window xwindow;
  if (!X11Window(window, display, xwindow) || rect.w <= 0 || rect.h <= 0) return false;
  // A window manager redirects the root window's configure requests; where
  // one runs it has the say, and the window is left to it.
  XWindowAttributes root;
  // all_event_masks joins every client's selections on the root window, so the redirect bit is set
  // exactly when some client, a window manager, claims it.
  if (!XGetWindowAttributes(display, DefaultRootWindow(display), &root) ||
      (root.all_event_masks & SubstructureRedirectMask))
    return false;
  XMoveResizeWindow(display, xwindow, rect.x, rect.y, static_cast<unsigned>(rect.w),
                    static_cast<unsigned>(rect.h));
  XRaiseWindow(display, xwindow);
  // XSync waits until the server has handled the move and resize, so a following NativeWindowSize
  // sees the new geometry.
  XSync(display, False);
  return true;
}
#else
bool NativeWindowSize(SDL_Window*, int&, int&) { return false; }
bool PlaceNativeWindow(SDL_Window*, const SDL_Rect&) { return false; }
#endif

}  // namespace velka::platform
