#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace ferrodot::test {

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        Set(name_, value);
    }
    ~ScopedEnv() {
        if (old_)
            Set(name_, *old_);
        else
            Unset(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
#ifdef _WIN32
    // The runtime's copy and the process's block both change, so children see it too; an empty
    // value removes the variable.
    static void Set(const std::string& name, const std::string& value) {
        _putenv_s(name.c_str(), value.c_str());
    }
    static void Unset(const std::string& name) {
        _putenv_s(name.c_str(), "");
    }
#else
    static void Set(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    static void Unset(const std::string& name) {
        unsetenv(name.c_str());
    }
#endif

    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace ferrodot::test
