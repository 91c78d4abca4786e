#pragma once
// SDL2, opened only when the Wayland shell runs. Linked into the program, it
// and the sound and bus libraries it pulls in would be loaded by every start
// on X11 too (37 more libraries, about 9 ms a start).
#include <expected>
#include <string>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

struct SdlApi {
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_Init) Init = nullptr;
  decltype(&SDL_Quit) Quit = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_RegisterEvents) RegisterEvents = nullptr;
  decltype(&SDL_PushEvent) PushEvent = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
  decltype(&SDL_GL_SetAttribute) GL_SetAttribute = nullptr;
  decltype(&SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&SDL_GetWindowSize) GetWindowSize = nullptr;
  decltype(&SDL_GetWindowDisplayIndex) GetWindowDisplayIndex = nullptr;
  decltype(&SDL_GetCurrentDisplayMode) GetCurrentDisplayMode = nullptr;
  decltype(&SDL_GL_CreateContext) GL_CreateContext = nullptr;
  decltype(&SDL_GL_DeleteContext) GL_DeleteContext = nullptr;
  decltype(&SDL_GL_MakeCurrent) GL_MakeCurrent = nullptr;
  decltype(&SDL_GL_SetSwapInterval) GL_SetSwapInterval = nullptr;
  decltype(&SDL_GL_GetDrawableSize) GL_GetDrawableSize = nullptr;
  decltype(&SDL_GL_SwapWindow) GL_SwapWindow = nullptr;
  decltype(&SDL_GetMouseState) GetMouseState = nullptr;
  decltype(&SDL_CreateSystemCursor) CreateSystemCursor = nullptr;
  decltype(&SDL_SetCursor) SetCursor = nullptr;
  decltype(&SDL_ShowCursor) ShowCursor = nullptr;
  decltype(&SDL_FreeCursor) FreeCursor = nullptr;
  decltype(&SDL_GetClipboardText) GetClipboardText = nullptr;
  decltype(&SDL_SetClipboardText) SetClipboardText = nullptr;
  decltype(&SDL_free) free = nullptr;
  decltype(&SDL_GetWindowWMInfo) GetWindowWMInfo = nullptr;
  // From the Wayland client library SDL loaded: the error that broke the
  // connection, 0 while it holds.
  int (*wl_display_get_error)(struct wl_display*) = nullptr;
};

// The library's functions; opened once, kept until the process ends. The
// error names the library or the function that is missing.
std::expected<const SdlApi*, std::string> sdl_api();
