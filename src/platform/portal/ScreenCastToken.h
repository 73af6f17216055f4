#pragma once
// The desktop's answer to "share your screen?", kept between runs: the
// restore token the screen-cast portal hands out, in the user's state folder
// ($XDG_STATE_HOME/glimra/screencast-token, ~/.local/state when unset),
// readable by the user only. It is the only file the program writes.

#include <QString>

namespace platform {

// The token file's path; empty when neither XDG_STATE_HOME (absolute) nor
// HOME names a folder.
QString ScreenCastTokenPath();

// The stored token, or empty when there is none. A damaged file (not one
// token of printable characters) is removed and reads as none.
QString LoadScreenCastToken();

// Replaces the stored token atomically (a reader never sees half a file),
// the file readable and writable by the user only, its folder by the user
// only. False when it could not be written; the old token then stays.
bool SaveScreenCastToken(const QString &token);

// Forgets the stored token (a desktop refused it).
void DropScreenCastToken();

// Whether `token` is one the program stores: 1 to 512 printable ASCII
// characters, no blanks.
bool PlausibleScreenCastToken(const QString &token);

}  // namespace platform
