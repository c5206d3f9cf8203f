#include "check/fixes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "host/code_page.h"

namespace lorvex::check {

namespace {

constexpr size_t kContextLines = 3;

struct PlannedEdit {
  Edit edit;
  std::string check;
  size_t order = 0;  // the diagnostic's place in the report, for a stable order
};

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

// A diff line: its mark and its bytes, with a note when the file does not end in a line end.
void AppendDiffLine(std::string& out, char mark, std::string_view line, bool asShown) {
  out += mark;
  const bool ended = !line.empty() && line.back() == '\n';
  if (ended) line.remove_suffix(1);
  out += asShown ? CodePageToUtf8(line) : std::string(line);
  out += '\n';
  if (!ended) out += "\\ No newline at end of file\n";
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

}  // namespace

std::vector<FileFix> PlanFixes(const std::vector<Diagnostic>& diagnostics) {
  struct Planned {
    std::vector<PlannedEdit> edits;
    std::map<uint64_t, uint64_t> replaced;  // start to end of the bytes taken out or replaced
    std::set<uint64_t> inserted;            // where text goes in without taking any out
  };
  std::map<const SourceFile*, Planned> byFile;
  std::vector<const SourceFile*> order;
  std::vector<FileFix> fixes;
  std::map<const SourceFile*, FileFix> fixOf;
  for (size_t d = 0; d < diagnostics.size(); ++d) {
    const Diagnostic& diagnostic = diagnostics[d];
    const SourceFile* file = diagnostic.place.file;
    if (file == nullptr || diagnostic.edits.empty()) continue;
    auto [it, inserted] = byFile.try_emplace(file);
    if (inserted) order.push_back(file);
    Planned& planned = it->second;
    FileFix& fix = fixOf[file];
    // A diagnostic's changes go in whole or not at all: one that meets a change taken already
    // is left for another run.
    bool clashes = false;
    for (const Edit& edit : diagnostic.edits) {
      const uint64_t end = edit.offset + edit.length;
      clashes |= end > file->bytes.size();
      auto after = planned.replaced.upper_bound(edit.offset);
      if (after != planned.replaced.begin() && std::prev(after)->second > edit.offset) {
        clashes |= edit.length > 0 || std::prev(after)->first < edit.offset;
      }
      if (edit.length > 0) {
        clashes |= after != planned.replaced.end() && after->first < end;
        const auto point = planned.inserted.upper_bound(edit.offset);
        clashes |= point != planned.inserted.end() && *point < end;
      }
    }
    if (clashes) {
      ++fix.leftOut;
      continue;
    }
    for (const Edit& edit : diagnostic.edits) {
      if (edit.length > 0) {
        planned.replaced.emplace(edit.offset, edit.offset + edit.length);
      } else {
        planned.inserted.insert(edit.offset);
      }
      planned.edits.push_back({edit, diagnostic.name, d});
    }
    ++fix.changes;
    if (std::find(fix.checks.begin(), fix.checks.end(), diagnostic.name) == fix.checks.end()) {
      fix.checks.push_back(diagnostic.name);
    }
  }
  for (const SourceFile* file : order) {
    std::vector<PlannedEdit>& edits = byFile[file].edits;
    // By place; at one place an insertion goes before a replacement that starts there.
    std::stable_sort(edits.begin(), edits.end(), [](const PlannedEdit& a, const PlannedEdit& b) {
      if (a.edit.offset != b.edit.offset) return a.edit.offset < b.edit.offset;
      return (a.edit.length == 0) > (b.edit.length == 0);
    });
    FileFix fix = std::move(fixOf[file]);
    fix.file = file;
    const std::string& bytes = file->bytes;
    uint64_t copied = 0;
    for (const PlannedEdit& planned : edits) {
      fix.fixed.append(bytes, size_t(copied), size_t(planned.edit.offset - copied));
      fix.fixed += planned.edit.replacement;
      copied = planned.edit.offset + planned.edit.length;
    }
    fix.fixed.append(bytes, size_t(copied), std::string::npos);
    if (fix.changes > 0 && fix.fixed != bytes) fixes.push_back(std::move(fix));
  }
  return fixes;
}

std::string UnifiedDiff(const std::string& path, const std::string& before,
                        const std::string& after, bool asShown) {
  const auto a = SplitLines(before);
  const auto b = SplitLines(after);
  const std::string shownPath = asShown ? ShownName(path) : path;
  std::string out = "--- a/" + shownPath + "\n+++ b/" + shownPath + "\n";
  if (a.size() != b.size()) {
    // The fixes never add or take away a line end; should one do so, the file as a whole.
    out += "@@ -1," + std::to_string(a.size()) + " +1," + std::to_string(b.size()) + " @@\n";
    for (const auto line : a) AppendDiffLine(out, '-', line, asShown);
    for (const auto line : b) AppendDiffLine(out, '+', line, asShown);
    return out;
  }
  std::vector<size_t> changed;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) changed.push_back(i);
  }
  for (size_t c = 0; c < changed.size();) {
    // One hunk: changed lines closer than twice the context, with the context around them.
    size_t last = c;
    while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * kContextLines) {
      ++last;
    }
    const size_t from = changed[c] >= kContextLines ? changed[c] - kContextLines : 0;
    const size_t to = std::min(a.size(), changed[last] + kContextLines + 1);
    out += "@@ -" + std::to_string(from + 1) + "," + std::to_string(to - from) + " +" +
           std::to_string(from + 1) + "," + std::to_string(to - from) + " @@\n";
    for (size_t i = from; i < to;) {
      if (a[i] == b[i]) {
        AppendDiffLine(out, ' ', a[i++], asShown);
        continue;
      }
      // A run of changed lines: the old ones, then the new.
      size_t end = i;
      while (end < to && a[end] != b[end]) ++end;
      for (size_t k = i; k < end; ++k) AppendDiffLine(out, '-', a[k], asShown);
      for (size_t k = i; k < end; ++k) AppendDiffLine(out, '+', b[k], asShown);
      i = end;
    }
    c = last + 1;
  }
  return out;
}

