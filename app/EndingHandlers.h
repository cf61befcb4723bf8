// How the program ends with a port open: at exit, and at SIGTERM (logout,
// shutdown), SIGHUP (its terminal closed) and SIGINT (Ctrl+C), the serial
// module first takes away what the open ports mark outside the process.
// Called once, at start-up, before any port is opened.
#pragma once

// Installs the exit handler and the three signals' handlers. A freshly
// started process can have inherited only the default or "ignore" for
// each (exec resets every handler): a signal that the process ignores
// (nohup's SIGHUP) stays ignored; any other gets a handler that removes
// the open ports' lock files and takes them out of exclusive mode, puts the
// default back and raises the signal again, so that the process ends with
// that signal's status.
void InstallEndingHandlers();
