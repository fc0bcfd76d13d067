#pragma once

namespace host {

// Tells the user, in a box of its own drawn in the stored theme (`dark`),
// that the shop is open in a program that does not answer now (and writes
// the same to stderr).
void sayAlreadyRunning(bool dark);

} // namespace host