bool ReplaceFile(const std::string& path, const std::string& expected, const std::string& bytes,
                 std::string& problem) {
  const int original = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (original < 0) {
    problem = "cannot be opened again: " + ErrorText(errno);
    return false;
  }
  struct stat status {};
  std::string now;
  bool readOk = fstat(original, &status) == 0 && S_ISREG(status.st_mode);
  if (readOk) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(original, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) readOk = false;
      if (got <= 0) break;
      now.append(buffer, size_t(got));
    }
  }
  close(original);
  if (!readOk) {
    problem = "cannot be read again";
    return false;
  }
  if (now != expected) {
    problem = "changed while it was checked: not fixed";
    return false;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  // Hidden (the player lists no such file) and short, so that a long name still has room.
  std::string temporary = folder + "/.lorvex-fix-XXXXXX";
  const int out = mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    problem = "no temporary file could be made beside it: " + ErrorText(errno);
    return false;
  }
  bool ok = true;
  int failure = 0;
  for (size_t written = 0; ok && written < bytes.size();) {
    const ssize_t put = write(out, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ok = false;
      failure = put < 0 ? errno : ENOSPC;
    } else {
      written += size_t(put);
    }
  }
  // The owner too, where this program may give it (it may not, unless it runs as root).
  if (fchown(out, status.st_uid, status.st_gid) != 0) {
    // Kept with this program's owner.
  }
  if (ok && fchmod(out, status.st_mode & 07777) != 0) ok = false, failure = errno;
  if (ok && fsync(out) != 0) ok = false, failure = errno;
  if (close(out) != 0 && ok) ok = false, failure = errno;
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false, failure = errno;
  if (!ok) {
    unlink(temporary.c_str());
    problem = "could not be written (" + ErrorText(failure) + "): left as it was";
    return false;
  }
  // The rename reaches the disk with its folder.
  if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace lorvex::check
