// The game language's name rules, as pure functions over names: letter case (a to z match either
// case), wildcards, the characters a path may hold, how a path's names are joined after "." and
// "..", and which entry of a folder a name means. The file channels (files/name_rules.h) apply
// them to the host's folders; the checker applies them to the folders it reads.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "language/letter_case.h"

namespace lorvex {

// What a byte of a path is to the name rules.
enum class PathByte : unsigned char { Plain, Separator, Refused, Wildcard };

inline constexpr std::array<PathByte, 256> kPathBytes = [] {
  std::array<PathByte, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[size_t(c)] = PathByte::Refused;
  for (const char c : std::string_view("\"+,:;<=>[]|"))
    table[static_cast<unsigned char>(c)] = PathByte::Refused;
  table[size_t('/')] = table[size_t('\\')] = PathByte::Separator;
  table[size_t('*')] = table[size_t('?')] = PathByte::Wildcard;
  return table;
}();

constexpr PathByte KindOfPathByte(char c) {
  return kPathBytes[static_cast<unsigned char>(c)];
}

bool HasWildcard(std::string_view name);

// '*' stands for any characters and '?' for any one; letters a to z match either case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The names of a path after "." and "..", joined by "/" into joined (whose storage is reused),
// or false for a path the rules refuse: an empty one, one from the root or a drive, one with a
// refused character or a wildcard where none may stand (only the last name may hold one, and
// only when wildcardInLast), one whose ".." climbs above the current directory.
bool JoinPathNames(std::string_view path, bool wildcardInLast, std::string& joined);

// The entry that a name means among a folder's entries (nameOf gives an entry's name): the
// exact name, or else the first in byte order of those that differ from it only in the letter
// case of a to z; nullptr when there is none. On a case-sensitive disk several may differ so,
// and always choosing the same one means every open, delete and rename of the name reaches the
// same file.
template <typename Entries, typename NameOf>
auto FindByName(const Entries& entries, std::string_view name, NameOf nameOf)
    -> decltype(&*std::begin(entries)) {
  decltype(&*std::begin(entries)) best = nullptr;
  for (const auto& entry : entries) {
    const std::string_view entryName = nameOf(entry);
    if (entryName == name) return &entry;
    if (SameIgnoringCase(entryName, name) && (best == nullptr || entryName < nameOf(*best))) {
      best = &entry;
    }
  }
  return best;
}

}  // namespace lorvex
