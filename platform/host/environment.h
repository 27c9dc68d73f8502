// The process environment and the machine, for test programs and the tool
// (part of tuxan_platform_host, never of the product library).
#pragma once

#include <string>
#include <vector>

// Sets `name` to `value` in this process (null `value`: removes it), for both
// getenv and GetEnvironmentVariableA. 0 on success, -1 on failure.
int platform_set_variable(const char *name, const char *value);

// The names of the variables of this process's environment, in its order.
std::vector<std::string> platform_variable_names();

// The language the user reads, as the system names it: on Linux the first
// set of LC_ALL, LC_MESSAGES and LANG ("fr_FR.UTF-8"), on Windows the user's
// interface language ("fr-FR"). Empty when none is known.
std::string platform_user_language();

// The name of this machine; empty when unknown.
std::string platform_host_name();
