#include "core/huge_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace headless {
namespace {

// The choice in brackets of a setting's text ("always [madvise] never"); empty without one.
std::string_view Chosen(std::string_view text) {
  const size_t open = text.find('['), close = text.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return text.substr(open + 1, close - open - 1);
}

// A small kernel file whole; empty when it cannot be read.
std::string ReadSmallFile(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

HugePageSettings ReadSettings() {
  const char* const kFolder = "/sys/kernel/mm/transparent_hugepage/";
  const std::string size = ReadSmallFile((std::string(kFolder) + "hpage_pmd_size").c_str());
  const size_t hugePageBytes = size.empty() ? size_t{2} << 20 : std::strtoull(size.c_str(), nullptr, 10);
  return ParseHugePageSettings(ReadSmallFile((std::string(kFolder) + "enabled").c_str()),
                               ReadSmallFile((std::string(kFolder) + "defrag").c_str()), hugePageBytes);
}

}  // namespace

HugePageSettings ParseHugePageSettings(std::string_view enabled, std::string_view defrag, size_t hugePageBytes) {
  HugePageSettings s;
  const std::string_view mode = Chosen(enabled), wait = Chosen(defrag);
  s.offered = mode == "always" || mode == "madvise";
  s.always = mode == "always";
  // Only "defer" and "never" let an advised fault go on without compacting; an unknown
  // setting is taken to wait.
  s.adviceWaits = wait != "defer" && wait != "never";
  if (hugePageBytes > 0) s.hugePageBytes = hugePageBytes;
  return s;
}

size_t FreeHugePageBytes(std::string_view buddyinfo, size_t hugePageBytes, size_t pageBytes) {
  size_t hugeOrder = 0;
  while ((pageBytes << hugeOrder) < hugePageBytes) ++hugeOrder;
  size_t total = 0;
  // Lines read "Node 0, zone   Normal  n0 n1 ... n10": the counts of free blocks of each order.
  while (!buddyinfo.empty()) {
    const size_t end = buddyinfo.find('\n');
    std::string_view line = buddyinfo.substr(0, end);
    buddyinfo = end == std::string_view::npos ? std::string_view{} : buddyinfo.substr(end + 1);
    const size_t zone = line.find("zone");
    if (zone == std::string_view::npos) continue;
    line.remove_prefix(zone + 4);
    const size_t name = line.find_first_not_of(' ');
    if (name == std::string_view::npos) continue;
    line.remove_prefix(name);
    line.remove_prefix(std::min(line.size(), line.find(' ')));  // the zone's name
    size_t order = 0;
    while (true) {
      const size_t from = line.find_first_not_of(' ');
      if (from == std::string_view::npos) break;
      line.remove_prefix(from);
      const size_t to = std::min(line.size(), line.find(' '));
      const std::string count(line.substr(0, to));
      if (order >= hugeOrder) total += std::strtoull(count.c_str(), nullptr, 10) * (pageBytes << order);
      line.remove_prefix(to);
      ++order;
    }
  }
  return total;
}

HugePageAdvice AdviceFor(const HugePageSettings& settings, size_t freeHugeBytes, size_t bytes) {
  if (!settings.offered) return HugePageAdvice::Leave;
  if (!settings.adviceWaits || freeHugeBytes / 2 >= bytes) return HugePageAdvice::Take;
  return settings.always ? HugePageAdvice::Leave : HugePageAdvice::Refuse;
}

HugePageAdvice AdviceForBlock(size_t bytes) {
  static const HugePageSettings settings = ReadSettings();
  if (!settings.offered) return HugePageAdvice::Leave;
  // Without waiting, the free ones do not matter.
  if (!settings.adviceWaits) return AdviceFor(settings, 0, bytes);
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return AdviceFor(settings, FreeHugePageBytes(ReadSmallFile("/proc/buddyinfo"), settings.hugePageBytes, page), bytes);
}

}  // namespace headless
