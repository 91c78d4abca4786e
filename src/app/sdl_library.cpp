/*
 * Loads SDL2 at run time and collects its functions in a table of pointers through which callers
 * reach it. open_sdl hands the table out only when every symbol was found, and sdl_api keeps that
 * one result for all later calls.
 */
#include "app/sdl_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

namespace {

std::expected<SdlApi, std::string> open_sdl() {
  // Debian's runtime package name for it: libsdl2-2.0-0.
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror clears its message when read and may return null, hence the single call and the
    // fallback text.
    const char* why = dlerror();
    return std::unexpected(fmt::format("cannot load SDL2 for the Wayland window ({})",
                                       why ? why : "libSDL2-2.0.so.0"));
  }
  SdlApi api;
  std::string missing;
  // The cast takes its type from the slot, so each pointer gets the signature declared in SdlApi.
  // Only the first missing name is kept: without SDL_Init and SDL_Quit the error names SDL_Init.
  const auto resolve = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
    if (slot == nullptr && missing.empty()) missing = name;
  };
  resolve(api.SetHint, "SDL_SetHint");
  resolve(api.Init, "SDL_Init");
  resolve(api.Quit, "SDL_Quit");
  resolve(api.GetError, "SDL_GetError");
  resolve(api.RegisterEvents, "SDL_RegisterEvents");
  resolve(api.PushEvent, "SDL_PushEvent");
  resolve(api.PollEvent, "SDL_PollEvent");
  resolve(api.WaitEventTimeout, "SDL_WaitEventTimeout");
  resolve(api.GL_SetAttribute, "SDL_GL_SetAttribute");
  resolve(api.CreateWindow, "SDL_CreateWindow");
  resolve(api.DestroyWindow, "SDL_DestroyWindow");
  resolve(api.GetWindowSize, "SDL_GetWindowSize");
  resolve(api.GetWindowDisplayIndex, "SDL_GetWindowDisplayIndex");
  resolve(api.GetCurrentDisplayMode, "SDL_GetCurrentDisplayMode");
  resolve(api.GL_CreateContext, "SDL_GL_CreateContext");
  resolve(api.GL_DeleteContext, "SDL_GL_DeleteContext");
  resolve(api.GL_MakeCurrent, "SDL_GL_MakeCurrent");
  resolve(api.GL_SetSwapInterval, "SDL_GL_SetSwapInterval");
  resolve(api.GL_GetDrawableSize, "SDL_GL_GetDrawableSize");
  resolve(api.GL_SwapWindow, "SDL_GL_SwapWindow");
  resolve(api.GetMouseState, "SDL_GetMouseState");
  resolve(api.CreateSystemCursor, "SDL_CreateSystemCursor");
  resolve(api.SetCursor, "SDL_SetCursor");
  resolve(api.ShowCursor, "SDL_ShowCursor");
  resolve(api.FreeCursor, "SDL_FreeCursor");
  resolve(api.GetClipboardText, "SDL_GetClipboardText");
  resolve(api.SetClipboardText, "SDL_SetClipboardText");
  resolve(api.free, "SDL_free");
  resolve(api.GetWindowWMInfo, "SDL_GetWindowWMInfo");
  // dlsym on a handle also searches the library's dependencies, so no separate dlopen is needed.
  resolve(api.wl_display_get_error, "wl_display_get_error");  // from SDL's own dependency
  if (!missing.empty()) {
    dlclose(library);
    return std::unexpected(fmt::format("SDL2 lacks {}", missing));
  }
  // The handle stays open on purpose, since the pointers are valid only while the library is
  // loaded.
  return api;
}

}  // namespace

// A failure is kept as well: later calls return the same error without trying again.
std::expected<const SdlApi*, std::string> sdl_api() {
  static const std::expected<SdlApi, std::string> api = open_sdl();
  if (!api) return std::unexpected(api.error());
  return &*api;
}
