// The prompt's line editor: one typed line, shown in the screen model from where the prompt
// left the cursor. The line may wrap over rows and scroll the window; the screen cursor follows
// the editing position.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace lorvex {

struct Console;
struct GameState;

constexpr size_t kLineLimit = 255;  // the longest line that can be typed

// A line read whole (the plain stream) holds a key that is no byte as the escape sequence a
// terminal sends for it: CSI or SS3, such as ESC [ D for Left, ESC O H for Home, ESC [ 1 ; 5 D
// for Ctrl-Left or ESC [ 3 ~ for Del. Gives the key that starts at position and moves past it:
// such a sequence is its key (kKeyOther for a function key or a modified form with no use here),
// anything else its byte, so an Esc that starts no such sequence is the Esc key.
int NextKeyOfLine(std::string_view line, size_t& position);

// What a key did to the line.
enum class EditStep { Editing, Entered, Break };

class LineEditor {
 public:
  explicit LineEditor(GameState& state);

  // Applies one key. Entered: Enter ended the line. Break: Ctrl-C, after the line is finished
  // on the screen; the caller ends the program.
  EditStep Apply(int key);

  const std::string& line() const { return line_; }
  // The line, taken once the editing is over.
  std::string TakeLine() { return std::move(line_); }

  // Enter: the cursor goes to the end of the typed text; the transcript gets the line.
  void Finish();

 private:
  bool Type(char character);
  // The line changed from this index on.
  void ChangedFrom(size_t index);
  void PreviousWord();
  void NextWord();
  std::pair<int, int> CellOf(size_t index) const;
  void Render();
  void PlaceCursorAtEnd();

  GameState& state_;
  Console& console_;
  std::string line_;
  size_t position_ = 0;
  bool insert_ = false;
  int startRow_;
  int startColumn_;
  size_t shown_ = 0;       // the characters the screen shows
  size_t redrawFrom_ = 0;  // the first of them that may differ from the line
};

}  // namespace lorvex
