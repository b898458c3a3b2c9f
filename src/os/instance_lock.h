#pragma once
// Named markers that tell whether another process of ours is alive: a lock
// file "<name>.lock" in the user's runtime directory, locked while the owner
// lives. A file left behind by a crashed process is unlocked and so counts as
// absent.
#include "os/runtime_dir.h"

#include <string>

namespace os {

class InstanceMarker {
public:
    enum class Result { Created, AlreadyExists, Failed };

    InstanceMarker() = default;
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;

    // Takes the marker for this process; AlreadyExists when a live process
    // holds it. dir empty: RuntimeDir().
    Result Create(const std::string& name, const std::string& dir = "");
    void Close() { m_lock.Release(); }
    bool IsHeld() const { return m_lock.IsOpen(); }
    // Why the last Create failed: the system's error number (0 otherwise).
    int LastError() const { return m_lock.LastError(); }

    // Whether a live process (this one included, through another marker)
    // holds the marker. Creates nothing.
    static bool Exists(const std::string& name, const std::string& dir = "");

    static std::string PathFor(const std::string& name, const std::string& dir = "");

private:
    LockFile m_lock;
};

} // namespace os
