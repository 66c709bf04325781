#pragma once
// The desktop calls of the toolkit: the keyboard layout and opening an address in the user's programs.
//
// Both are stand-ins for calls of the Windows platform. They talk to the desktop the program runs on
// (the X server's keyboard extension, the desktop's launcher), never throw, ignore every failure and
// show nothing themselves. LoadKeyboardLayout switches the whole desktop and leaves it so; the program
// itself keeps its layout to itself with tk::ProgramKeyboardLayout (KeyboardLayout.h).

#include <QString>

class QObject;

namespace tk {

// Flag of LoadKeyboardLayout: make the layout the active one.
inline constexpr unsigned KLF_ACTIVATE = 1;

// Show command of ShellExecute: show the opened window normally.
inline constexpr int SW_SHOW = 5;

// Loads the keyboard layout named by its Windows layout name (eight hex digits, case ignored) and, with
// KLF_ACTIVATE in `flags`, makes it active. Known names: "00000419" (Russian, XKB layout "ru") and
// "00000409" (US English, "us").
//
// On X11 (the application's platform "xcb", or no application object and a reachable $DISPLAY) layouts
// are the groups of the server's keymap: activating one locks the first group whose XKB layout is the
// named one (XkbLockGroup), for the whole keyboard, as a layout switch on the desktop would. Loading
// without activating changes nothing, since the keymap already holds its groups.
//
// Returns true only when a group was locked. False, with nothing changed, for an unknown name, a keymap
// without that layout, a server without the keyboard extension, no display, and on every other platform
// (Wayland, offscreen).
bool LoadKeyboardLayout(const QString& layoutName, unsigned flags) noexcept;

// Performs `verb` on `file` through the desktop: the stand-in for the shell's "open".
//
// Only the verb "open" (case ignored) is known; any other verb does nothing. `file` is an address
// ("https://...", "mailto:...") or a path, handed unchanged as the one argument of the desktop's
// launcher `xdg-open`, found on PATH and started detached with an argument vector (no shell, so no
// character of `file` has a meaning of its own). The caller encodes the address as URIs require; an
// empty `file`, or one that begins with "-" (the launcher would read it as an option), does nothing.
// `directory`, when not empty, is the launcher's working directory.
//
// Has no counterpart here and is ignored: `owner` (no window owns the launched program), `parameters`
// (the launcher takes one address; parameters are for programs, not documents) and `showCommand` (the
// launched program decides how it shows).
//
// Failures (no launcher on PATH, one that cannot start or fails) are ignored and show nothing; the
// launcher's own result is not waited for.
void ShellExecute(QObject* owner, const QString& verb, const QString& file, const QString& parameters,
                  const QString& directory, int showCommand) noexcept;

} // namespace tk
