/*
 * Writes the rooms of a game and the ways between them as a DOT digraph on a stream. A first pass
 * over the rooms writes the nodes, a second one the edges: dashed for the %P fields of a
 * description, then plain for the GOTO fields of the action blocks, labelled with the block's
 * name. GOTOs of the global blocks leave from one extra node that stands for any room. Field text
 * passes through Escaped on its way into a quoted string.
 */
#include "check/room_map.h"

#include <set>
#include <sstream>

#include "check/statements.h"
#include "host/code_page.h"

namespace lorvex::check {

namespace {

// Game text in a DOT string: code-page glyphs as UTF-8, quotation marks and backslashes escaped.
std::string Escaped(const std::string& bytes) {
  std::string out;
  // The escaping runs on the UTF-8 form: the bytes of a longer sequence are 0x80 or above, so they
  // cannot be taken for a quotation mark or a backslash.
  for (char c : CodePageToUtf8(bytes)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string DotString(const std::string& bytes) {
  std::string quoted(1, '"');
  quoted.append(Escaped(bytes));
  quoted.push_back('"');
  return quoted;
}

// A node label of two lines: the identifier and the title.
std::string DotLabel(const std::string& id, const std::string& title) {
  std::string label(1, '"');
  label.append(Escaped(id));
  // Added after the escaping, so that Graphviz reads backslash and n as a line break instead of
  // printing them.
  label.append("\\n");
  label.append(Escaped(title));
  label.push_back('"');
  return label;
}

// Every GOTO of the blocks of a file, with the block it stands in.
void WriteGotos(const SourceFile& file, const std::vector<Block>& blocks, const std::string& from,
                std::ostream& out, std::set<std::string>& named) {
  for (size_t b = 0; b < blocks.size(); ++b) {
    // A block reaches to the name field of the next one: with names at fields 5 and 9 the first
    // covers 6 to 8. END does not stop the scan, so a GOTO behind it is drawn too.
    const size_t end = b + 1 < blocks.size() ? blocks[b + 1].field : file.fields.size();
    for (size_t i = blocks[b].field + 1; i < end; ++i) {
      const Field& field = file.fields[i];
      if (field.comment || StatementOf(field.text) != Statement::Goto) continue;
      const std::string target = ArgumentOf(field.text);
      named.insert(target);
      out << "  " << DotString(from) << " -> " << DotString(target)
          << " [label=" << DotString(blocks[b].name) << "];\n";
    }
  }
}

}  // namespace

void WriteRoomMap(const Game& game, std::ostream& out) {
  out << "digraph " << DotString(game.title.empty() ? game.shownFolder : game.title) << " {\n"
      << "  node [shape=box];\n";
  std::set<std::string> named;
  for (const auto& [id, room] : game.rooms) {
    out << "  " << DotString(id)
        << " [label=" << (room.file ? DotLabel(id, room.title) : DotString(id));
    if (id == game.firstRoom) out << ", peripheries=2, style=bold";
    if (room.file == nullptr) out << ", color=red, fontcolor=red";
    out << "];\n";
  }
  for (const auto& [id, room] : game.rooms) {
    if (room.file == nullptr) continue;
    if (room.descStart) {
      const size_t end = room.descEnd ? *room.descEnd : room.file->fields.size();
      for (size_t i = *room.descStart + 1; i < end; ++i) {
        const Field& field = room.file->fields[i];
        if (field.comment || MarkerOf(field.text) != Marker::Jump) continue;
        out << "  " << DotString(id) << " -> " << DotString(MarkerArgument(field.text))
            << " [label=\"%P\", style=dashed];\n";
      }
    }
    WriteGotos(*room.file, room.blocks, id, out, named);
  }
  if (game.actions != nullptr && !game.globalBlocks.empty()) {
    const std::string any = "any room (act.vex)";
    // Held back until it is known whether there is an edge, as the extra node is written only
    // then.
    std::ostringstream gotos;
    WriteGotos(*game.actions, game.globalBlocks, any, gotos, named);
    if (!gotos.str().empty()) {
      out << "  " << DotString(any) << " [shape=ellipse, style=dotted];\n" << gotos.str();
    }
  }
  out << "}\n";
}

}  // namespace lorvex::check
