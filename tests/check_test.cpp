// The authors' checker: a table of small broken games, each showing one check at its exact
// file:line:col and severity; clean games that must stay clean; the options and exit status;
// the walkthrough played by the real program and the map read by Graphviz.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/diagnostics.h"
#include "check/fixes.h"
#include "host/code_page.h"
#include "test_support.h"

namespace lorvex::testing {
namespace {

using lorvex::testing::PrintTo;

// A small game that passes every check; each case changes it to show one mistake.
struct TestGame {
  // Element n holds line n+1 of int.vex, which is how the cases address it: header[2] is the first
  // room's identifier, reported at int.vex:3:1, and header[4] is the maximum points, reported at
  // int.vex:5:1.
  std::vector<std::string> header = {"[LORVEX]", "Test", "hall", "You", "10"};
  std::vector<std::string> hall = {"[LORVEX ROOM]", "Hall", "&DESC",    "A plain hall.", "%H",
                                   "[ACTION]",      "@WIN", "SCORE 10", "WIN",           "END"};
  // The action section of the hall needs act.vex to exist: with hasAct off the checker reports
  // no-act at [ACTION]. The name @HELP also serves the case in which a block of the hall hides the
  // global one.
  std::vector<std::string> act = {"@HELP", "SAY Type WIN.", "END"};
  std::map<std::string, std::vector<std::string>> rooms;  // more rooms by identifier
  std::map<std::string, std::string> raw;                 // files written byte for byte
  // Off leaves the SAVES folder out, which draws the no-saves warning. A save put in through raw
  // creates the same folder, and create_directories accepts one that is already there.
  bool saves = true;
  bool hasAct = true;

