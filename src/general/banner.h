#pragma once
#include <string>

// The launch banner: six lines of box drawing that spell the name, then a credit line (449 bytes).
const std::string& outputLogo();
// Unless quiet: the banner in green, the colour reset, then an empty line.
void outputLaunchBanner(bool quiet);
