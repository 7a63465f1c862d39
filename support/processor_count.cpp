// SPDX-License-Identifier: BSD-2-Clause
#include "support/processor_count.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace txw2 {
namespace {

#if defined(__linux__)
// The control group's files exist on Linux only; elsewhere the quota is none.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return "";
  std::string text;
  std::getline(file, text);
  return text;
}

// The folders of the process's control group, from /proc/self/cgroup: for
// cgroup v2 the unified hierarchy's path ("0::/path"), for v1 the cpu
// controller's (a line naming "cpu" among its controllers).
struct CgroupPaths {
  std::string unified;  // empty when the process is in no v2 group
  std::string cpu;      // empty when there is no v1 cpu controller
  bool haveUnified = false, haveCpu = false;
};

CgroupPaths ReadCgroupPaths() {
  CgroupPaths paths;
  std::ifstream file("/proc/self/cgroup");
  std::string line;
  while (std::getline(file, line)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      paths.unified = path;
      paths.haveUnified = true;
      continue;
    }
    std::stringstream names(controllers);
    std::string name;
    while (std::getline(names, name, ',')) {
      if (name == "cpu") {
        paths.cpu = path;
        paths.haveCpu = true;
      }
    }
  }
  return paths;
}

// The folders from `path` up to the hierarchy's root under `mount`: a quota
// set on an enclosing group limits this one too.
std::vector<std::string> GroupAndParents(const std::string& mount, std::string path) {
  std::vector<std::string> folders;
  for (;;) {
    folders.push_back(mount + (path == "/" ? "" : path));
    const size_t slash = path.find_last_of('/');
    if (path.empty() || path == "/" || slash == std::string::npos) break;
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return folders;
}

// The smallest grant over a group and its parents; 0 when none sets a quota.
int32_t SmallestGrant(const std::vector<std::string>& folders, bool v2) {
  int32_t smallest = 0;
  for (const std::string& folder : folders) {
    const int32_t grant = v2 ? ProcessorsOfQuota(ReadSmallFile(folder + "/cpu.max"))
                             : ProcessorsOfQuota(ReadSmallFile(folder + "/cpu.cfs_quota_us"),
                                                 ReadSmallFile(folder + "/cpu.cfs_period_us"));
    if (grant > 0 && (smallest == 0 || grant < smallest)) smallest = grant;
  }
  return smallest;
}

#endif

}  // namespace

int32_t ProcessorsOfQuota(const std::string& quota, const std::string& period) {
  std::stringstream fields(period.empty() ? quota : quota + " " + period);
  std::string quotaText, periodText;
  if (!(fields >> quotaText >> periodText) || quotaText == "max") return 0;
  char* end = nullptr;
  const long long q = std::strtoll(quotaText.c_str(), &end, 10);
  if (*end != '\0' || q <= 0) return 0;  // -1: no quota (cgroup v1)
  const long long p = std::strtoll(periodText.c_str(), &end, 10);
  if (*end != '\0' || p <= 0) return 0;
  return static_cast<int32_t>(std::min<long long>((q + p - 1) / p, 8192));
}

int32_t ProcessorsInAffinityMask() {
#if defined(__linux__)
  // A mask as large as the kernel's (up to 8192 processors): a fixed
  // cpu_set_t of 1024 fails with EINVAL on larger machines.
  for (int count = 1024; count <= 8192; count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(size, set);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int processors = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return std::max(1, processors);
  }
#endif
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int32_t>(std::min(processors, 8192u));
}

int32_t ProcessorsInCpuQuota() {
#if defined(__linux__)
  const CgroupPaths paths = ReadCgroupPaths();
  int32_t grant = 0;
  if (paths.haveUnified) grant = SmallestGrant(GroupAndParents("/sys/fs/cgroup", paths.unified), true);
  if (grant == 0 && paths.haveCpu) {
    for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
      grant = SmallestGrant(GroupAndParents(mount, paths.cpu), false);
      if (grant > 0) break;
    }
  }
  return grant;
#else
  return 0;
#endif
}

int32_t ProcessorsAvailable() {
  // The mask is read each time (a host may move the process); the quota,
  // files of the control group, once.
  static const int32_t quota = ProcessorsInCpuQuota();
  const int32_t mask = ProcessorsInAffinityMask();
  return quota > 0 ? std::min(mask, quota) : mask;
}

}  // namespace txw2
