// Kit utilities: allocator, the exit routine with the releases at the end of
// the process (util_release_at_exit), string copies, processor time, path search.
#include "kit/util.h"

#include <pwd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void (*util_exit_hook)(int status) = nullptr;

// The executable's own store of small blocks, when it has one (the program
// defines these; test programs and the sanitizer build do not, and every
// block then comes from the C library). kvn_small_take gives a block of at
// least n bytes, or null when n is not small or the store is used up;
// kvn_small_size gives the usable size of a block of the store, 0 for any
// other address; kvn_small_give_back takes back any block (null does
// nothing): the store's onto its list, any other to the C library.
extern "C" {
[[gnu::weak]] void *kvn_small_take(size_t n);
[[gnu::weak]] size_t kvn_small_size(const void *p);
[[gnu::weak]] void kvn_small_give_back(void *p);
}

namespace {

// The waiting releases, oldest first. A release is taken off before it
// runs, so each runs once even when a later one ends the process.
constexpr int kMaxReleases = 16;
void (*releases[kMaxReleases])();
int release_count = 0;

void run_releases() {
  while (release_count > 0) releases[--release_count]();
}

}  // namespace

void util_release_at_exit(void (*release)()) {
  for (int i = 0; i < release_count; i++)
    if (releases[i] == release) return;
  static bool at_exit_installed = false;
  if (!at_exit_installed) {
    // A return from main (a test program) releases too.
    std::atexit(run_releases);
    at_exit_installed = true;
  }
  if (release_count == kMaxReleases) return;
  releases[release_count++] = release;
}

void util_exit(int status) {
  if (util_exit_hook != nullptr) util_exit_hook(status);
  run_releases();
  std::exit(status);
}

static void out_of_memory(long size) {
  std::fflush(stdout);
  std::fprintf(stderr, "\nout of memory allocating %ld bytes\n", size);
  util_exit(1);
}

void *MMalloc(long size) {
  if (size <= 0) size = 1;
  if (kvn_small_take != nullptr)
    if (void *p = kvn_small_take(static_cast<size_t>(size))) return p;
  void *p = std::malloc(static_cast<size_t>(size));
  if (p == nullptr) out_of_memory(size);
  return p;
}

void *MMrealloc(void *ptr, long size) {
  if (size <= 0) size = 1;
  if (ptr != nullptr && kvn_small_size != nullptr) {
    if (const size_t have = kvn_small_size(ptr)) {
      if (static_cast<size_t>(size) <= have) return ptr;
      void *p = MMalloc(size);
      std::memcpy(p, ptr, have);
      kvn_small_give_back(ptr);
      return p;
    }
  }
  void *p = std::realloc(ptr, static_cast<size_t>(size));
  if (p == nullptr) out_of_memory(size);
  return p;
}

void util_free(void *ptr) {
  if (kvn_small_give_back != nullptr)
    kvn_small_give_back(ptr);
  else
    std::free(ptr);
}

char *util_strsav(const char *s) {
  size_t n = std::strlen(s) + 1;
  char *copy = static_cast<char *>(MMalloc(static_cast<long>(n)));
  std::memcpy(copy, s, n);
  return copy;
}

void *util_reserve_large_pages(size_t bytes, void **mapping, size_t *mapped_bytes) {
  constexpr size_t kLargePage = size_t(2) << 20;
  void *p = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (mapping != nullptr) *mapping = p;
  if (mapped_bytes != nullptr) *mapped_bytes = bytes + kLargePage;
  void *aligned = reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~uintptr_t(kLargePage - 1));
  (void)madvise(aligned, bytes, MADV_HUGEPAGE);
  return aligned;
}

long util_cpu_millis() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<long>(usage.ru_utime.tv_sec) * 1000 + static_cast<long>(usage.ru_utime.tv_usec) / 1000;
}

std::string util_home_expand(const std::string &name) {
  if (name.empty() || name[0] != '~') return name;
  size_t slash = name.find('/');
  std::string user = name.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string rest = slash == std::string::npos ? std::string() : name.substr(slash);
  struct passwd *entry = nullptr;
  if (user.empty()) {
    const char *home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + rest;
    entry = getpwuid(getuid());
  } else {
    entry = getpwnam(user.c_str());
  }
  if (entry == nullptr || entry->pw_dir == nullptr) return name;
  return std::string(entry->pw_dir) + rest;
}

static bool readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

std::string util_path_search(const std::string &name, const char *path) {
  std::string file = util_home_expand(name);
  if (file.find('/') != std::string::npos) return readable(file) ? file : std::string();
  std::string dirs = path == nullptr ? std::string() : std::string(path);
  size_t start = 0;
  while (true) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = dir.empty() ? file : util_home_expand(dir) + "/" + file;
    if (readable(candidate)) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string();
}

std::string util_file_search(const std::string &name, const char *env_var) {
  return util_path_search(name, std::getenv(env_var));
}
