#pragma once

#include <string>
#include <vector>

// The batch's processes in cgroup v2 groups, where this machine has the unified hierarchy.
//
// cgroup v2 asks only for write access to a group's control files: whoever may write a
// group's "cgroup.freeze", "cgroup.kill" or "cgroup.procs" (or those of a group above it)
// may freeze, kill or move every process in it, root's included. The password prompt moves
// the helper into no group of its own, so it starts in the group of whoever asked for it,
// which on a desktop is a group delegated to the user. Before it starts anything, the
// helper therefore moves itself into a group of its own that only root can write
// (`SupervisorGroup`), and the batch's group (`ProcessGroup`) lies below that one.

// The helper's own group: made at the deepest place of the hierarchy, at or above the
// group the helper started in, where that group and every one above it up to the
// hierarchy's root belong to root and no one else may write them or any of their control
// files; the group is root's, 0755, and named "brimvel-admin-" and 16 hexadecimal digits.
// The way down to that place holds two folders open at most, however deep the user nested
// its own groups below it. Where no such group can be had (no right to make a group there,
// the program not moved, a hierarchy whose root the user may write) the helper stays where
// it started; run as root, it then runs nothing (see BatchSupervisor.h).
class SupervisorGroup {
public:
    SupervisorGroup() = default;
    SupervisorGroup(const SupervisorGroup&) = delete;
    SupervisorGroup& operator=(const SupervisorGroup&) = delete;
    ~SupervisorGroup() { leave(); }

    enum class Entry {
        entered,      // this process is in its own group now
        noHierarchy,  // this machine's mount table holds no cgroup v2 hierarchy
        none,         // there is one (or its mount table cannot be read), but no group to be had
    };
    // Removes the empty groups of helpers that were killed before they could remove their
    // own, makes the group and moves this process into it. Otherwise this process stays
    // where it was.
    Entry enter();
    // The group's folder; -1 outside one.
    int folder() const { return m_folder; }
    // Once everything the batch started has ended: moves this process to the place the group
    // was made (root's alone, as every group above it) and removes the group. Where the place
    // takes no process (a group that hands a controller down to the groups below it), the
    // process ends in its own group, which a later helper removes once it is empty, as it
    // does the groups of killed helpers. It never goes back to the group it started in: the
    // user may write that one, and freeze it while it stands empty.
    void leave();

private:
    int m_place = -1;   // the folder the group was made in
    int m_folder = -1;
    std::string m_name;
};

// The batch's own group, below the helper's: the script is started into it, so that the
// script and everything it starts can be stopped at once through its `cgroup.freeze` and
// killed at once through its `cgroup.kill`, whatever session or process group they moved
// to and however fast they start others, and listed without a walk of every process.
class ProcessGroup {
public:
    ProcessGroup() = default;
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;
    ~ProcessGroup() { remove(); }

    // Makes the group ("brimvel-batch-" and 16 hexadecimal digits) in the folder `parent`
    // (the helper's own group); false (and nothing made) where there is no parent, or the
    // kernel cannot kill a group at once.
    bool create(int parent);
    // The group's folder, for clone3's CLONE_INTO_CGROUP; -1 without a group.
    int folder() const { return m_folder; }
    // Kills every process in the group at once.
    void killAll() const;
    // Freezes every process in the group, those it starts from now on included, or lets
    // them run again: a frozen process runs no instruction until then, and acts on the
    // signals it got meanwhile once it runs (SIGKILL ends it even while frozen).
    void freeze(bool frozen) const;
    // The processes in the group now (its cgroup.procs), in ascending order; nothing
    // without a group, or where it cannot be read.
    std::vector<int> processes() const;
    // Whether a process is still in the group.
    bool populated() const;
    // Removes the group, once it is empty; without it the batch does without.
    void remove();

private:
    int m_parent = -1;  // the folder of the helper's own group
    int m_folder = -1;
    std::string m_name;
};
