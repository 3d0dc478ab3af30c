#pragma once

#include <string>

// The batch's processes as one cgroup v2 group, where this machine has the unified
// hierarchy and lets this program make a group there: a new group below this program's own,
// into which the script is started, so that the script and everything it starts can be
// killed at once through the group's `cgroup.kill`, whatever session or process group they
// moved to and however fast they start others. Where there is no such group (no cgroup2
// mount, no right to make a group, a kernel without `cgroup.kill`) the batch does without.
class ProcessGroup {
public:
    ProcessGroup() = default;
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;
    ~ProcessGroup() { remove(); }

    // Makes the group ("brimvel-batch-" and 16 hexadecimal digits, below this program's own
    // group), after removing the empty ones that batches killed before they could remove
    // theirs left there; false (and nothing made) where there is none to be had.
    bool create();
    // The group's folder, for clone3's CLONE_INTO_CGROUP; -1 without a group.
    int folder() const { return m_folder; }
    // Kills every process in the group at once.
    void killAll() const;
    // Whether a process is still in the group.
    bool populated() const;
    // Removes the group, once it is empty; without it the batch does without.
    void remove();

private:
    int m_parent = -1;  // the folder of this program's own group
    int m_folder = -1;
    std::string m_name;
};
