/*
 * Asks the system for the real user's ID and, through getpwuid, for that user's home folder.
 */
#include "os/user_account.h"

#include <pwd.h>
#include <unistd.h>

namespace ferrodot {

std::string AccountHomeFolder() {
    const passwd* account = ::getpwuid(::getuid());
    return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

unsigned CurrentUserId() {
    return static_cast<unsigned>(::getuid());
}

}  // namespace ferrodot
