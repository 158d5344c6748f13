#include "general/banner.h"

#include "general/console.h"

const std::string& outputLogo() {
  // Six rows of 25 characters: the name in a framed grid of double-line box drawing,
  // then the credit line. 449 bytes of UTF-8.
  static const std::string logo =
      "╔═══╦═══╦══╦════╦═══╦═══╗\n"
      "║╔╗ ║╔═╗║╔═║╥  ╥║╔═╗║╥ ╔║\n"
      "║╠╩╗║╠═╝║╠ ║╠╗ ║║║ ║║╠═╝║\n"
      "║║ ║║║ ║║║ ║║╚╗║║║ ║║╠═╗║\n"
      "║╚═╝║╨ ╨║╚═║╨ ╚╝║╚═╝║╨ ╚║\n"
      "╚═══╩═══╩══╩════╩═══╩═══╝\n"
      "  by the Brenok team\n";
  return logo;
}

void outputLaunchBanner(bool quiet) {
  if (quiet) {
    return;
  }
  setConsoleColor(ConsoleColor::Green);
  writeOut(outputLogo());
  resetConsoleColor();
  writeOut("\n");
}
