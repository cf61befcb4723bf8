// The links that name a board's serial ports by their role rather than by
// their driver: on a Raspberry Pi, udev makes /dev/serial0 for the UART on
// the GPIO header and /dev/serial1 for the other one (the PL011 and the mini
// UART swap roles from board to board). Reads only the folder's links.
#pragma once

#include <string>
#include <vector>

// The names of the "serial<N>" links in `devDir` that point at the node
// `ttyName` ("ttyS0") in the same folder, in order: {"serial0"}.
std::vector<std::string> SerialLinksTo(const std::string& ttyName,
                                       const std::string& devDir = "/dev");
