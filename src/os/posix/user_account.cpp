/*
 * Looks up the home folder and the ID of the process's real user, the former through getpwuid.
 */
#include "os/user_account.h"

#include <pwd.h>
#include <unistd.h>

namespace ferrodot {

std::string AccountHomeFolder() {
    const passwd* account = ::getpwuid(::getuid());
    return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

std::string CurrentUserId() {
    return std::to_string(::getuid());
}

}  // namespace ferrodot
