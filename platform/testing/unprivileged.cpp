#include "testing/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace qtesting {
namespace {

namespace fs = std::filesystem;

struct User {
    uid_t uid;
    gid_t gid;
};

// The user `name`, looked up so that tests may look users up on several threads at once.
std::optional<User> lookUp(const char* name) {
    passwd entry{};
    passwd* found = nullptr;
    char text[4096];
    if (::getpwnam_r(name, &entry, text, sizeof text, &found) != 0 || !found) return std::nullopt;
    return User{found->pw_uid, found->pw_gid};
}

// The user to drop to: none needed when the tests do not run as the superuser.
std::optional<User> dropTo() { return ::geteuid() == 0 ? lookUp("nobody") : std::nullopt; }

// Runs `body` in a child process, as `user` when one is given.
bool runAs(const std::optional<User>& user, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) != child) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string noUnprivilegedUser() {
    if (::geteuid() != 0 || dropTo()) return {};
    return "the tests run as the superuser and there is no user \"nobody\" to drop to";
}

UnprivilegedFolder::UnprivilegedFolder() {
    std::string pattern = (fs::temp_directory_path() / "quorelle-rights-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    handOver(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
}

UnprivilegedFolder::~UnprivilegedFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void UnprivilegedFolder::handOver(const fs::path& file, fs::perms mode) const {
    if (const std::optional<User> user = dropTo()) {
        const bool given = ::chown(file.c_str(), user->uid, user->gid) == 0;
        static_cast<void>(given);
    }
    std::error_code ignored;
    fs::permissions(file, mode, ignored);
}

bool runUnprivileged(const std::function<bool()>& body) { return runAs(dropTo(), body); }

std::string noUser(const std::string& name) {
    if (::geteuid() != 0)
        return "the tests do not run as the superuser, who alone may run a child as user \"" + name + "\"";
    if (!lookUp(name.c_str())) return "there is no user \"" + name + "\" to run a child as";
    return {};
}

bool runAsUser(const std::string& name, const std::function<bool()>& body) {
    const std::optional<User> user = ::geteuid() == 0 ? lookUp(name.c_str()) : std::nullopt;
    return user && runAs(user, body);
}

}  // namespace qtesting
