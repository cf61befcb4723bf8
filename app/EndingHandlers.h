// How the program ends with a port open: at exit, and at SIGTERM (logout,
// shutdown), SIGHUP (its terminal closed) and SIGINT (Ctrl+C), the serial
// module first takes away what the open ports mark outside the process.
// Called once, at start-up, before any port is opened.
#pragma once

// Installs the exit handler and the three signals' handlers. A signal that
// the process ignores (nohup's SIGHUP) stays ignored. Each handler releases
// the marks and then does what was there before it: the default, which
// ends the process with that signal's status, or the earlier handler, which
// is called and may let the process go on, with this handler still in
// place for the next time.
void InstallEndingHandlers();
