// The manual page and the bash completion of tuxan, made from the command
// table and the option rows (the build writes them; nothing is kept by hand).
#pragma once

#include <string>

// tuxan(1) in roff.
std::string manualPage();
// The bash completion script: commands, every option where it applies, and
// the values an option offers.
std::string bashCompletion();
