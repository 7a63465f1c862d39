// SPDX-License-Identifier: BSD-2-Clause
// How many processors this process may keep busy: the processors its
// affinity mask lets it run on, and no more than the CPU time its control
// group's quota grants (a container limited to 2.5 processors gets 3). The
// thread budgets of the tools and the transform's "one thread per processor"
// are this count, not the machine's processors: under `taskset -c 4-7`, or in
// a container with a quota, more threads only cost memory.
#pragma once

#include <cstdint>
#include <string>

namespace txw2 {

// The processors available to this process, at least 1.
int32_t ProcessorsAvailable();

// The processors of the affinity mask alone, at least 1.
int32_t ProcessorsInAffinityMask();

// The processors the control group's CPU quota grants (the quota over the
// period, rounded up), or 0 when no quota is set or none can be read.
int32_t ProcessorsInCpuQuota();

// The processors one quota file grants: cgroup v2's cpu.max ("max 100000" or
// "250000 100000"), or cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us
// (`period` non-empty; a quota of -1 is none). 0 when unlimited or unreadable.
int32_t ProcessorsOfQuota(const std::string& quota, const std::string& period = "");

}  // namespace txw2
