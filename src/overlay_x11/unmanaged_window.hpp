#pragma once
// Creating the overlay window override-redirect (unmanaged) from the start.
//
// Some X11 window managers (weston's XWayland one among them) note whether a
// window is override-redirect only when it is created, and never show a
// window switched later. GLFW 3.3 offers no way to ask for it at creation, so
// the program's own XCreateWindow steps in front of Xlib's while this is on
// and adds the attribute to the window GLFW creates.
void set_create_unmanaged(bool on);