  // Ends each line, the last one too, in CR LF, the line end the checker expects. Text with LF
  // alone has to be written out by hand and put in through raw.
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
  }
  // Writes over files of the same name but deletes nothing, so a test may change the game and
  // write it again to the same folder. A room taken out of the map, or hasAct turned off between
  // two writes, would leave the earlier file in place.
  void Write(const std::filesystem::path& folder) const {
    WriteFile(folder / "int.vex", Lines(header));
    WriteFile(folder / "rooms/hall.rm", Lines(hall));
    if (hasAct) WriteFile(folder / "act.vex", Lines(act));
    for (const auto& [id, lines] : rooms) WriteFile(folder / ("rooms/" + id + ".rm"), Lines(lines));
    // Comes after the rooms so that a raw entry wins: raw["rooms/hall.rm"] replaces the hall just
    // written from its lines.
    for (const auto& [path, bytes] : raw) WriteFile(folder / path, bytes);
    if (saves) std::filesystem::create_directories(folder / "SAVES");
  }
};

// The result of one run inside the test process. The status starts at -1, a value that none of the
// tests expects, so a run that was not filled in cannot pass for a success.
struct CheckRun {
  int status = -1;
  std::string out, err;
};

// Calls the checker as a function, with both output streams caught in strings and colour off. The
// tests pass folder names such as "g" relative to the current folder, while they write the games
// below the scratch folder's path, so a ScratchFolder has to be alive during the call.
CheckRun Check(std::vector<std::string> arguments) {
  std::ostringstream out, err;
  CheckRun run;
  run.status = check::RunChecker(arguments, out, err, false);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The line of a check's diagnostic at a place, or empty.
std::string LineAt(const std::string& output, const std::string& where, const std::string& name) {
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // The colon and blank after the place keep a shorter column from matching a longer one:
    // "g/rooms/hall.rm:1:1: " is no prefix of a line at 1:14. rfind with position 0 tests the
    // start of the line alone. The brackets keep a check's name from being found in the words of a
    // message.
    if (line.rfind(where + ": ", 0) == 0 && line.find("[" + name + "]") != std::string::npos) {
      return line;
    }
  }
  return "";
}

// One row of the table: a change to the clean game and what the report must then hold. A row with
// an empty place expects no particular diagnostic; it is there for its notShown names or its
// walkthrough, which are tested before the place is looked at.
struct CheckCase {
  std::string title;
  std::function<void(TestGame&)> change;
  std::string where;     // file:line:col
  std::string severity;  // error, warning, note
  std::string name;
  // Searched in the whole output, not in the diagnostic's own line, because notes and fix-its may
  // stand on lines of their own. The empty default is found in any output, so it asks for nothing.
  std::string alsoShown = "";  // a fix-it or note the report carries
  std::vector<std::string> options = {};
  // Names without brackets; the test adds them. Since the whole output is searched, a listed check
  // must stay silent at every place of the game, not just at the one in question.
  std::vector<std::string> notShown = {};  // checks that must not report at all
  std::string walkthrough = "";            // lines the walkthrough must hold, when given
  // Both the folder that is written and the argument given to the checker; the expected place has
  // to begin with the same name.
  std::string folder = "g";                // the game folder's name
};

// The places follow from the hall's ten lines and from where a case inserts: begin() + k puts the
// new line at line k + 1 and moves the later ones down. A change often draws further diagnostics,
// for instance a target room without commands, and the test accepts them unless notShown names
// them.
std::vector<CheckCase> Cases() {
  using G = TestGame;
  // The first case shows how columns count: "[LORVEX ROOM]" has 13 characters, so the lone LF
  // behind it is column 14.
  return {
      {"LF line ends join fields",
       [](G& g) { g.raw["rooms/hall.rm"] = "[LORVEX ROOM]\nHall\n&DESC\n"; },
       "g/rooms/hall.rm:1:14", "error", "lf-line-end", "lorvex-check --fix g (or unix2dos"},
      {"GOTO to a missing room, with the nearest id",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@GO", "GOTO gardn", "END"});
         g.rooms["garden"] = {"[LORVEX ROOM]", "Garden", "&DESC", "Green.", "%H", "[ACTION]"};
       },
       "g/rooms/hall.rm:12:1", "error", "missing-room", "did you mean 'garden'?"},
      {"the header names a missing room", [](G& g) { g.header[2] = "hal"; }, "g/int.vex:3:1",
       "error", "missing-room", "hal.RM file corrupted or not found."},
      {"an action section without act.vex", [](G& g) { g.hasAct = false; }, "g/rooms/hall.rm:6:1",
       "error", "no-act"},
      {"a comma cuts a description text", [](G& g) { g.hall[3] = "A hall, bare."; },
       "g/rooms/hall.rm:4:7", "warning", "comma-split", "quote the whole line"},
      {"a comma in the header shifts the fields", [](G& g) { g.header[1] = "Test, two"; },
       "g/int.vex:2:5", "error", "comma-split"},
      {"a lower-case block name",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@open door", "END"});
       },
       "g/rooms/hall.rm:11:1", "error", "untypable-action", "write @OPEN DOOR"},
      {"a block that begins with SAVE",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@SAVEME", "SAY x", "END"});
       },
       "g/rooms/hall.rm:11:1", "error", "untypable-action"},
      {"a block without END runs on",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@SING", "SAY La.", "@DANCE", "SAY Hop.", "END"});
       },
       "g/rooms/hall.rm:11:1", "warning", "run-on"},
      {"end in lower case",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@SING", "SAY La.", "end"});
       },
       "g/rooms/hall.rm:13:1", "error", "end-case", "write END"},
      {"a skip that lands on a comment",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@TAKE KEY", "ITEM key", "Taken.", "Got it.", "END", "@USE",
                                      "CHKITEM 1 key", "# the door opens", "SAY Open.", "END"});
       },
       "g/rooms/hall.rm:17:1", "warning", "skip-target"},
      {"a skip that lands on END",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@TAKE KEY", "ITEM key", "Taken.", "Got it.", "END", "@USE",
                                      "CHKITEM 1 key", "END"});
       },
       "g/rooms/hall.rm:17:1", "error", "skip-target"},
      {"CHKITEM without its digit",
       [](G& g) {
         // The arguments are taken by column: the condition from column 9 and the item from column
         // 11. In "CHKITEM key" column 9 holds the k and column 11 the y, which is why the message
         // says that 'y' is tested.
         g.hall.insert(g.hall.end(), {"@TAKE KEY", "ITEM key", "Taken.", "Got it.", "END", "@USE",
                                      "CHKITEM key", "SAY Open.", "END"});
       },
       "g/rooms/hall.rm:17:1", "error", "chkitem-form", "this tests 'y'"},
      {"an item tested but never given",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@TAKE KEY", "ITEM key", "Taken.", "Got it.", "END", "@USE",
                                      "CHKITEM 1 Key", "SAY Open.", "END"});
       },
       "g/rooms/hall.rm:17:1", "warning", "never-given", "did you mean 'key'?"},
      {"an ITEM text that runs as WIN",
       [](G& g) {
         g.hall.insert(g.hall.end(),
                       {"@TAKE CLOCK", "ITEM clock", "Taken.", "Winding the clock", "END"});
       },
       "g/rooms/hall.rm:14:1", "warning", "text-as-statement"},
      {"ITEM without its texts",
       [](G& g) {
         // ITEM needs two text lines after it. END stands where the first should be, so the
         // statement is incomplete and is reported on its own line, 12.
         g.hall.insert(g.hall.end(), {"@TAKE KEY", "ITEM key", "END"});
       },
       "g/rooms/hall.rm:12:1", "error", "item-texts"},
      {"a WIN that no play reaches",
       [](G& g) {
         // WIN is present but depends on a gem that no statement gives, which makes no-win an
         // error. The case after this one cuts the whole block away with resize(6), and a game
         // with no WIN at all gets only a warning. Both are reported at the header's first-room
         // field, since no single room is to blame.
         g.hall = {"[LORVEX ROOM]",
                   "Hall",
                   "&DESC",
                   "A plain hall.",
                   "%H",
                   "[ACTION]",
                   "@WIN",
                   "CHKITEM 1 gem",
                   "WIN",
                   "END",
                   "@TAKE GEM",
                   "SAY No gem here.",
                   "END"};
       },
       "g/int.vex:3:1", "error", "no-win"},
      {"a game without WIN", [](G& g) { g.hall.resize(6); }, "g/int.vex:3:1", "warning", "no-win"},
      {"a command that makes the game unwinnable",
       [](G& g) {
         g.hall = {"[LORVEX ROOM]",
                   "Hall",
                   "&DESC",
                   "A plain hall.",
                   "%H",
                   "[ACTION]",
                   "@WIN",
                   "CHKITEM 1 broken",
                   "GOTO ruin",
                   "SCORE 10",
                   "WIN",
                   "END",
                   "@BREAK",
                   "ITEM broken",
                   "Crack.",
                   "Already broken.",
                   "END"};
         // The ruin has an action section without blocks, so there is no way back to the hall.
         g.rooms["ruin"] = {"[LORVEX ROOM]", "Ruin", "&DESC", "Rubble.", "%H", "[ACTION]"};
       },
       "g/rooms/hall.rm:13:1", "warning", "dead-end", "shortest way there: break"},
      {"a room where nothing changes anything, at the room with the command that leads there",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@JUMP", "GOTO pit", "END"});
         g.rooms["pit"] = {"[LORVEX ROOM]", "Pit", "&DESC", "A deep pit.", "%H", "[ACTION]"};
       },
       "g/rooms/pit.rm:3:1", "warning", "stuck", "the command that leads there; the way: jump"},
      {"a SCORE that can be repeated",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@PRAY", "SCORE 1", "SAY Amen.", "END"});
       },
       "g/rooms/hall.rm:12:1", "warning", "score",
       "once it passes 32767 the program ends with \"hall.RM file corrupted or not found.\""},
      {"a maximum that cannot be reached", [](G& g) { g.header[4] = "20"; }, "g/int.vex:5:1",
       "warning", "score", ""},
      {"points beyond the maximum", [](G& g) { g.header[4] = "5"; }, "g/int.vex:5:1", "warning",
       "score", "more than the maximum points 5"},
      {"a SCORE that always overflows", [](G& g) { g.hall[7] = "SCORE 70000"; },
       "g/rooms/hall.rm:8:1", "error", "score"},
      {"a room identifier that breaks the name rules",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@GO", "GOTO a;b", "END"});
       },
       "g/rooms/hall.rm:12:1", "error", "missing-room", "breaks the file name rules"},
      {"a control byte", [](G& g) { g.hall[3] = "A plain\x07 hall."; }, "g/rooms/hall.rm:4:8",
       "warning", "encoding"},
      {"a TAB before a quotation mark", [](G& g) { g.hall[3] = "\t\"A plain hall.\""; },
       "g/rooms/hall.rm:4:1", "warning", "quote", "remove the TAB"},
      {"fields between the title and &DESC",
       [](G& g) { g.hall.insert(g.hall.begin() + 2, "Never shown."); }, "g/rooms/hall.rm:3:1",
       "warning", "description"},
      {"a block before [ACTION]",
       [](G& g) {
         g.hall.insert(g.hall.begin() + 5, {"@EARLY", "SAY Early.", "END"});
       },
       "g/rooms/hall.rm:6:1", "warning", "shadowed"},
      {"a quoted text across a line end",
       [](G& g) {
         g.hall[3] = "\"A plain";
         g.hall.insert(g.hall.begin() + 4, "hall.\"");
       },
       "g/rooms/hall.rm:4:1", "warning", "quote"},
      {"a description taller than the window",
       [](G& g) { g.hall.insert(g.hall.begin() + 3, 30, "A line."); }, "g/rooms/hall.rm:3:1",
       "warning", "screen", "takes 31 rows"},
      {"UTF-8 text in a description", [](G& g) { g.hall[3] = "A caf\xC3\xA9."; },
       "g/rooms/hall.rm:4:6", "warning", "encoding", "write the single byte 0x82"},
      {"UTF-8 text shows as the glyphs of its bytes, converted once",
       [](G& g) { g.hall[3] = "A caf\xC3\xA9."; }, "g/rooms/hall.rm:4:6", "warning", "encoding",
       "as '\u251C\u2310'"},
      {"every UTF-8 sequence of a file is counted",
       [](G& g) { g.hall[3] = "Caf\xC3\xA9, cr\xC3\xA8me and \xE2\x86\x92 more."; },
       "g/rooms/hall.rm:4:4", "warning", "encoding",
       "the file holds 3 UTF-8 sequences, 1 of them for characters the code page does not have"},
      {"CHKITEM with two blanks before its item is the statement's form",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@TAKE BAR", "ITEM crowbar", "Taken.", "Got it.", "END",
                                      "@PRY", "CHKITEM 1  crowbar", "SAY Open.", "END"});
       },
       "g/rooms/hall.rm:17:1", "error", "chkitem-form", "write CHKITEM 1 crowbar"},
      {"a folder name the name rules refuse",
       [](G&) {},
       "my+game",
       "error",
       "header",
       "\"Game not found\"",
       {},
       {},
       "",
       "my+game"},
      {"a title that the score part covers", [](G& g) { g.hall[1] = std::string(72, 'T'); },
       "g/rooms/hall.rm:2:1", "warning", "screen",
       "from column 72 with a score of at most 10 and the maximum 10"},
      {"a byte-order mark in the header", [](G& g) { g.header[0] = "\xEF\xBB\xBF[LORVEX]"; },
       "g/int.vex:1:1", "error", "encoding"},
      {"0x1A in the middle of a room file", [](G& g) { g.hall[3] = "A plain\x1A hall."; },
       "g/rooms/hall.rm:4:8", "error", "encoding"},
      {"an unterminated quotation mark", [](G& g) { g.hall[3] = "\"A plain hall."; },
       "g/rooms/hall.rm:4:1", "error", "quote"},
      {"text after a closing quotation mark", [](G& g) { g.hall[3] = "\"A plain\" hall."; },
       "g/rooms/hall.rm:4:11", "warning", "quote", "move the closing quotation mark"},
      {"a description without %H", [](G& g) { g.hall.erase(g.hall.begin() + 4); },
       "g/rooms/hall.rm:3:1", "error", "description"},
      {"a room without &DESC", [](G& g) { g.hall.erase(g.hall.begin() + 2); },
       "g/rooms/hall.rm:1:1", "error", "description"},
      {"%P without its separator",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@IN", "GOTO porch", "END"});
         // Without the separator, the h of "%Phall" takes the separator's column and the rest
         // names the room 'all'.
         g.rooms["porch"] = {"[LORVEX ROOM]", "Porch", "&DESC", "%Phall", "%H"};
         // Exists so that the wrongly read identifier is a real room and the marker's form is what
         // remains to be reported.
         g.rooms["all"] = {"[LORVEX ROOM]", "All", "&DESC", "All.", "%H", "[ACTION]"};
       },
       "g/rooms/porch.rm:4:1", "warning", "marker", "write %P hall"},
      {"a lower-case marker", [](G& g) { g.hall.insert(g.hall.begin() + 4, "%s"); },
       "g/rooms/hall.rm:5:1", "warning", "marker"},
      {"a room without [ACTION]",
       [](G& g) {
         // The GOTO makes the porch reachable by IN, so the missing section matters in play. The
         // porch neither moves on by %P nor has commands, unlike the %P porch further down that
         // must get no such warning.
         g.hall.insert(g.hall.end(), {"@IN", "GOTO porch", "END"});
         g.rooms["porch"] = {"[LORVEX ROOM]", "Porch", "&DESC", "A porch.", "%H"};
       },
       "g/rooms/porch.rm:3:1", "warning", "no-action", "add a line [ACTION]"},
      {"a header signature in lower case", [](G& g) { g.header[0] = "[lorvex]"; }, "g/int.vex:1:1",
       "error", "header", "write [LORVEX] in capitals"},
      {"a header of four fields", [](G& g) { g.header.resize(4); }, "g/int.vex:5:1", "error",
       "header"},
      {"maximum points that are not a number", [](G& g) { g.header[4] = "ten"; }, "g/int.vex:5:1",
       "warning", "header"},
      {"a block shadowed by an earlier one",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@WIN", "SAY Again.", "END"});
       },
       "g/rooms/hall.rm:11:1", "warning", "shadowed"},
      {"a global block that no room reaches",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@HELP", "SAY Mine.", "END"});
       },
       "g/act.vex:1:1", "warning", "shadowed"},
      {"a statement after WIN", [](G& g) { g.hall.insert(g.hall.begin() + 9, "SAY Bye."); },
       "g/rooms/hall.rm:10:1", "warning", "unreachable-statement"},
      {"an item name with a leading blank comes back without it",
       [](G& g) {
         // Replaces WIN by a test and puts WIN back after it, so the block reads SCORE 10, CHKITEM
         // 1 key, WIN, END and the win needs the key.
         g.hall[8] = "CHKITEM 1 key";
         g.hall.insert(g.hall.begin() + 9, "WIN");
         // The argument starts at column 6, so "ITEM  key" gives the item ' key' with its blank.
         // It is read back from the inventory file as 'key', and the test holds. The game can
         // therefore be won by take and win, and the checks that reason about play must not raise
         // a false alarm.
         g.hall.insert(g.hall.end(), {"@TAKE", "ITEM  key", "Taken.", "Got it.", "END"});
       },
       "g/rooms/hall.rm:13:1",
       "warning",
       "item-name",
       "comes back from the inventory file as 'key'",
       {},
       {"no-win", "never-given", "stuck"},
       "take\nwin\n"},
      {"a quoted ITEM a,b comes back as two items",
       [](G& g) {
         g.hall[8] = "CHKITEM 1 b";
         g.hall.insert(g.hall.begin() + 9, "WIN");
         // Quoted, the line is one field and gives one item named 'a,b'. The inventory file is
         // split at commas when it is read back, so the player then holds 'a' and 'b', and CHKITEM
         // 1 b holds.
         g.hall.insert(g.hall.end(), {"@TAKE", "\"ITEM a,b\"", "Taken.", "Got it.", "END"});
       },
       "g/rooms/hall.rm:13:1",
       "warning",
       "item-name",
       "as 'a' and 'b'",
       {},
       {"no-win", "never-given", "stuck"},
       "take\nwin\n"},
      {"%G with two blanks gives the item without the blank",
       [](G& g) {
         g.hall.insert(g.hall.begin() + 3, {"%I coin", "%G  coin"});
         g.hall[10] = "CHKITEM 1 coin";
         g.hall.insert(g.hall.begin() + 11, "WIN");
       },
       "g/rooms/hall.rm:5:1",
       "warning",
       "item-name",
       "",
       {},
       {"no-win", "never-given"},
       "win\n"},
      {"a block name that ends in a TAB",
       [](G& g) { g.hall[6] = "@WIN\t"; },
       "g/rooms/hall.rm:7:1",
       "error",
       "untypable-action",
       "a typed TAB becomes blanks",
       {},
       {"walkthrough"}},
      {"points scored again after a LOSE answered Y",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@FALL", "SCORE 5", "LOSE", "END"});
       },
       "g/rooms/hall.rm:13:1",
       "note",
       "score",
       "once the score passes 32767 the program ends with \"hall.RM file corrupted or not found.\"",
       {},
       {"dead-end"}},
      {"rooms that send each other on by %P for ever",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@IN", "GOTO porch", "END"});
         g.rooms["porch"] = {"[LORVEX ROOM]", "Porch", "&DESC", "%I key", "Cold.", "%P yard", "%H"};
         g.rooms["yard"] = {"[LORVEX ROOM]", "Yard", "&DESC", "%G key", "%P porch", "%H"};
       },
       "g/rooms/porch.rm:6:1", "error", "endless-move", "the way there: in"},
      {"LOOK reads past the action section to a second &DESC that moves on",
       [](G& g) {
         // Cuts the @WIN block off, so the only win is in the tower, and only the second &DESC
         // behind the action section leads there. If the checker read no further than the first
         // description, it would report no-win and an unused tower; both are listed as not to be
         // shown.
         g.hall.resize(6);
         g.hall.insert(g.hall.end(), {"@WAVE", "SAY Hi.", "END", "&DESC", "%P tower", "%H"});
         g.rooms["tower"] = {"[LORVEX ROOM]", "Tower", "&DESC",    "Top.", "%H",
                             "[ACTION]",      "@WIN",  "SCORE 10", "WIN",  "END"};
       },
       "",
       "",
       "",
       "",
       {},
       {"no-win", "unused-room"},
       "\nlook\n\nwin\n"},
      {"CHKITEM that skips a comment: the GOTO after it always runs",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@DOWN", "CHKITEM 1 key", "# the cellar", "GOTO cellar",
                                      "SAY Never.", "END"});
         g.rooms["cellar"] = {"[LORVEX ROOM]", "Cellar", "&DESC",     "Dark.", "%H",
                              "[ACTION]",      "@UP",    "GOTO hall", "END"};
       },
       "g/rooms/hall.rm:15:1", "warning", "unreachable-statement"},
      {"a room that always moves on by %P after an %I/%G pair needs no [ACTION]",
       [](G& g) {
         g.hall.insert(g.hall.end(), {"@IN", "GOTO porch", "END"});
         g.rooms["porch"] = {"[LORVEX ROOM]", "Porch",   "&DESC", "%I key",
                             "%G key",        "%P hall", "%H"};
       },
       "",
       "",
       "",
       "",
       {},
       {"no-action"}},
      {"a description in pages of 20 rows fits the window page by page",
       [](G& g) {
         // Twenty lines, %S, twenty more and the hall's own text: 41 lines of text, more than the
         // 31 rows that draw a warning in the case above. %S parts them into 20 and 21, and the
         // check must measure each part by itself.
         g.hall.insert(g.hall.begin() + 3, 20, "A line.");
         g.hall.insert(g.hall.begin() + 23, "%S");
         g.hall.insert(g.hall.begin() + 24, 20, "A line.");
       },
       "",
       "",
       "",
       "",
       {},
       {"screen"}},
      {"a text that splits a word at column 80",
       [](G& g) { g.hall[3] = std::string(75, 'a') + " lighthouse"; }, "g/rooms/hall.rm:4:1",
       "warning", "screen", "'ligh|thouse'"},
      {"a room file that nothing names",
       [](G& g) {
         // The game is otherwise unchanged; no GOTO, marker or header field names the room.
         g.rooms["spare"] = {"[LORVEX ROOM]", "Spare", "&DESC", "Spare.", "%H", "[ACTION]"};
       },
       "g/rooms/spare.rm:1:1", "warning", "unused-room"},
      {"room files whose names clash by case",
       [](G& g) { g.raw["rooms/HALL.rm"] = TestGame::Lines(g.hall); }, "g/rooms/hall.rm:1:1",
       "warning", "stray-file"},
      {"a test that always goes the same way",
       [](G& g) {
         g.hall.insert(g.hall.begin() + 4, "%G coin");
         g.hall.insert(g.hall.begin() + 8, "CHKITEM 1 coin");
       },
       "g/rooms/hall.rm:9:1", "warning", "never-shown", "'SCORE 10' always is"},
      {"SCORE with a word", [](G& g) { g.hall.insert(g.hall.begin() + 7, "SCORE ten"); },
       "g/rooms/hall.rm:8:1", "warning", "argument"},
      {"GOTO with two blanks",
       [](G& g) {
         // The identifier is read from column 6, so the second blank belongs to it and ' hall' is
         // not the room hall.
         g.hall.insert(g.hall.end(), {"@BACK", "GOTO  hall", "END"});
       },
       "g/rooms/hall.rm:12:1", "error", "argument", "write GOTO hall"},
      {"%G without a guard", [](G& g) { g.hall.insert(g.hall.begin() + 4, "%G coin"); },
       "g/rooms/hall.rm:5:1", "note", "give-again", "put %I coin on the line before"},
      {"no SAVES folder", [](G& g) { g.saves = false; }, "g/int.vex:1:1", "warning", "no-saves"},
      {"a shipped save that names a missing room",
       [](G& g) {
         g.raw["SAVES/OLD.sav"] = " 5\r\ncellar\r\n";
         g.raw["SAVES/OLD.inv"] = "";
       },
       "g/SAVES/OLD.sav:2:1", "warning", "no-saves"},
      {"a comma inside a comment", [](G& g) { g.hall.insert(g.hall.begin() + 3, "# a note, two"); },
       "g/rooms/hall.rm:4:9", "warning", "comma-split", "keep commas out of comments"},
      {"a named room that no play reaches",
       [](G& g) {
         // The vault is named by a GOTO, so it is not a file that nothing names. The gem it
         // depends on is never given, so no play gets there, and the message gives that as the
         // reason.
         g.hall.insert(g.hall.end(), {"@SECRET", "CHKITEM 1 gem", "GOTO vault", "END"});
         g.rooms["vault"] = {"[LORVEX ROOM]", "Vault", "&DESC", "Gold.", "%H", "[ACTION]"};
       },
       "g/rooms/vault.rm:1:1", "warning", "unused-room", "no play from the first room"},
      {"a block name beyond ASCII",
       [](G& g) {
         // The name holds one byte, 0x90, and not a UTF-8 sequence.
         g.hall.insert(g.hall.end(), {"@CAF\x90", "SAY Coffee.", "END"});
       },
       "g/rooms/hall.rm:11:1", "warning", "action-8bit"},
      {"an identifier too long for 8.3 names, asked for",
       [](G& g) {
         // "storeroom" has nine characters, one more than the eight of an 8.3 name. The check
         // reports only when -Wdos-names asks for it, so the case carries the option.
         g.hall.insert(g.hall.end(), {"@IN", "GOTO storeroom", "END"});
         g.rooms["storeroom"] = {"[LORVEX ROOM]", "Store", "&DESC",     "Boxes.", "%H",
                                 "[ACTION]",      "@OUT",  "GOTO hall", "END"};
       },
       "g/rooms/hall.rm:12:1",
       "warning",
       "dos-names",
       "",
       {"-Wdos-names"}},
  };
}

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

