#pragma once
// An environment variable set (or unset, for a null value) for a scope, and
// given back its former value at the end of it. A test that points the
// client's settings file or secret store elsewhere gives back the private
// ones its program started with (support/own_user_files.cpp), never none.
#include <cstdlib>
#include <optional>
#include <string>

namespace kstest {

class ScopedEnv {
public:
    // Only keeps the value, for a scope that sets the variable itself.
    explicit ScopedEnv(const char* name) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
    }
    ScopedEnv(const char* name, const char* value) : ScopedEnv(name) { Set(value); }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value) const
    {
        if (value)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }
    void Set(const std::string& value) const { Set(value.c_str()); }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace kstest
