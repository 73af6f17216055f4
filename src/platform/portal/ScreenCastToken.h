#pragma once
// The desktop's answer to "share your screen?", kept between runs: the
// restore token the screen-cast portal hands out, in the user's state folder
// ($XDG_STATE_HOME/glimra/screencast-token, ~/.local/state when unset),
// readable by the user only. It is the only file the program writes besides
// the pictures the user saves.
//
// The folder "glimra" must be the user's own and private: a real folder (not
// a link), owned by the user, with no group or other permission bits; one
// the user owns with such bits is made private (0700) before it is used. A
// folder that is not the user's, or that cannot be made private, is never
// read from or written to: no token is kept, and the desktop asks every time.
//
// The token file is opened without following a link and without blocking
// (a FIFO planted in its place does not hang the program), and counts only
// as a regular file of the user of at most 1 KiB holding one token; anything
// else in its place (a link, a FIFO, a file of another user, junk) is
// removed, except a folder, which is left alone.

#include <QString>

namespace platform {

// The token file's path; empty when neither XDG_STATE_HOME (absolute) nor
// HOME names a folder.
QString ScreenCastTokenPath();

// The stored token, or empty when there is none. A damaged file (see above)
// is removed and reads as none.
QString LoadScreenCastToken();

// Replaces the stored token atomically (a reader never sees half a file),
// the file readable and writable by the user only, its folder by the user
// only; makes the folder when it is missing. A link in the token's place is
// replaced, never followed. False when it could not be written; the old
// token then stays.
bool SaveScreenCastToken(const QString &token);

// Forgets the stored token (a desktop refused it).
void DropScreenCastToken();

// Why no token can be kept, one line for the user, naming the folder; empty
// when the folder is usable or not made yet.
QString ScreenCastTokenFolderProblem();

// Whether `token` is one the program stores: 1 to 512 printable ASCII
// characters, no blanks.
bool PlausibleScreenCastToken(const QString &token);

}  // namespace platform
