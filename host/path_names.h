// The names of a path: the pieces between its slashes. The file systems, the program's entries
// and the tools take paths apart this one way.
#pragma once

#include <string>
#include <string_view>

namespace lorvex {

// Gives `visit` each name of the path in order, empty ones too, and whether it is the last;
// stops, giving false, at the first name for which `visit` gives false.
template <typename Visit>
bool EveryPathName(std::string_view path, Visit visit) {
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    const bool last = end == std::string_view::npos;
    if (last) end = path.size();
    if (!visit(path.substr(start, end - start), last)) return false;
    start = end + 1;
  }
  return true;
}

// The path's names without the empty and "." ones, joined by "/": one spelling for each path.
inline std::string NormalPath(std::string_view path) {
  std::string normal;
  EveryPathName(path, [&](std::string_view name, bool) {
    if (name.empty() || name == ".") return true;
    if (!normal.empty()) normal += '/';
    normal += name;
    return true;
  });
  return normal;
}

// Whether a path stays below the folder it starts from: relative, with no ".." name.
inline bool StaysBelowStart(std::string_view path) {
  return (path.empty() || path[0] != '/') &&
         EveryPathName(path, [](std::string_view name, bool) { return name != ".."; });
}

}  // namespace lorvex