// Builds the game, applies the change, writes it and runs the checker once, or twice when a
// walkthrough is expected. The absent checks, the walkthrough and the exit status are tested for
// every row; the place, severity and extra text only for rows that name a place.
TEST_P(CheckTable, ReportsTheMistakeAtItsPlace) {
  const CheckCase& c = GetParam();
  ScratchFolder scratch;
  TestGame game;
  c.change(game);
  game.Write(scratch.path() / c.folder);
  std::vector<std::string> arguments = c.options;
  arguments.push_back(c.folder);
  const CheckRun run = Check(arguments);
  for (const std::string& name : c.notShown) {
    EXPECT_EQ(run.out.find("[" + name + "]"), std::string::npos) << c.title << "\n" << run.out;
  }
  if (!c.walkthrough.empty()) {
    // Puts the option before the others and runs the checker again on the same folder. The
    // expected commands are looked for as a part of the output, which begins with the folder's
    // name.
    arguments.insert(arguments.begin(), "--walkthrough");
    EXPECT_NE(Check(arguments).out.find(c.walkthrough), std::string::npos) << c.title;
  }
  // Holds for every row: status 1 exactly when an error is shown, while warnings and notes leave
  // it at 0. A row that ran into an exploration limit would not fit here, since that ends with a
  // status of its own.
  EXPECT_EQ(run.status, run.out.find(": error: ") != std::string::npos ? 1 : 0);
  if (c.where.empty()) return;  // a false alarm that is gone
  const std::string line = LineAt(run.out, c.where, c.name);
  // ASSERT, so that a missing diagnostic ends the test with the full report instead of going on to
  // test the severity of an empty line.
  ASSERT_FALSE(line.empty()) << c.title << ": no " << c.name << " at " << c.where << "\n"
                             << run.out;
  EXPECT_NE(line.find(": " + c.severity + ": "), std::string::npos) << line;
  EXPECT_NE(run.out.find(c.alsoShown), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Checks, CheckTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ. The index makes them differ where several rows share a check:
                           // the row at index 4 becomes comma_split_4. A row inserted in the
                           // middle renumbers the ones after it.
                           std::string name = info.param.name + "_" + std::to_string(info.index);
                           for (char& c : name) {
                             // The cast keeps a negative char out of isalnum, for which that is
                             // undefined.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// The ground the table stands on: without this exact summary a diagnostic in a case could come
// from the game itself and not from the change. The three files are int.vex, hall.rm and act.vex.
// The one state is the player in the hall with nothing, since the only block wins at once.
TEST(Check, TheTestGameIsClean) {
  ScratchFolder scratch;
  TestGame().Write(scratch.path() / "g");
  const CheckRun run = Check({"g"});
  EXPECT_EQ(run.out, "0 errors, 0 warnings; 3 files read, 1 state explored\n");
  EXPECT_EQ(run.status, 0);
}

// Walks the checker's own list, so a new check fails here until the manual page names it. A page
// that cannot be read counts as empty text and fails for every check.
TEST(Check, EveryCheckIsListedInTheManualPage) {
  const std::string manual =
      ReadFile(std::filesystem::path(LORVEX_SOURCE_DIR) / "man/lorvex-check.1").value_or("");
  for (const check::CheckInfo& info : check::AllChecks()) {
    EXPECT_NE(manual.find(std::string(info.name)), std::string::npos) << info.name;
  }
}

TEST(Check, OptionsAndExitStatus) {
  ScratchFolder scratch;
  TestGame game;
  game.hall[3] = "A hall, bare.";  // one warning
  game.Write(scratch.path() / "g");
  EXPECT_EQ(Check({"g"}).status, 0);
  // -Werror turns the one warning into an error, both in the printed severity and in the status,
  // which goes from 0 to 1.
  const CheckRun strict = Check({"-Werror", "g"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.out.find(": error: "), std::string::npos);
  const CheckRun quiet = Check({"-Wno-comma-split", "g"});
  EXPECT_EQ(quiet.out.find("comma-split"), std::string::npos);
  // Status 2 stands for a call that cannot be carried out: an unknown check or option, a folder
  // that is not there, no folder at all, or a limit that is not a number.
  EXPECT_EQ(Check({"-Wno-such-check", "g"}).status, 2);
  EXPECT_EQ(Check({"--bogus", "g"}).status, 2);
  EXPECT_EQ(Check({"missing-folder"}).status, 2);
  EXPECT_EQ(Check({}).status, 2);
  EXPECT_EQ(Check({"--max-states", "x", "g"}).status, 2);
}

TEST(Check, AtTheStateLimitOnlyWhatHoldsForEveryItemIsReported) {
  ScratchFolder scratch;
  TestGame game;
  // Four items taken in any order make 16 states; the limit stops the exploration early.
  for (const char* item : {"a", "b", "c", "d"}) {
    // The command is written in capitals, since a lower-case block name cannot be typed, while the
    // item keeps its small letter. Each item is held or not, which gives 2 x 2 x 2 x 2 = 16 states
    // in the one room.
    game.hall.insert(game.hall.end(), {std::string("@TAKE ") + char(item[0] - 'a' + 'A'),
                                       std::string("ITEM ") + item, "Taken.", "Had it.", "END"});
  }
  game.Write(scratch.path() / "g");
  const CheckRun limited = Check({"--max-states", "3", "g"});
  EXPECT_NE(limited.out.find("3 states explored (stopped at a limit"), std::string::npos)
      << limited.out;
  // The stop is told twice: in the summary at the end and in a message that names the option to
  // raise.
  EXPECT_NE(limited.out.find("stopped at the --max-states limit after 3 states"), std::string::npos)
      << limited.out;
  EXPECT_EQ(limited.status, check::kExitLimit) << limited.out;
  // Without the limit all 16 states are found, so the early stop came from the option and not from
  // the size of the game.
  EXPECT_NE(Check({"g"}).out.find("16 states explored\n"), std::string::npos);
  // A WIN that no item can open is still proved out of reach.
  game.hall[7] = "CHKITEM 1 never";
  game.Write(scratch.path() / "g");
  // No statement gives the item 'never', and that can be seen without visiting all states. So
  // no-win may still be reported after 3 of them.
  const CheckRun unwinnable = Check({"--max-states", "3", "g"});
  EXPECT_NE(unwinnable.out.find("[no-win]"), std::string::npos) << unwinnable.out;
}

// The memory budget gives up the graph first, then the search; either way the run ends with its
// own status and says what still holds, and never runs out of memory.
TEST(Check, AtTheMemoryLimitTheGraphGoesFirstThenTheSearch) {
  ScratchFolder scratch;
  TestGame game;
  // Rewrites the game with the given number of items that can be taken and dropped again. Each is
  // held or not and both changes are always possible, so n items give 2 to the power n states with
  // n commands leading out of each.
  auto items = [&](int count) {
    // Back to the ten lines of the clean hall; otherwise the blocks of the call before would stay
    // and the number of items would add up.
    game.hall.resize(10);
    for (int i = 0; i < count; ++i) {
      const std::string item = "thing" + std::to_string(i);
      game.hall.insert(game.hall.end(),
                       {"@TAKE T" + std::to_string(i), "ITEM " + item, "Taken.", "Had it.", "END",
                        "@DROP T" + std::to_string(i), "RMITEM " + item, "Dropped.", "END"});
    }
    game.Write(scratch.path() / "g");
  };
  items(13);  // 8192 states, each with 13 ways on: the graph does not fit in 1 MiB
  const CheckRun graphless = Check({"--max-memory", "1", "g"});
  // The search itself finished: 2 to the power 13 is 8192. The message has to say that only the
  // graph was given up, because that decides which results still hold.
  EXPECT_NE(graphless.out.find("all 8192 states were explored, but their graph did not fit"),
            std::string::npos)
      << graphless.out;
  EXPECT_EQ(graphless.status, check::kExitLimit);
  items(17);  // 131072 states do not fit either
  const CheckRun stopped = Check({"--max-memory=1", "g"});
  EXPECT_NE(stopped.out.find("stopped at the --max-memory limit after"), std::string::npos)
      << stopped.out;
  EXPECT_EQ(stopped.status, check::kExitLimit);
  // A budget of nothing is a wrong call, not a limit that was reached, so it ends with the usage
  // status.
  EXPECT_EQ(Check({"--max-memory", "0", "g"}).status, check::kExitUsage);
  // One more than the 64 items a state can hold. The run must say that it did not explore and use
  // the limit status, not pass as a finished check.
  items(65);  // more items than a state holds: not explored, and said so
  const CheckRun unexplored = Check({"g"});
  EXPECT_NE(unexplored.out.find("more than 64 items are both given and tested"), std::string::npos)
      << unexplored.out;
  EXPECT_EQ(unexplored.status, check::kExitLimit);
}

// The fields are written out, not built from the language's table, with "_" where a blank
// would stand: a column changed in the table makes the checker read another argument, as it
// does the player, and the case fails.
TEST(Check, TheCheckerTakesEachArgumentFromItsColumn) {
  struct Case {
    const char* name;
    std::function<void(TestGame&)> change;
    std::string walkthrough;  // the commands of the shortest win, one a line
  };
  // Each game can be won only if the argument is read from its proper column. A reader that was
  // one column off would see another room or item, and the win, its points or the shortest way to
  // it would change.
  const Case cases[] = {
      {"GOTO from 6",
       [](TestGame& g) {
         // Takes the hall's own @WIN away, leaving GOTO_tower as the only way to a win. "GOTO_"
         // fills columns 1 to 5, so the identifier starts at 6.
         g.hall.resize(6);
         g.hall.insert(g.hall.end(), {"@GO", "GOTO_tower", "END"});
         g.rooms["tower"] = {"[LORVEX ROOM]", "Tower", "&DESC",    "Top.", "%H",
                             "[ACTION]",      "@WIN",  "SCORE 10", "WIN",  "END"};
       },
       "go\nwin\n"},
      {"ITEM from 6, CHKITEM's condition at 9 and its item from 11",
       [](TestGame& g) {
         g.hall.resize(6);
         // "CHKITEM_" fills columns 1 to 8, the condition 1 is column 9, the underscore column 10
         // and the item starts at 11. The first win only moves to the tower, so the shortest play
         // is take, win, win.
         g.hall.insert(g.hall.end(), {"@WIN", "CHKITEM_1_key", "GOTO tower", "END", "@TAKE",
                                      "ITEM_key", "Taken.", "Had it.", "END"});
         g.rooms["tower"] = {"[LORVEX ROOM]", "Tower", "&DESC",    "Top.", "%H",
                             "[ACTION]",      "@WIN",  "SCORE 10", "WIN",  "END"};
       },
       "take\nwin\nwin\n"},
      {"RMITEM from 8",
       [](TestGame& g) {
         g.hall.insert(g.hall.begin() + 3, {"%I key", "%G key"});
         // Placed right after @WIN, which the two marker lines have moved to index 8. While the
         // key is held the test holds and END stops the block. Only after DROP does the skip pass
         // over END and reach SCORE and WIN, so a misread RMITEM would leave the game without a
         // win.
         g.hall.insert(g.hall.begin() + 9, {"CHKITEM_1_key", "END"});
         g.hall.insert(g.hall.end(), {"@DROP", "RMITEM_key", "Dropped.", "END"});
       },
       "drop\nwin\n"},
      {"SCORE from 7", [](TestGame& g) { g.hall[7] = "SCORE_10"; }, "win\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    TestGame game;
    c.change(game);
    game.Write(scratch.path() / "g");
    const CheckRun run = Check({"g"});
    EXPECT_EQ(run.out.find("[no-win]"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("[score]"), std::string::npos) << run.out;  // all 10 points reached
    const CheckRun walkthrough = Check({"--walkthrough", "g"});
    std::string commands;
    std::istringstream lines(walkthrough.out);
    std::getline(lines, commands);  // the folder
    // The string served as a place to read the first line into; emptied, it collects the commands.
    commands.clear();
    for (std::string line; std::getline(lines, line);) {
      // Empty lines and a lone n are input for the program's other prompts, not game commands, so
      // they are left out of the comparison.
      if (!line.empty() && line != "n") commands += line + "\n";
    }
    EXPECT_EQ(commands, c.walkthrough) << walkthrough.out;
  }
}

// "0" at the game prompt ends the program: no walkthrough can start such a game.
TEST(Check, AGameFolderNamedZeroGetsNoWalkthrough) {
  ScratchFolder scratch;
  TestGame().Write(scratch.path() / "0");
  const CheckRun run = Check({"0"});
  // LineAt gives an empty line when there is no such diagnostic, and the search for the severity
  // then fails as well, so this covers both the place and the severity.
  EXPECT_NE(LineAt(run.out, "0/int.vex:3:1", "walkthrough").find(": error: "), std::string::npos)
      << run.out;
  const CheckRun walkthrough = Check({"--walkthrough", "0"});
  // Nothing at all may be printed: a script that pipes the output into the player must not receive
  // half a walkthrough.
  EXPECT_EQ(walkthrough.out, "");
  EXPECT_EQ(walkthrough.status, check::kExitErrors);
}

TEST(Check, AGameFolderNameTooLongForShortNamesOnlyWhenAskedFor) {
  ScratchFolder scratch;
  TestGame().Write(scratch.path() / "lighthouses");
  // The name has eleven characters and so is too long for 8.3, but the check stays silent until
  // -Wdos-names turns it on.
  EXPECT_EQ(Check({"lighthouses"}).out.find("[dos-names]"), std::string::npos);
  const CheckRun run = Check({"-Wdos-names", "lighthouses"});
  EXPECT_NE(run.out.find("lighthouses/int.vex:3:1: warning: the game folder's name"),
            std::string::npos)
      << run.out;
}

TEST(Check, ColourOnlyOnATerminal) {
  ScratchFolder scratch;
  TestGame game;
  game.hall[3] = "A hall, bare.";
  game.Write(scratch.path() / "g");
  std::ostringstream plain, coloured, err;
  // The two runs differ only in the last argument, which says whether the output is a terminal.
  // The checker takes the caller's word for it, so colour can be tested with string streams.
  check::RunChecker({"g"}, plain, err, false);
  check::RunChecker({"g"}, coloured, err, true);
  EXPECT_EQ(plain.str().find('\033'), std::string::npos);
  EXPECT_NE(coloured.str().find("\033[1;35mwarning:"), std::string::npos) << coloured.str();
}

// Well-formed games of random shape: rooms in a ring, blocks of the usual statements with their
// texts and END, item tests on items that are given. None of them may get an error.
TEST(Check, WellFormedGamesOfRandomShapeGetNoError) {
  // A fixed seed makes the same thirty games on every run, so a failure can be repeated by its
  // round number.
  unsigned seed = 12345;
  auto next = [&](unsigned below) {
    seed = seed * 1103515245u + 12345u;
    // Drops the low 16 bits, which repeat after short periods in a generator of this kind. The
    // argument must not be 0, as it is the divisor. The multiplication before it wraps, which is
    // defined for unsigned numbers.
    return (seed >> 16) % below;
  };
  for (int round = 0; round < 30; ++round) {
    ScratchFolder scratch;
    TestGame game;
    const unsigned rooms = 1 + next(5);
    game.hall.clear();
    for (unsigned r = 0; r < rooms; ++r) {
      // The first room has to be called hall, because that is the room the header names.
      const std::string id = r == 0 ? "hall" : "r" + std::to_string(r);
      // Closes the ring: with three rooms hall leads to r1, r1 to r2 and r2 back to hall. With one
      // room it leads to itself.
      const std::string nextRoom = r + 1 == rooms ? "hall" : "r" + std::to_string(r + 1);
      std::vector<std::string> lines = {"[LORVEX ROOM]", "Room " + std::to_string(r), "&DESC"};
      if (next(2)) lines.insert(lines.end(), {"%I coin" + std::to_string(r), "A coin glints."});
      // The text holds a comma and is therefore quoted as a whole; bare, it would be cut and draw
      // a comma-split warning.
      lines.insert(lines.end(), {"\"A room, plain and quiet.\"", "%H", "[ACTION]", "@ON",
                                 "GOTO " + nextRoom, "END"});
      // Each room has its own coin. @TAKE COIN gives it in the same room where @SPEND and @PEEK
      // use it, so a test never names an item that cannot be had.
      const std::string coin = "coin" + std::to_string(r);
      lines.insert(lines.end(), {"@TAKE COIN", "ITEM " + coin, "Taken.", "You have it.", "END"});
      if (next(2)) lines.insert(lines.end(), {"@SPEND", "RMITEM " + coin, "Spent.", "END"});
      if (next(2)) lines.insert(lines.end(), {"@PEEK", "CHKITEM 1 " + coin, "SAY Shiny.", "END"});
      // Only the last room wins. The ring leads through every room, so the win can be reached from
      // each of them, and its SCORE matches the header's maximum of 10.
      if (r == rooms - 1) lines.insert(lines.end(), {"@WIN", "SCORE 10", "WIN", "END"});
      if (r == 0) {
        game.hall = lines;
      } else {
        game.rooms[id] = lines;
      }
    }
    game.Write(scratch.path() / "g");
    const CheckRun run = Check({"g"});
    // Warnings are allowed, as a random game may well deserve some. Only an error would be a false
    // alarm on a well-formed game.
    EXPECT_EQ(run.out.find(": error: "), std::string::npos) << "round " << round << "\n" << run.out;
    EXPECT_EQ(run.status, 0);
  }
}

TEST(Check, JsonHasOneObjectPerDiagnostic) {
  ScratchFolder scratch;
  TestGame game;
  game.hall[3] = "A hall, bare.";
  game.Write(scratch.path() / "g");
  const CheckRun run = Check({"--format=json", "g"});
  // Column 7 is the comma: A, a blank, four letters of hall, then the comma. The order of the
  // members is part of what is tested, since the text is compared as it stands.
  EXPECT_NE(run.out.find("{\"file\":\"g/rooms/hall.rm\",\"line\":4,\"column\":7,\"severity\":"
                         "\"warning\",\"name\":\"comma-split\",\"message\":"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"notes\":[]"), std::string::npos);
  EXPECT_NE(run.out.find("{\"summary\":true,\"errors\":0,\"warnings\":1"), std::string::npos);
}

TEST(Check, OneLineEndReportPerFileWithItsCount) {
  ScratchFolder scratch;
  TestGame game;
  // Five line ends, all LF alone. The message has to give that number while the check itself
  // reports once.
  game.raw["rooms/hall.rm"] = "[LORVEX ROOM]\nHall\n&DESC\nA hall.\n%H\n";
  game.Write(scratch.path() / "g");
  const CheckRun run = Check({"-Wno-description", "g"});
  EXPECT_NE(run.out.find("5 lines end in LF alone"), std::string::npos) << run.out;
  size_t reports = 0;
  for (size_t at = run.out.find("[lf-line-end]"); at != std::string::npos;
       at = run.out.find("[lf-line-end]", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 1u);
}

TEST(Check, AFifoALinkOutAndAFileNameWithControlBytesAreReportedSafely) {
  ScratchFolder scratch;
  TestGame game;
  game.hall.insert(game.hall.end(), {"@A", "GOTO pipe", "END", "@B", "GOTO away", "END"});
  game.Write(scratch.path() / "g");
  // Opening a FIFO for reading waits until something writes to it. A checker that tried to read
  // this one would hang the test, so it has to look at the kind of file first.
  ASSERT_EQ(mkfifo((scratch.path() / "g/rooms/pipe.rm").c_str(), 0600), 0);
  WriteFile(scratch.path() / "outside.rm", "[LORVEX ROOM]\r\n");
  // The target exists and looks like a room, so the report can only come from the link itself.
  std::filesystem::create_symlink(scratch.path() / "outside.rm",
                                  scratch.path() / "g/rooms/away.rm");
  // The name holds ESC followed by [2J, which clears the screen of a terminal that receives it.
  // The report shows a question mark in place of ESC.
  WriteFile(scratch.path() / "g/rooms/\x1b[2J.rm", TestGame::Lines(game.hall));
  const CheckRun run = Check({"g"});
  EXPECT_NE(run.out.find("g/rooms/pipe.rm:1:1: error: is not a plain file"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("g/rooms/away.rm:1:1: error: is a link"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("g/rooms/?[2J.rm:1:1: warning:"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "a file name reached the terminal raw";
  EXPECT_EQ(run.status, 1);
}

TEST(Check, MapIsAcceptedByGraphviz) {
  ScratchFolder scratch;
  TestGame game;
  // The block name holds quotation marks, which must be escaped in the label. The cellar does not
  // exist, and the map still draws it, in red.
  game.hall.insert(game.hall.end(), {"@GO \"QUOTED\"", "GOTO cellar", "END"});
  game.Write(scratch.path() / "g");
  const CheckRun run = Check({"--map", "g"});
  EXPECT_NE(run.out.find("\"hall\" -> \"cellar\" [label=\"GO \\\"QUOTED\\\"\"]"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"cellar\" [label=\"cellar\", color=red"), std::string::npos);
  WriteFile(scratch.path() / "map.dot", run.out);
  // Needs dot on the PATH. The drawing is thrown away; only the status counts, which is 0 when the
  // text could be parsed.
  EXPECT_EQ(std::system(
                ("dot -Tsvg '" + (scratch.path() / "map.dot").string() + "' > /dev/null").c_str()),
            0);
}

// Runs the real checker program; gives its standard output.
std::string RunProgram(const std::string& command, int& status) {
  // An absolute path, because a command may begin with cd, and a relative name after > would then
  // land in the other folder. The file is written anew by each call.
  const std::string output = (std::filesystem::current_path() / "out.txt").string();
  // The raw value from system(): 0 means success, but any other value is not directly the exit
  // status. Standard error is dropped, so a failing program shows only in the status or in missing
  // output.
  status = std::system((command + " > '" + output + "' 2>/dev/null").c_str());
  return ReadFile(output).value_or("");
}

TEST(Check, TheBundledGameIsCleanAndItsWalkthroughWins) {
  ScratchFolder scratch;
  const std::filesystem::path source(LORVEX_SOURCE_DIR);
  // Works on a copy, so that nothing the programs write ends up in the source folder.
  std::filesystem::copy(source / "games", scratch.path() / "games",
                        std::filesystem::copy_options::recursive);
  int status = -1;
  const std::string report =
      RunProgram(std::string("'") + LORVEX_CHECK_BINARY + "' games/lighthouse", status);
  EXPECT_NE(report.find("0 errors, 0 warnings;"), std::string::npos) << report;
  EXPECT_EQ(status, 0);
  const std::string walkthrough = RunProgram(
      std::string("'") + LORVEX_CHECK_BINARY + "' --walkthrough games/lighthouse", status);
  EXPECT_EQ(status, 0);
  // The walkthrough is the complete input for the player, and its first line answers the prompt
  // that asks for the game.
  EXPECT_EQ(walkthrough.rfind("lighthouse\n", 0), 0u) << walkthrough;
  // The checked-in transcript test plays this very walkthrough.
  EXPECT_EQ(walkthrough,
            ReadFile(source / "tests/walkthrough/lighthouse-walkthrough.in").value_or(""));
  // Lies in the games folder because the player is started there, where it finds the game by the
  // name lighthouse.
  WriteFile(scratch.path() / "games/walk.in", walkthrough);
  const std::string played =
      RunProgram(std::string("cd games && '") + LORVEX_BINARY + "' < walk.in", status);
  EXPECT_NE(played.find("You have won the game."), std::string::npos) << played;
}

// ---- One mistake, one report ---------------------------------------------------------------

// The diagnostics of a text run: the lines that carry a check's name.
std::vector<std::string> DiagnosticLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // Only these two severities count: notes, fix-its and the summary are left out, so the number
    // of lines is the number of errors and warnings.
    if (line.find(": error: ") != std::string::npos ||
        line.find(": warning: ") != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The copy does not write over existing files but throws, so the target folder has to be removed
// before it is copied to again.
void CopyBundledGame(const std::filesystem::path& to) {
  std::filesystem::copy(std::filesystem::path(LORVEX_SOURCE_DIR) / "games/lighthouse", to,
                        std::filesystem::copy_options::recursive);
}

// Every file of a game folder by its path below it.
std::map<std::string, std::string> FilesOf(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Folders are passed over, so comparing two results says nothing about an empty folder that
    // only one side has.
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), folder).string()] =
          ReadFile(entry.path()).value_or("");
    }
  }
  return files;
}

// Changes every file of a game folder (its .keep files left alone).
void ChangeEveryFile(const std::filesystem::path& folder,
                     const std::function<std::string(std::string)>& change) {
  // FilesOf has read all files before the first one is written, so the folder is not changed while
  // it is being walked.
  for (const auto& [path, bytes] : FilesOf(folder)) {
    if (path.find(".keep") == std::string::npos) WriteFile(folder / path, change(bytes));
  }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the text just put in, so a replacement that contains the searched
  // text is not replaced again. The searched text must not be empty. Matches that share
  // characters, as two END lines in a row share a line end, are not both found.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(Check, AGameSavedWithLfLineEndsGetsOneReportPerFileAndNothingElse) {
  ScratchFolder scratch;
  CopyBundledGame("lf");
  ChangeEveryFile("lf", [](std::string bytes) { return Replaced(bytes, "\r\n", "\n"); });
  const CheckRun run = Check({"lf"});
  const std::vector<std::string> lines = DiagnosticLines(run.out);
  // One report for each of the ten files read, and none from other checks, although the LF line
  // ends join the fields as the player sees them.
  EXPECT_EQ(lines.size(), 10u) << run.out;
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("[lf-line-end]"), std::string::npos) << line;
  }
  // The fix-it says how to convert, and none misleads.
  EXPECT_NE(run.out.find("fix: convert the line ends with lorvex-check --fix lf (or unix2dos "
                         "lf/rooms/hall.rm)"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("write @"), std::string::npos);
  EXPECT_EQ(run.out.find("quote the whole line"), std::string::npos);
  // The same number of states as the untouched game has, so the checker goes on exploring with the
  // fields as they were meant.
  EXPECT_NE(run.out.find("172 states explored"), std::string::npos) << run.out;
  EXPECT_EQ(run.status, 1);
  // The player reads the files as they are: no walkthrough is written for them.
  const CheckRun walk = Check({"--walkthrough", "lf"});
  EXPECT_EQ(walk.out, "");
  EXPECT_NE(walk.err.find("lorvex-check: lf: no walkthrough while files have LF line ends"),
            std::string::npos)
      << walk.err;
  EXPECT_EQ(walk.status, 1);
}

TEST(Check, AFolderNameTheRulesRefuseIsReportedOnceAtTheFolder) {
  ScratchFolder scratch;
  TestGame().Write(scratch.path() / "my+game");
  const CheckRun run = Check({"my+game"});
  const std::vector<std::string> lines = DiagnosticLines(run.out);
  // ASSERT, because the next line reads the first element. The place is the folder alone, without
  // a file, line or column.
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(lines[0].rfind("my+game: error: the folder's name 'my+game' breaks", 0), 0u)
      << lines[0];
  EXPECT_EQ(run.status, 1);
}

TEST(Check, ChkitemWithTwoBlanksIsNotAlsoReportedAsNeverGiven) {
  ScratchFolder scratch;
  TestGame game;
  // The item is given correctly, but the test looks for ' crowbar' with a blank in front. That
  // name is in fact never given, yet the form of the statement explains it, so one report has to
  // be enough.
  game.hall.insert(game.hall.end(), {"@TAKE BAR", "ITEM crowbar", "Taken.", "Got it.", "END",
                                     "@PRY", "CHKITEM 1  crowbar", "SAY Open.", "END"});
  game.Write(scratch.path() / "g");
  const CheckRun run = Check({"g"});
  EXPECT_NE(run.out.find("[chkitem-form]"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("[never-given]"), std::string::npos) << run.out;
}

TEST(Check, ALongTitleIsReportedOnlyWhenTheScoreItCanShowCoversIt) {
  ScratchFolder scratch;
  TestGame game;
  game.hall[1] = std::string(70, 'T');  // to column 71; " 10/10" starts at column 73
  game.Write(scratch.path() / "g");
  EXPECT_EQ(Check({"g"}).out.find("[screen]"), std::string::npos);
  // Points scored again and again: the score can grow to the widest number.
  game.hall.insert(game.hall.end(), {"@PRAY", "SCORE 1", "SAY Amen.", "END"});
  game.Write(scratch.path() / "g");
  const CheckRun pumped = Check({"g"});
  // The score part now starts at column 69, while the 70 characters of the title still reach
  // column 71, so the two overlap. Before the repeatable SCORE it started at 73 and left the title
  // free.
  EXPECT_NE(pumped.out.find("g/rooms/hall.rm:2:1: warning: the title is 70 characters long: the "
                            "score part of the status line, from column 69 with the widest score"),
            std::string::npos)
      << pumped.out;
}

// ---- Output for tools -----------------------------------------------------------------------

TEST(Check, VersionAndHelpGoToStandardOutput) {
  const CheckRun version = Check({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("lorvex-check ", 0), 0u) << version.out;
  EXPECT_EQ(version.err, "");
  const CheckRun help = Check({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--format=text|json|sarif"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--fix --dry-run"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  // In the JSON form they are records like every other line.
  const CheckRun jsonVersion = Check({"--format=json", "--version"});
  // The record stands first in the output, so a reader of JSON lines needs no exception for
  // --version or --help, whichever side of --format they stand on.
  EXPECT_EQ(jsonVersion.out.rfind("{\"kind\":\"version\",\"version\":\"", 0), 0u)
      << jsonVersion.out;
  EXPECT_EQ(Check({"--help", "--format=json"}).out.rfind("{\"kind\":\"help\",\"text\":", 0), 0u);
}

// Reads an output back with the tests' reader of the machine-readable forms; "" when it holds.
std::string OutputShapeProblem(const std::string& mode, const std::string& output,
                               const std::string& argument = "") {
  const std::filesystem::path saved = std::filesystem::current_path() / ("output." + mode);
  WriteFile(saved, output);
  const std::filesystem::path verdict = std::filesystem::current_path() / "verdict.txt";
  // The argument is put into the shell command as it is, so a caller with a path has to add the
  // quotation marks. The source folder joins the text at compile time and must be a string
  // literal.
  const std::string command = "python3 '" LORVEX_SOURCE_DIR "/tests/check_output_shape.py' " +
                              mode + " '" + saved.string() + "' " + argument + " > '" +
                              verdict.string() + "'";
  const int status = std::system(command.c_str());
  // An empty result means that the shape holds. Otherwise the reader's own words come back and
  // appear in the failed comparison with the empty string.
  return status == 0 ? "" : ReadFile(verdict).value_or("no verdict");
}

TEST(Check, EveryLineOfTheJsonFormIsJsonAndFileNamesKeepEveryByte) {
  ScratchFolder scratch;
  TestGame game;
  // Room files that nothing names, one with a byte that is not UTF-8, one with ESC.
  game.raw["rooms/caf\xE9.rm"] = TestGame::Lines(game.hall);
  game.raw["rooms/\x1b[1m.rm"] = TestGame::Lines(game.hall);
  game.Write(scratch.path() / "g");
  const CheckRun run = Check({"--format=json", "g"});
  EXPECT_EQ(OutputShapeProblem("json", run.out, "672f726f6f6d732f636166e92e726d"), "");
  EXPECT_EQ(OutputShapeProblem("json", run.out, "672f726f6f6d732f1b5b316d2e726d"), "");
  // JSON writes control characters as escapes, so not even the file name with ESC may bring the
  // byte itself into the output.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  // A usage problem and a walkthrough not found are records too.
  const CheckRun usage = Check({"--format=json", "--bogus", "g"});
  EXPECT_EQ(usage.status, 2);
  // Compared whole, so the record stands alone: once the call is wrong, no diagnostics follow.
  // --format comes before the bad option here and the report already has its form.
  EXPECT_EQ(usage.out,
            "{\"kind\":\"usage\",\"severity\":\"error\",\"message\":\"unknown option "
            "'--bogus'\",\"exit_status\":2}\n");
  game.hall.resize(6);  // no WIN
  game.Write(scratch.path() / "g");
  const CheckRun walk = Check({"--format=json", "--walkthrough", "g"});
  EXPECT_EQ(walk.status, 1);
  EXPECT_NE(walk.err.find("{\"kind\":\"no-walkthrough\""), std::string::npos) << walk.err;
  EXPECT_EQ(OutputShapeProblem("json", walk.err), "");
  // And what --fix did.
  game.raw["rooms/caf\xE9.rm"] = "[LORVEX ROOM]\nSpare\n&DESC\nSpare.\n%H\n[ACTION]\n";
  game.Write(scratch.path() / "g");
  const CheckRun fixed = Check({"--format=json", "--fix", "g"});
  // The byte 0xE9 is no UTF-8 by itself and is written as the lone surrogate 0xDC00 + 0xE9 =
  // 0xDCE9, from which a reader can get the exact byte back.
  EXPECT_NE(fixed.out.find("{\"kind\":\"fixed\",\"severity\":\"note\",\"file\":\"g/rooms/"
                           "caf\\udce9.rm\",\"message\":\"fixed 1 diagnostic (lf-line-end)\"}"),
            std::string::npos)
      << fixed.out;
  EXPECT_EQ(OutputShapeProblem("json", fixed.out), "");
}

TEST(Check, SarifHasTheRequiredShapeAndItsFixesAreThoseOfFix) {
  ScratchFolder scratch;
  TestGame game;
  // Two checks meet on one line: the UTF-8 letter takes columns 6 and 7 and the comma stands at
  // column 8. Its offset in the file is 15 + 6 + 7 bytes for the three lines before it plus the 7
  // before it on the line, 35 in all.
  game.hall[3] = "A caf\xC3\xA9, bare.";
  game.hall.insert(game.hall.end(), {"@open door", "SAY Creak.", "end"});
  game.raw["rooms/unused.rm"] = "[LORVEX ROOM]\nSpare\n&DESC\nSpare.\n%H\n[ACTION]\n";
  game.Write(scratch.path() / "g");
  const CheckRun run = Check({"--format=sarif", "g"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\"ruleId\":\"comma-split\""), std::string::npos);
  // Columns count the bytes of the line, each one character of the code page.
  EXPECT_NE(run.out.find("\"region\":{\"startLine\":4,\"startColumn\":8,\"byteOffset\":35}"),
            std::string::npos);
  EXPECT_NE(run.out.find("\"fixes\":[{"), std::string::npos);
  // Every result's fix applied as an editor would gives the files --fix writes.
  std::filesystem::copy("g", "fixed", std::filesystem::copy_options::recursive);
  // Applies the fixes from the log to the files of g. The copy named fixed is therefore taken
  // before this call, so that --fix below starts from the same bytes. ASSERT, since a comparison
  // of the folders says nothing when the log could not be read.
  ASSERT_EQ(OutputShapeProblem("sarif", run.out, "'" + scratch.path().string() + "'"), "");
  EXPECT_EQ(Check({"--fix", "fixed"}).status, 0);
  EXPECT_EQ(FilesOf("g"), FilesOf("fixed"));
  EXPECT_EQ(DiagnosticLines(Check({"g"}).out).size(), 1u) << "the unused room is left";
  // A usage problem is a log of its own, whose run failed.
  const CheckRun usage = Check({"--format=sarif", "--max-states", "x", "g"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(OutputShapeProblem("sarif", usage.out), "");
  EXPECT_NE(usage.out.find("\"executionSuccessful\":false,\"exitCode\":2"), std::string::npos);
}

// ---- --fix ----------------------------------------------------------------------------------

// The bundled game as it might have been saved: each way changes every file that it can.
struct SavedAs {
  // A way of damaging the bundled game that --fix must be able to undo exactly. The change gets
  // the bytes of one whole file and returns the new ones.
  std::string name;
  std::function<std::string(std::string)> change;
  bool beyondAscii = false;  // on the game with every code-page letter beyond ASCII put in
};

// The bundled game with two lines in the cellar that hold every byte from 0x80 to 0xFF.
void PutInEveryLetterBeyondAscii(const std::filesystem::path& game) {
  std::string low, high;
  // Counts in int, since a byte-sized counter could never pass 0xFF and the second loop would not
  // end. The two halves have 64 characters each, so neither line reaches column 80, where a word
  // would be split and draw a warning.
  for (int byte = 0x80; byte < 0xC0; ++byte) low += char(byte);
  for (int byte = 0xC0; byte <= 0xFF; ++byte) high += char(byte);
  const std::filesystem::path cellar = game / "rooms/cellar.rm";
  WriteFile(cellar, Replaced(ReadFile(cellar).value_or(""), "&DESC\r\n",
                             "&DESC\r\n" + low + "\r\n" + high + "\r\n"));
}

std::vector<SavedAs> WaysOfSaving() {
  const auto lfLineEnds = [](std::string bytes) { return Replaced(bytes, "\r\n", "\n"); };
  // An editor's UTF-8 with a signature: the letters beyond ASCII as their UTF-8.
  const auto utf8 = [](std::string bytes) {
    std::string out = "\xEF\xBB\xBF";
    for (const char c : bytes) {
      // ASCII bytes stay as they are and each other byte is converted alone, which works because a
      // code-page character is a single byte. For example 0x82 becomes the two bytes C3 A9.
      out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c)
                                                  : CodePageToUtf8(std::string(1, c));
    }
    return out;
  };
  const auto lowerCaseBlock = [](std::string bytes) {
    // The line ends belong to the searched text, so END is changed only where it is a whole line
    // and not inside a text.
    return Replaced(Replaced(bytes, "@OPEN DESK\r\n", "@open desk\r\n"), "\r\nEND\r\n",
                    "\r\nEnd\r\n");
  };
  // The quotation marks taken off every line that holds a comma.
  const auto unquoted = [](std::string bytes) {
    std::string out;
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      // Moves end past the LF, so the line carries its own line end; a last line without one runs
      // to the end of the bytes.
      end = end == std::string::npos ? bytes.size() : end + 1;
      std::string line = bytes.substr(start, end - start);
      // The length of the line without its line end. It is 0 for an empty line, but the test below
      // looks at line[text - 1] only after it has found a quotation mark at the start, so the
      // index cannot fall below 0.
      const size_t text = line.find_last_not_of("\r\n") + 1;
      if (line.size() > 2 && line[0] == '"' && line[text - 1] == '"' &&
          line.find(',') != std::string::npos) {
        // Takes the first and last character of the text away and puts the line end back: for "A,
        // b" in its marks text is 6, and the 4 characters from position 1 remain.
        line = line.substr(1, text - 2) + line.substr(text);
      }
      out += line;
      start = end;
    }
    return out;
  };
  // The combined ways copy the lambdas they call, as they outlive this function. Their order
  // matters: lowerCaseBlock looks for CR LF and so has to run before lfLineEnds takes the CR away.
  return {
      {"LF line ends", lfLineEnds},
      {"UTF-8", utf8},
      {"a block name and END in lower case", lowerCaseBlock},
      {"no quotation marks around the lines with commas", unquoted},
      {"all at once",
       [=](std::string bytes) { return lfLineEnds(utf8(unquoted(lowerCaseBlock(bytes)))); }},
      {"UTF-8, every letter beyond ASCII", utf8, true},
      {"all at once, every letter beyond ASCII",
       [=](std::string bytes) { return lfLineEnds(utf8(unquoted(lowerCaseBlock(bytes)))); }, true},
  };
}

TEST(Check, FixBringsTheBundledGameBackByteForByteFromEveryWayOfSavingIt) {
  ScratchFolder scratch;
  CopyBundledGame("lighthouse");
  for (const SavedAs& way : WaysOfSaving()) {
    // The next copy needs a folder that does not exist, and each way has to start from an
    // undamaged game.
    std::filesystem::remove_all("game");
    CopyBundledGame("game");
    if (way.beyondAscii) PutInEveryLetterBeyondAscii("game");
    const auto original = FilesOf("game");
    // The game must be clean before it is damaged, the one with the added letters too. Otherwise
    // --fix might have reason to change more than the damage.
    EXPECT_EQ(DiagnosticLines(Check({"game"}).out).size(), 0u) << way.name;
    ChangeEveryFile("game", way.change);
    const auto saved = FilesOf("game");
    // Guards against a way that changes nothing, for example because a searched line is no longer
    // in the game; the comparisons below would then hold without proving anything.
    ASSERT_NE(saved, original) << way.name;
    // The dry run changes nothing, and its diff is what --fix writes.
    const CheckRun dry = Check({"--fix", "--dry-run", "game"});
    EXPECT_EQ(FilesOf("game"), saved) << way.name;
    // Standard output of a dry run holds the diff alone, so it can go to patch as it is. The
    // summary is sent to standard error.
    WriteFile("fix.diff", dry.out);
    std::filesystem::remove_all("patched");
    std::filesystem::create_directories("patched");
    std::filesystem::copy("game", "patched/game", std::filesystem::copy_options::recursive);
    // -p1 takes the first part off the paths in the diff, and what remains is looked up below
    // patched. That is why the copy there has to be called game again.
    EXPECT_EQ(std::system("cd patched && patch -s -p1 < ../fix.diff"), 0) << way.name;
    const CheckRun fixed = Check({"--fix", "game"});
    EXPECT_EQ(FilesOf("game"), original) << way.name << "\n" << fixed.out;
    EXPECT_EQ(FilesOf("patched/game"), original) << way.name << "\n" << dry.out;
    // Equal bytes and a clean report both matter: the run with --fix checks the files again after
    // writing them, and finds the same 172 states as before the damage.
    EXPECT_NE(fixed.out.find("0 errors, 0 warnings; 10 files read, 172 states explored"),
              std::string::npos)
        << way.name << "\n"
        << fixed.out;
    EXPECT_EQ(fixed.status, 0) << way.name;
  }
}

TEST(Check, FixConvertsUtf8ToTheCodePageAndLeavesWhatHasNoByte) {
  ScratchFolder scratch;
  TestGame game;
  game.hall[3] = "A caf\xC3\xA9 \xE2\x86\x92 north.";  // é has a byte, the arrow has none
  game.Write(scratch.path() / "g");
  const CheckRun run = Check({"--fix", "g"});
  std::vector<std::string> fixed = game.hall;
  // The letter becomes the one byte 0x82, while the three bytes of the arrow stay. The line is
  // then one byte shorter, so the arrow that began at column 9 is reported at column 8 afterwards.
  fixed[3] = "A caf\x82 \xE2\x86\x92 north.";
  EXPECT_EQ(ReadFile("g/rooms/hall.rm"), TestGame::Lines(fixed));
  EXPECT_NE(run.out.find("lorvex-check: g/rooms/hall.rm: fixed 1 diagnostic (encoding)"),
            std::string::npos)
      << run.out;
  // What is left is reported as before.
  EXPECT_NE(run.out.find("g/rooms/hall.rm:4:8: warning: UTF-8 text"), std::string::npos) << run.out;
  // A file that also holds code-page bytes is not taken for UTF-8.
  game.hall[3] = "A caf\xC3\xA9 \x82.";
  game.Write(scratch.path() / "g");
  Check({"--fix", "g"});
  // The lone 0x82 is already a code-page letter, which makes it doubtful that the two bytes before
  // it are UTF-8 at all. The file must come out unchanged.
  EXPECT_EQ(ReadFile("g/rooms/hall.rm"), TestGame::Lines(game.hall));
}

TEST(Check, FixQuotesOnlyLinesThatAreOneTextAndChangesNothingElse) {
  ScratchFolder scratch;
  TestGame game;
  game.hall[3] = "  A hall, bare.  ";  // blanks around stay outside the quotation marks
  // Two lines with commas that must stay as they are. The first is a statement with its texts on
  // one line, where the commas really part fields and quoting would join them. The second holds
  // quotation marks, which a quoted field cannot contain.
  game.hall.insert(game.hall.end(), {"@TAKE KEY", "ITEM key, Taken., Got it.", "END", "@SHOUT",
                                     "SAY He says \"hi\", loudly.", "END"});
  game.Write(scratch.path() / "g");
  const CheckRun run = Check({"--fix", "g"});
  std::vector<std::string> fixed = game.hall;
  fixed[3] = "  \"A hall, bare.\"  ";
  EXPECT_EQ(ReadFile("g/rooms/hall.rm"), TestGame::Lines(fixed)) << run.out;
  EXPECT_NE(run.out.find("a quoted field cannot hold a quotation mark"), std::string::npos)
      << run.out;
}

TEST(Check, ReplacingAFileGoesThroughATemporaryAndKeepsItsPermissions) {
  ScratchFolder scratch;
  WriteFile("room.rm", "old\r\n");
  // An unusual mode, so that a replacement created with default permissions would be noticed
  // below.
  ASSERT_EQ(chmod("room.rm", 0640), 0);
  std::string problem;
  // A file that changed since it was read is left alone.
  EXPECT_FALSE(check::ReplaceFile("room.rm", "other\r\n", "new\r\n", problem));
  EXPECT_NE(problem.find("changed while it was checked"), std::string::npos) << problem;
  EXPECT_EQ(ReadFile("room.rm"), "old\r\n");
  // Without the folder there is neither a file to compare with nor a place for the temporary, and
  // the call has to give false rather than create anything.
  EXPECT_FALSE(check::ReplaceFile("missing/room.rm", "", "new\r\n", problem));
  // The second argument is what the caller read earlier. It now equals the bytes on disk, so the
  // replacement goes through.
  EXPECT_TRUE(check::ReplaceFile("room.rm", "old\r\n", "new\r\n", problem)) << problem;
  EXPECT_EQ(ReadFile("room.rm"), "new\r\n");
  struct stat status {};
  ASSERT_EQ(stat("room.rm", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  size_t entries = 0;
  // The scratch folder held only room.rm, so one entry means that neither the refused calls nor
  // the successful one left a temporary.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 1u) << "a temporary was left behind";
  // A name as long as a name can be still leaves room for the temporary's.
  const std::string longest = std::string(252, 'r') + ".rm";
  // 252 letters and the ending make 255 bytes, the longest name common file systems allow. A
  // temporary named by adding to it would be too long to create.
  WriteFile(longest, "old\r\n");
  EXPECT_TRUE(check::ReplaceFile(longest, "old\r\n", "new\r\n", problem)) << problem;
  EXPECT_EQ(ReadFile(longest), "new\r\n");
}

TEST(Check, DryRunAndFixOptionsAreChecked) {
  ScratchFolder scratch;
  TestGame().Write(scratch.path() / "g");
  // --dry-run only has a meaning together with --fix, and --fix cannot be combined with --map, so
  // both calls end as usage errors.
  EXPECT_EQ(Check({"--dry-run", "g"}).status, 2);
  EXPECT_EQ(Check({"--fix", "--map", "g"}).status, 2);
  EXPECT_EQ(Check({"--format=xml", "g"}).status, 2);
  // Nothing to fix: no diff, and the check as usual.
  const CheckRun dry = Check({"--fix", "--dry-run", "g"});
  // Empty output is an empty diff. The summary goes to standard error here, unlike in a plain
  // check, where it is part of standard output.
  EXPECT_EQ(dry.out, "");
  EXPECT_EQ(dry.err, "0 errors, 0 warnings; 3 files read, 1 state explored\n");
  EXPECT_EQ(dry.status, 0);
}

}  // namespace
}  // namespace lorvex::testing
