#pragma once

#include <QString>

// Every test process runs with HOME, the XDG folders and the defaults file inside
// one temporary folder, made before Qt starts, so no test can touch the real home
// folder, Trash or settings.
namespace TestEnvironment {

// The temporary folder that stands in for the user's home in this process.
QString home();

// The temporary folder that holds the home and the temporary folder of this process.
QString root();

// Makes the temporary home and points the environment at it; returns false when
// the folder cannot be made. Called by the test main before anything else. The folder
// is removed as the process exits, after the objects made during the tests are gone
// (a settings save under way ends in their destructors), and only by this process, not
// by a child forked from it.
bool install();

} // namespace TestEnvironment
