// The current user's account entry.
#pragma once

#include <string>

// Home folder from the password database; empty when there is none.
std::string PLATFORM_HomeFromPasswordDatabase(void);
